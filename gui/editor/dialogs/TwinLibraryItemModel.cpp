/*
 * Holds the state of one library item while it is being created or edited, and checks and writes
 * it. ResetForInsert starts a new item and LoadItem reads an existing one; both choose the kind
 * and the page, which decide what is checked and saved later. Including or removing a file changes
 * only this state, while converting an existing item writes its new kind to the library at once.
 * Confirm takes the steps in order: name, fields of the kind, Save, then the table position. The
 * library, its metadata, the cache and the data connection are shared globals that may be null, so
 * they are tested before use.
 */
#include "gui/editor/dialogs/TwinLibraryItemModel.h"

#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TmodDataConnection.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Texts are looked up in the context "TwinLibraryItem", not under this class's name; translate
// returns the source text when that context has no entry for it.
QString Tr(const char* aText) { return QCoreApplication::translate("TwinLibraryItem", aText); }

// Label and pattern list alternate, separated by "|". The first pair has a second use: AcceptsDrop
// tests dropped files against it, so a format added only to a later pair can be browsed for but
// not dropped.
const char* const kPictureFilter =
    "All images|*.bmp;*.emf;*.gif;*.jpg;*.jpeg;*.png;*.tif;*.tiff;*.wmf|Bitmaps  (*.bmp)|*.bmp|GIF images  (*.gif)|*.gif|"
    "JPEG images  (*.jpg; *.jpeg)|*.jpg;*.jpeg|PNG images  (*.png)|*.png|Windows metafiles  (*.emf; *.wmf)|*.emf;*.wmf|"
    "TIFF images  (*.tif; *.tiff)|*.tif;*.tiff|All Files  (*.*)|*.*";
const char* const kMovieFilter =
    "All movie formats|*.avi;*.mov;*.mpg;*.mpeg;*.mp4;*.ogg;*.ogv;*.rm;*.ram;*.swf;*.wmv|"
    "Audio Video Interleave file  (*.avi)|*.avi|Apple QuickTime movie  (*.mov)|*.mov|"
    "MPEG file  (*.mpg;*.mpeg;*.mp4)|*.mpg;*.mpeg;*.mp4|Ogg Vorbis video  (*.ogg;*.ogv)|*.ogg;*.ogv|"
    "RealPlayer video  (*.rm;*.ram)|*.rm;*.ram|Flash media file  (*.swf)|*.swf|Windows media video  (*.wmv)|*.wmv|"
    "All Files  (*.*)|*.*";
const char* const kDocumentFilter =
    "All documents|*.doc;*.docx;*.htm;*.html;*.rtf;*.txt|HTML file  (*.html;*.htm)|*.html;*.htm|Text file  (*.txt)|*.txt|"
    "Word document  (*.doc;*.docx;*.rtf)|*.doc;*.docx;*.rtf|All Files  (*.*)|*.*";

// The constant false lets a check show its message and fail in one return statement.
bool Error(const QString& aMessage)
{
    MlrDialogError(aMessage);
    return false;
}

// aField is the untranslated field name; it is translated on its own and then put into the
// sentence.
bool EmptyField(const char* aField)
{
    return Error(Tr("Empty field. Please enter a valid %1.").arg(Tr(aField)));
}

// Empty, not a number or negative: refused; 0 is a size.
bool ValidSize(const QString& aText)
{
    // After trimming, the whole text has to be an integer: " 320 " passes, "320px" and "3.5" leave
    // ok false.
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok && v >= 0;
}

// An image map isn't counted here although it can include a file: it has one page of its own and
// no external or URL source.
bool IsFileKind(int aKind) { return aKind == likPicture || aKind == likMovie || aKind == likDocument; }

} // namespace

// Clears the values of every kind, not just aKind, so nothing from an item handled before shows up
// in the new one. The empty LibraryItemId is what later makes Save create an item.
void TwinLibraryItemModel::ResetForInsert(int aKind, const QString& aParentId)
{
    LibraryItemId.clear();
    ParentId = aParentId;
    Name.clear();
    ExternalPath.clear();
    Url.clear();
    VariableValue.clear();
    HtmlCode.clear();
    SnippetData.clear();
    ImageMapData.clear();
    MovieWidth = QStringLiteral("320");
    MovieHeight = QStringLiteral("200");
    InsertMode = true;
    Included = TMlrIncludedFile::None;
    IncludedPath.clear();
    LibraryItemKind = aKind;
    Page = FirstPageOfKind(aKind);
}

void TwinLibraryItemModel::LoadItem(const QString& anItemId)
{
    ParentId.clear();
    Included = TMlrIncludedFile::None;
    IncludedPath.clear();
    InsertMode = false;
    LibraryItemId = anItemId;
    if (!MlrLibraryItems)
        return;
    LibraryItemKind = MlrLibraryItems->GetItemKind(anItemId);
    Page = FirstPageOfKind(LibraryItemKind);
    const int source = MlrLibraryItems->GetItemSource(anItemId);
    if (IsFileKind(LibraryItemKind)) {
        // The stored source picks the page: external file, then URL, otherwise included. A
        // document whose source is a URL lands on the included page, because PagesOfKind gives
        // documents no URL page.
        Page = source == lisExternalFile ? lipExternal : source == lisUrl && LibraryItemKind != likDocument ? lipUrl : lipIncluded;
        ExternalPath = MlrLibraryItems->GetItemUrlFile(anItemId);
        Url = LibraryItemKind == likDocument ? QString() : MlrLibraryItems->GetItemUrlLink(anItemId);
    }
    if (LibraryItemKind == likMovie && MlrLibraryItemsMeta) {
        // The fallbacks 320 and 200 are the sizes ResetForInsert gives a new movie; keep the two
        // places in step.
        MovieWidth = QString::number(MlrLibraryItemsMeta->GetItemMetaIntValue(anItemId, QStringLiteral("width"), 320));
        MovieHeight = QString::number(MlrLibraryItemsMeta->GetItemMetaIntValue(anItemId, QStringLiteral("height"), 200));
    }
    const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(anItemId);
    switch (LibraryItemKind) {
    case likVariable:
        VariableValue = MlrLibraryItems->GetItemContentAsText(anItemId);
        break;
    case likHtmlCode:
        HtmlCode = MlrLibraryItems->GetItemContentAsText(anItemId);
        break;
    case likSnippet:
        SnippetData = content.HasContent() ? content.Content : QByteArray();
        break;
    case likImageMap:
        ImageMapData = MlrLibraryItemsMeta ? MlrLibraryItemsMeta->GetItemMetaStringValue(anItemId, QStringLiteral("imagemap"), QString())
                                           : QString();
        break;
    default:
        break;
    }
    Name = MlrLibraryItems->GetItemCaption(anItemId);
    // Stored content of zero length counts as no file, the same as no content at all.
    Included = content.HasContent() && !content.Content.isEmpty() ? TMlrIncludedFile::StoredContent : TMlrIncludedFile::None;
}

QString TwinLibraryItemModel::Caption() const
{
    return InsertMode ? Tr("Insert an item into the library...") : Tr("Edit library item %1").arg(Name);
}

QString TwinLibraryItemModel::Title() const
{
    return InsertMode ? Tr("Insert a local or distant item in the library") : Tr("Edit the specified library item");
}

QString TwinLibraryItemModel::Subtitle() const
{
    return InsertMode ? Tr("Specify the file name to insert and whether this is a local or distant file.")
                      : Tr("Specify the properties of the library item");
}

// The order matters: FirstPageOfKind takes the first entry as the page a new item opens on. An
// unknown kind gives an empty list.
QList<TMlrLibraryItemPage> TwinLibraryItemModel::PagesOfKind(int aKind)
{
    switch (aKind) {
    case likPicture:
    case likMovie:
        return {lipIncluded, lipExternal, lipUrl};
    case likDocument:
        return {lipIncluded, lipExternal};
    case likVariable:
        return {lipVariable};
    case likHtmlCode:
        return {lipHtml};
    case likSnippet:
        return {lipSnippet};
    case likFolder:
        return {lipFolder};
    case likImageMap:
        return {lipImageMap};
    default:
        return {};
    }
}

TMlrLibraryItemPage TwinLibraryItemModel::FirstPageOfKind(int aKind)
{
    // An unknown kind has no pages, so the included page stands in and first() isn't called on an
    // empty list.
    const QList<TMlrLibraryItemPage> pages = PagesOfKind(aKind);
    return pages.isEmpty() ? lipIncluded : pages.first();
}

// The disk is asked on each call, so a file deleted after it was chosen makes this false by the
// time OK is pressed. Stored content gives false too.
bool TwinLibraryItemModel::IncludedFileOnDisk() const
{
    return Included == TMlrIncludedFile::ChosenPath && QFileInfo(IncludedPath).isFile();
}

// A chosen file takes precedence over the stored content. If that file has vanished or can't be
// opened the result is empty; it doesn't fall back to the stored picture, which the choice has
// replaced.
QByteArray TwinLibraryItemModel::PictureBytes() const
{
    if (IncludedFileOnDisk()) {
        QFile f(IncludedPath);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    if (Included == TMlrIncludedFile::StoredContent && MlrLibraryItems && !LibraryItemId.isEmpty()) {
        const TMlrLibraryItemContent c = MlrLibraryItems->GetItemContent(LibraryItemId);
        return c.HasContent() ? c.Content : QByteArray();
    }
    return {};
}

QString TwinLibraryItemModel::OpenFilter(int aKind)
{
    switch (aKind) {
    case likPicture:
    // An image map is drawn over a picture, so it takes the same files.
    case likImageMap:
        return Tr(kPictureFilter);
    case likMovie:
        return Tr(kMovieFilter);
    case likDocument:
        return Tr(kDocumentFilter);
    default:
        return {};
    }
}

bool TwinLibraryItemModel::AcceptsDrop(int aKind, const QString& aFile, bool onImageMapView)
{
    // The view and the kind have to agree: the image map view takes files only for an image map,
    // the other view only for pictures, movies and documents. An image map item with a drop
    // outside its view gives false != true and is refused.
    if (onImageMapView != (aKind == likImageMap) || (!onImageMapView && !IsFileKind(aKind)))
        return false;
    const QString ext = FileExtension(aFile);
    // The patterns are written with a dot while FileExtension returns none, so it is put back:
    // "photo.png" gives "png" and is tested as ".png".
    return !ext.isEmpty() && mlr::ExtensionInFirstFilterPatterns(QLatin1Char('.') + ext, OpenFilter(aKind));
}

// Returns the text after the last dot, without the dot, and only if that dot lies in the last path
// part. In "C:\a.b\readme" the dot is at 4 and the last separator at 6, so the result is empty.
QString TwinLibraryItemModel::FileExtension(const QString& aPathOrUrl)
{
    const qsizetype dot = aPathOrUrl.lastIndexOf(QLatin1Char('.'));
    qsizetype separator = -1;
    for (QChar c : {QLatin1Char('/'), QLatin1Char(':'), QLatin1Char('\\')})
        separator = std::max(separator, aPathOrUrl.lastIndexOf(c));
    // The test for no dot is needed by itself: for "readme" both positions are -1, and mid(0)
    // would return the whole name as the extension.
    if (dot < 0 || dot < separator)
        return {};
    return aPathOrUrl.mid(dot + 1);
}

// Only Yes counts as consent; whatever else the message box returns leaves things as they are.
bool TwinLibraryItemModel::Ask(const QString& aQuestion) const
{
    return MlrDialogNotify(aQuestion, mtConfirmation, MlrButton(mbYes) | MlrButton(mbNo)) == mrYes;
}

// Fills in a name only when the box is blank, so a typed name is never overwritten. The last
// suffix alone is dropped: "my.photo.png" suggests "my.photo", which the cache then makes unique.
void TwinLibraryItemModel::NameAfterFile(const QString& aFile)
{
    if (!Name.trimmed().isEmpty() || !MlrLibraryItemsCache)
        return;
    Name = MlrLibraryItemsCache->GenerateUniqueCaption(QFileInfo(aFile).completeBaseName());
}

bool TwinLibraryItemModel::IncludeFile(const QString& aFile)
{
    if (aFile.isEmpty())
        return false;
    // Asked before anything is changed, so a refusal keeps the present file, path and name.
    if (HasIncludedFile() && !Ask(Tr("Replace existing included file ? This action can't be undone.")))
        return false;
    Included = TMlrIncludedFile::ChosenPath;
    IncludedPath = aFile;
    NameAfterFile(aFile);
    return true;
}

bool TwinLibraryItemModel::RemoveFile()
{
    // Agreeing changes only the model; the library isn't written until Save.
    if (!Ask(Tr("Remove existing included file ? This action can't be undone.")))
        return false;
    Included = TMlrIncludedFile::None;
    IncludedPath.clear();
    return true;
}

QString TwinLibraryItemModel::ExportExtension() const
{
    // suffix() gives the part after the last dot without the dot, so "a.tar.gz" exports as "gz".
    if (IncludedFileOnDisk())
        return QFileInfo(IncludedPath).suffix();
    return MlrLibraryItems && !LibraryItemId.isEmpty() ? MlrLibraryItems->GetItemExtension(LibraryItemId) : QString();
}

// Copies the chosen file, or else writes the stored content of the item. Failures are thrown as
// EInOutError; without a library or a saved item it returns quietly and makes no file.
void TwinLibraryItemModel::ExportTo(const QString& aTarget) const
{
    if (IncludedFileOnDisk()) {
        QFile source(IncludedPath);
        if (!source.copy(aTarget))
            throw EInOutError(source.errorString());
        return;
    }
    if (!MlrLibraryItems || LibraryItemId.isEmpty())
        return;
    const TMlrLibraryItemContent c = MlrLibraryItems->GetItemContent(LibraryItemId);
    if (!c.HasContent())
        throw EInOutError(Tr("The content of the library item can't be read."));
    // QSaveFile writes to a temporary file and replaces the target in commit(), so a failed write
    // leaves an existing target as it was. commit() is therefore part of the success test.
    QSaveFile file(aTarget);
    if (!file.open(QIODevice::WriteOnly) || file.write(c.Content) != c.Content.size() || !file.commit())
        throw EInOutError(file.errorString());
}

bool TwinLibraryItemModel::ConvertToImageMap()
{
    if (!Ask(Tr("Convert the currently included picture to an image map ? This action cannot be undone.")))
        return false;
    // An existing item changes kind in the library right away, and closing the dialog doesn't take
    // that back. A new item has no id yet, so only the model changes and Save writes the kind.
    if (MlrLibraryItems && !LibraryItemId.isEmpty())
        MlrLibraryItems->SetItemKind(LibraryItemId, likImageMap);
    LibraryItemKind = likImageMap;
    // The page has to follow the kind, since the picture pages don't belong to an image map.
    Page = lipImageMap;
    return true;
}

bool TwinLibraryItemModel::ConvertToPicture()
{
    if (!Ask(Tr("Convert the currently included image map to a picture ? This action cannot be undone.")))
        return false;
    if (MlrLibraryItems && !LibraryItemId.isEmpty())
        MlrLibraryItems->SetItemKind(LibraryItemId, likPicture);
    LibraryItemKind = likPicture;
    // ImageMapData stays in the model, so converting back before closing still finds the areas;
    // saving as a picture doesn't write them.
    Page = lipIncluded;
    return true;
}

// Gives the name the item may have: trimmed, and altered by the cache if another item uses it. The
// item's own id is passed along so that keeping its name unchanged isn't taken for a duplicate.
QString TwinLibraryItemModel::UniqueName() const
{
    if (!MlrLibraryItemsCache)
        return Name.trimmed();
    // An item a failed save already made is the dialog's own too.
    const QStringList mine = LibraryItemId.isEmpty() ? QStringList() : QStringList{LibraryItemId};
    return MlrLibraryItemsCache->GenerateUniqueCaption(Name.trimmed(), mine);
}

TwinLibraryItemModel::TOkResult TwinLibraryItemModel::Confirm()
{
    TMlrDataControlsDetached detached;
    const QString unique = UniqueName();
    // Tested before the comparison with the unique name, so a blank box is reported as empty and
    // not filled with a generated name.
    if (Name.trimmed().isEmpty()) {
        Error(Tr("Empty name. Please enter a valid library item name."));
        return TOkResult::FocusName;
    }
    // The untrimmed name is compared, so " Logo " is also corrected, to "Logo" if that is free.
    // The corrected name is kept in the model and the dialog stays open; the next OK passes if the
    // name is still unique.
    if (Name != unique) {
        const QString typed = Name;
        Name = unique;
        MlrDialogNotify(Tr("Invalid name. The library item name entered was invalid or already used and has been corrected "
                           "from \"%1\" to \"%2\". Please check the library item name.")
                            .arg(typed, unique),
                        mtWarning, MlrButton(mbOK));
        return TOkResult::FocusName;
    }
    if (!Check())
        return TOkResult::Stay;
    // Reached only when the name and the fields have passed, so a refused value writes nothing. An
    // exception from Save leaves Confirm without a Close result.
    Save();
    if (modDataConnection) {
        mlr::data::MemTable* table = modDataConnection->GetTable(QStringLiteral("tbl_libraryitems"));
        // Has to follow Save, which gives a new item its id. It moves the table to the saved row.
        if (table && table->Active())
            table->Locate(QStringLiteral("idlibraryitems"), LibraryItemId, {.caseInsensitive = true});
    }
    return TOkResult::Close;
}

// Only the page in use is checked; an empty URL doesn't matter while the external page is chosen.
// An external path just has to be filled in: the file is needed at generation time and isn't
// looked for here.
bool TwinLibraryItemModel::CheckFile() const
{
    if (Page == lipIncluded && HasNewIncludedFile() && !IncludedFileOnDisk())
        return Error(Tr("No file have been included or the included file doesn't exist on disk. Please include a valid file."));
    if (Page == lipExternal && ExternalPath.isEmpty())
        return EmptyField("file path to include at generation time");
    if (Page == lipUrl && Url.isEmpty())
        return EmptyField("URL to display at viewing time");
    return true;
}

// Stops at the first bad field, and the failing check has shown its message by then. Snippets and
// folders have nothing to check, so an empty snippet is accepted.
bool TwinLibraryItemModel::Check() const
{
    switch (LibraryItemKind) {
    case likPicture:
    case likDocument:
        return CheckFile();
    case likMovie:
        if (!CheckFile())
            return false;
        // The size is required on all three movie pages, not only for an included file.
        if (!ValidSize(MovieWidth))
            return Error(Tr("Invalid field. Please enter a valid %1.").arg(Tr("item width")));
        if (!ValidSize(MovieHeight))
            return Error(Tr("Invalid field. Please enter a valid %1.").arg(Tr("item height")));
        return true;
    case likVariable:
        return !VariableValue.isEmpty() ||
               Error(Tr("A variable's value can't be empty. Please specify a value for the variable."));
    case likHtmlCode:
        return !HtmlCode.isEmpty() || Error(Tr("The HTML code value can't be empty. Please specify an HTML code."));
    case likImageMap:
        if (HasNewIncludedFile() && !IncludedFileOnDisk())
            return Error(Tr("No file have been included or the included file doesn't exist on disk. Please include a valid file."));
        return true;
    default:
        return true;
    }
}

// A new item is first created and placed under its parent, since the calls after that need its id.
// Caption and kind come next, then the content that belongs to the kind. The steps aren't undone
// if a later one throws.
void TwinLibraryItemModel::Save()
{
    if (!MlrLibraryItems)
        return;
    if (LibraryItemId.isEmpty()) {
        // Kept at once: a save that fails further on leaves this item to the next OK.
        LibraryItemId = MlrLibraryItems->CreateItem();
        if (LibraryItemId.isEmpty())
            throw mlr::Exception(Tr("The library item can't be created."));
        MlrLibraryItems->MoveItem(LibraryItemId, ParentId, mlamAddChild);
    }
    const QString id = LibraryItemId;
    MlrLibraryItems->SetItemCaption(id, Name);
    MlrLibraryItems->SetItemKind(id, LibraryItemKind);
    switch (LibraryItemKind) {
    case likPicture:
    case likMovie:
    case likDocument:
        SaveFile();
        break;
    case likVariable:
        MlrLibraryItems->SetItemContentFromText(id, VariableValue);
        break;
    case likHtmlCode:
        MlrLibraryItems->SetItemContentFromText(id, HtmlCode);
        break;
    case likSnippet:
        MlrLibraryItems->SetItemSource(id, lisEmbedded);
        // The snippet bytes come from the editor and not from a file, so the extension is fixed
        // and not derived from a path.
        MlrLibraryItems->SetItemExtension(id, QStringLiteral("rvf"));
        MlrLibraryItems->SetItemContent(id, SnippetData);
        break;
    case likImageMap:
        // Check refuses this state, so after Confirm it occurs only if the chosen file vanished in
        // the meantime; the old content is then emptied.
        if (HasNewIncludedFile() && !IncludedFileOnDisk())
            MlrLibraryItems->SetItemContent(id, {});
        MlrLibraryItems->SetItemSource(id, lisEmbedded);
        // With no new file the stored picture and its extension are left alone, and only the map
        // data below is rewritten.
        if (HasNewIncludedFile() && IncludedFileOnDisk()) {
            MlrLibraryItems->SetItemContentFromFile(id, IncludedPath);
            MlrLibraryItems->SetItemExtension(id, FileExtension(IncludedPath));
        }
        if (MlrLibraryItemsMeta)
            MlrLibraryItemsMeta->SetItemMetaStringValue(id, QStringLiteral("imagemap"), ImageMapData);
        break;
    default:
        break;
    }
}

void TwinLibraryItemModel::SaveFile()
{
    const QString id = LibraryItemId;
    if (LibraryItemKind == likMovie && MlrLibraryItemsMeta) {
        // toInt() gives 0 for text that isn't a number, so this relies on Check having accepted
        // both sizes first.
        MlrLibraryItemsMeta->SetItemMetaIntValue(id, QStringLiteral("width"), MovieWidth.trimmed().toInt());
        MlrLibraryItemsMeta->SetItemMetaIntValue(id, QStringLiteral("height"), MovieHeight.trimmed().toInt());
    }
    // CheckFile tests this state only on the included page. On the external and URL pages it gets
    // through, and the embedded content is emptied as the item becomes a link.
    if (HasNewIncludedFile() && !IncludedFileOnDisk())
        MlrLibraryItems->SetItemContent(id, {});
    switch (Page) {
    case lipExternal:
        MlrLibraryItems->SetItemSource(id, lisExternalFile);
        MlrLibraryItems->SetItemUrlFile(id, ExternalPath);
        MlrLibraryItems->SetItemExtension(id, FileExtension(ExternalPath));
        break;
    case lipUrl:
        if (LibraryItemKind == likDocument)
            break;
        MlrLibraryItems->SetItemSource(id, lisUrl);
        MlrLibraryItems->SetItemUrlLink(id, Url);
        // The extension comes from the link text alone, without fetching it: a link ending in
        // "/film.mp4" gives "mp4".
        MlrLibraryItems->SetItemExtension(id, FileExtension(Url));
        break;
    // The included page ends up here. The source is set to embedded even without a new file, which
    // turns a formerly linked item back into an embedded one.
    default:
        MlrLibraryItems->SetItemSource(id, lisEmbedded);
        if (HasNewIncludedFile() && IncludedFileOnDisk()) {
            MlrLibraryItems->SetItemContentFromFile(id, IncludedPath);
            MlrLibraryItems->SetItemExtension(id, FileExtension(IncludedPath));
        }
        break;
    }
}
