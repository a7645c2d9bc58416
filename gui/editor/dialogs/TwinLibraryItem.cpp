/*
 * Builds and runs the dialog that creates or edits one library item of any kind. The model holds
 * the item; PrepareInsert or PrepareEdit fills it, ShowModel copies it to the controls, and
 * ReadControls takes the typed values back before they are needed. The gallery row, the stacked
 * page and TMlrLibraryItemPage share one numbering, and the item's kind decides which rows are
 * visible. Commands for files, snippets and shapes change the model directly and then refresh
 * their previews. OK passes through done, which lets the model confirm before the window closes.
 * One window is kept and reused, reached by the topic editor through a small factory object.
 */
#include "gui/editor/dialogs/TwinLibraryItem.h"

#include "libs/content/TMlrLibraryItems.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceSyntaxHighlighter.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/editor/TMlrEditorHelper.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/IMlrTopicEditorWindows.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/editor/dialogs/TwinEditorPopup.h"
#include "gui/editor/dialogs/TwinImageMap.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/platform/vectorview/TMlrImageMapView.h"

#include <QBuffer>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using mlr::vectorview::TMlrImageMapView;

// The one shared window, made by InstallLibraryItemWindow. The destructor resets it, so it can be
// tested for null at any time.
TwinLibraryItem* winLibraryItem = nullptr;

namespace {

// Colours the HTML code as the syntax-highlighting service writes it, line by line.
class TMlrHtmlCodeHighlighter : public QSyntaxHighlighter {
public:
    // The service is looked up once, when the highlighter is made; without it the code stays
    // uncoloured. The document becomes the highlighter's parent and so owns it.
    explicit TMlrHtmlCodeHighlighter(QTextDocument* aDocument)
        : QSyntaxHighlighter(aDocument), FService(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceSyntaxHighlighter>())
    {
    }

protected:
    // Qt calls this for one line at a time, and just that line goes to the service, so no state is
    // carried over from the lines before it. A failing service leaves the line plain instead of
    // disturbing the typing.
    void highlightBlock(const QString& aText) override
    {
        if (!FService || aText.trimmed().isEmpty())
            return;
        QByteArray html;
        QBuffer buffer(&html);
        buffer.open(QIODevice::WriteOnly);
        try {
            if (!FService->HighlightCodeToHTMLStream(aText, QStringLiteral("HTML"), buffer))
                return;
        } catch (const std::exception&) {
            return;
        }
        QTextDocument coloured;
        coloured.setHtml(QString::fromUtf8(html));
        // The service's page around the code: find the line again (the page may add a blank
        // after it) and copy its colours.
        for (QTextBlock b = coloured.begin(); b.isValid(); b = b.next()) {
            if (!b.text().startsWith(aText))
                continue;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                // A fresh format takes over colour, bold and italic and nothing else, so the font
                // family and size of the service's page don't reach the editor.
                QTextCharFormat format;
                if (f.charFormat().hasProperty(QTextFormat::ForegroundBrush))
                    format.setForeground(f.charFormat().foreground());
                if (f.charFormat().fontWeight() > QFont::Normal)
                    format.setFontWeight(f.charFormat().fontWeight());
                if (f.charFormat().fontItalic())
                    format.setFontItalic(true);
                // Fragment positions count from the start of the document, while setFormat wants
                // them from the start of the line: a fragment at 43 in a block starting at 40
                // begins at column 3.
                setFormat(f.position() - b.position(), f.length(), format);
            }
            return;
        }
    }

private:
    std::shared_ptr<IMlrCliServiceSyntaxHighlighter> FService;
};

QLabel* Description(const QString& aText, QWidget* aParent)
{
    auto* label = new QLabel(aText, aParent);
    label->setWordWrap(true);
    return label;
}

// Looks at the first URL alone; further dropped files are ignored. Anything that isn't a local
// file gives an empty string, which callers take as no file.
QString DroppedFile(const QMimeData* aMime)
{
    if (!aMime || !aMime->hasUrls() || aMime->urls().isEmpty() || !aMime->urls().first().isLocalFile())
        return {};
    return aMime->urls().first().toLocalFile();
}

// The kind's picture of the library, for the header and the previews of files that are no
// pictures.
QPixmap KindPicture(int aKind, int aSize)
{
    // A negative kind is asked for as 0, and without a dialog host the picture is empty.
    return DialogHost() ? DialogHost()->LibraryPicture(aKind > 0 ? aKind : 0, aSize) : QPixmap();
}

// The dialog belongs to the host and is shared, so callers must not delete it, and must cope with
// null when there is no host.
mlr::forms::TMlrFileDialog* SharedOpenDialog() { return DialogHost() ? DialogHost()->OpenDialog() : nullptr; }

} // namespace

// Builds the pages in the order of the gallery's rows, since a row number is used directly as page
// index and as TMlrLibraryItemPage. A new page must therefore be put at the same place in the
// gallery, the tooltips, the stack and the enumeration.
TwinLibraryItem::TwinLibraryItem(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winLibraryItem"))
{
    SetHeader(model.Title(), model.Subtitle());
    auto* nameRow = new QFormLayout();
    edItemName = new QLineEdit(this);
    edItemName->setMaxLength(45);
    nameRow->addRow(tr("Library item name"), edItemName);
    Body()->addLayout(nameRow);

    auto* middle = new QHBoxLayout();
    Body()->addLayout(middle, 1);
    auto* left = new QVBoxLayout();
    left->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(tr("Customize item")), this));
    galCustomizeItem = MlrGallery(this,
                                  {{"Include File", "File is saved within the project archive"},
                                   {"External File", "File is loaded at generation time"},
                                   {"URL", "Display a URL at viewing time"},
                                   {"Variable Value", "Specify the value of the variable"},
                                   {"HTML Code", "Specify HTML code"},
                                   {"Snippet Content", "Specify the content of the snippet"},
                                   {"Folder", "Container for various library items"},
                                   {"Image map", "Edit image map's shapes and settings"}},
                                  "TwinLibraryItem");
    // Indexed by gallery row, so it needs an entry for each row of the gallery above.
    const char* const groups[] = {"Included", "External", "URL", "Variable", "HTML", "Snippet", "Folder", "Image map"};
    for (int i = 0; i < galCustomizeItem->count(); ++i)
        galCustomizeItem->item(i)->setToolTip(tr(groups[i]));
    left->addWidget(galCustomizeItem, 1);
    middle->addLayout(left);

    pcItemSettings = new QStackedWidget(this);
    middle->addWidget(pcItemSettings, 1);
    // Makes a page with its description, appends it to the stack and returns its layout for the
    // caller to fill. The order of the calls below fixes the page indexes.
    const auto page = [this](const QString& aDescription) {
        auto* w = new QWidget(pcItemSettings);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(4, 0, 0, 0);
        l->addWidget(Description(aDescription, w));
        pcItemSettings->addWidget(w);
        return l;
    };
    const auto toolBar = [this](QVBoxLayout* aLayout) {
        auto* bar = new QToolBar(this);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        aLayout->addWidget(bar);
        return bar;
    };

    // Included.
    {
        QVBoxLayout* l = page(tr("Include a file within the project archive. Note: the more files are included, the larger the project archive becomes."));
        QToolBar* bar = toolBar(l);
        actnIncludedIncludeFile = bar->addAction(tr("Include file..."), this, [this] { IncludeFileExecute(); });
        actnIncludedIncludeFile->setToolTip(tr("Include / Replace file"));
        auto* menu = new QMenu(this);
        actnIncludedRemoveFile = menu->addAction(tr("Remove file..."), this, [this] { RemoveFileExecute(); });
        actnIncludedRemoveFile->setToolTip(tr("Remove file from project"));
        actnIncludedExportFile = menu->addAction(tr("Export file..."), this, [this] { ExportFileExecute(); });
        actnIncludedExportFile->setToolTip(tr("Export file to disk"));
        actnIncludedConvertToImgMap = menu->addAction(tr("Convert to image map..."), this, [this] { ConvertToImageMapExecute(); });
        actnIncludedConvertToImgMap->setToolTip(tr("Convert the picture to an image map"));
        // The menu's own action is put on the tool bar, so enabling or disabling it governs the
        // whole menu.
        actnIncludedActions = menu->menuAction();
        actnIncludedActions->setText(tr("Actions"));
        bar->addAction(actnIncludedActions);
        // The action has no command of its own, so a click must open the menu at once.
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(actnIncludedActions)))
            b->setPopupMode(QToolButton::InstantPopup);
        imgIncludedPreview = new QLabel(this);
        imgIncludedPreview->setAlignment(Qt::AlignCenter);
        imgIncludedPreview->setMinimumSize(240, 180);
        imgIncludedPreview->setFrameShape(QFrame::StyledPanel);
        imgIncludedPreview->setAcceptDrops(true);
        // The label has no drop handling of its own; the drag events are taken in eventFilter.
        imgIncludedPreview->installEventFilter(this);
        l->addWidget(imgIncludedPreview, 1);
    }
    // External.
    {
        QVBoxLayout* l = page(tr("Include a file from a drive or a network location at generation time. Specified path can be absolute or relative to the project's location."));
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(tr("File path:"), this));
        edExternalPath = new QLineEdit(this);
        edExternalPath->setMaxLength(512);
        row->addWidget(edExternalPath, 1);
        btnExternalBrowse = new QToolButton(this);
        btnExternalBrowse->setText(QStringLiteral("..."));
        row->addWidget(btnExternalBrowse);
        l->addLayout(row);
        l->addStretch(1);
        connect(btnExternalBrowse, &QToolButton::clicked, this, [this] { BrowseExternal(); });
    }
    // URL.
    {
        QVBoxLayout* l = page(tr("Display a file from an internet address at viewing time. The address is written as it stands into the output."));
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(tr("URL:"), this));
        edURL = new QLineEdit(this);
        edURL->setMaxLength(512);
        row->addWidget(edURL, 1);
        btnUrlBrowse = new QToolButton(this);
        btnUrlBrowse->setText(QStringLiteral("..."));
        row->addWidget(btnUrlBrowse);
        l->addLayout(row);
        l->addStretch(1);
        // Opens the text as it stands in the field, also when it hasn't been confirmed with OK;
        // without the service the click does nothing.
        connect(btnUrlBrowse, &QToolButton::clicked, this, [this] {
            if (auto utils = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>())
                utils->OpenWebBrowser(edURL->text());
        });
    }
    // Variable.
    {
        QVBoxLayout* l = page(tr("The value replaces the variable wherever it is inserted in the topics."));
        auto* row = new QFormLayout();
        edVariableValue = new QLineEdit(this);
        row->addRow(tr("Value:"), edVariableValue);
        l->addLayout(row);
        l->addStretch(1);
    }
    // HTML code.
    {
        QVBoxLayout* l = page(tr("The HTML code is written as it stands into HTML-based outputs."));
        l->addWidget(new QLabel(tr("HTML Code:"), this));
        edHtmlCodeValue = new QPlainTextEdit(this);
        edHtmlCodeValue->setLineWrapMode(QPlainTextEdit::NoWrap);
        QFont mono(QStringLiteral("Monospace"));
        mono.setStyleHint(QFont::TypeWriter);
        edHtmlCodeValue->setFont(mono);
        // Not kept in a variable: the document owns it and deletes it.
        new TMlrHtmlCodeHighlighter(edHtmlCodeValue->document());
        l->addWidget(edHtmlCodeValue, 1);
    }
    // Snippet.
    {
        QVBoxLayout* l = page(tr("A snippet is rich content that can be inserted in several topics."));
        QToolBar* bar = toolBar(l);
        actnSnippetUpdate = bar->addAction(tr("Update snippet..."), this, [this] { SnippetUpdateExecute(); });
        actnSnippetUpdate->setIconText(actnSnippetUpdate->text());
        actnSnippetUpdate->setToolTip(tr("Update snippet content"));
        actnSnippetClear = bar->addAction(tr("Clear snippet"), this, [this] { SnippetClearExecute(); });
        actnSnippetClear->setToolTip(tr("Clear snippet content"));
        rvSnippet = new TMlrRichViewEdit(this);
        // The helper sets the editor up first; read-only is set after it, so that the preview
        // can't be typed in whatever the helper does.
        if (MlrEditorHelper)
            MlrEditorHelper->SetupEditorProperties(rvSnippet);
        rvSnippet->setReadOnly(true);
        l->addWidget(rvSnippet, 1);
    }
    // Folder.
    {
        QVBoxLayout* l = page(tr("A folder holds other library items. It has no settings of its own."));
        l->addStretch(1);
    }
    // Image map.
    {
        QVBoxLayout* l = page(tr("An image map is a picture with clickable areas, each with its title and link."));
        QToolBar* bar = toolBar(l);
        actnImgMapIncludeFile = bar->addAction(tr("Include file..."), this, [this] { IncludeFileExecute(); });
        actnImgMapIncludeFile->setToolTip(tr("Include / Replace file"));
        auto* menu = new QMenu(this);
        actnImgMapUpdate = menu->addAction(tr("Update image map..."), this, [this] { ImageMapUpdateExecute(); });
        actnImgMapUpdate->setToolTip(tr("Update image map's shapes"));
        actnImgMapRemoveFile = menu->addAction(tr("Remove file..."), this, [this] { RemoveFileExecute(); });
        actnImgMapRemoveFile->setToolTip(tr("Remove file from project"));
        actnImgMapExportFile = menu->addAction(tr("Export file..."), this, [this] { ExportFileExecute(); });
        actnImgMapExportFile->setToolTip(tr("Export file to disk"));
        actnImgMapConvertToPicture = menu->addAction(tr("Convert to picture..."), this, [this] { ConvertToPictureExecute(); });
        actnImgMapConvertToPicture->setToolTip(tr("Convert the image map to a picture"));
        actnImgMapActions = menu->menuAction();
        actnImgMapActions->setText(tr("Actions"));
        bar->addAction(actnImgMapActions);
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(actnImgMapActions)))
            b->setPopupMode(QToolButton::InstantPopup);
        imgImageMap = new TMlrImageMapView(this);
        imgImageMap->SetReadOnly(true);
        imgImageMap->SetFitToView(true);
        imgImageMap->SetBackgroundText(tr("(%1)").arg(tr("No file included")), 8);
        imgImageMap->setAcceptDrops(true);
        imgImageMap->viewport()->setAcceptDrops(true);
        // In a scroll area the mouse and drag events arrive at the viewport, so the filter is set
        // there and not on the view.
        imgImageMap->viewport()->installEventFilter(this);
        l->addWidget(imgImageMap, 1);
    }

    pnlMovieProperties = new QWidget(this);
    auto* movie = new QHBoxLayout(pnlMovieProperties);
    movie->setContentsMargins(0, 0, 0, 0);
    edMoviePropWidth = new QLineEdit(pnlMovieProperties);
    edMoviePropHeight = new QLineEdit(pnlMovieProperties);
    for (auto [caption, box] : {std::pair{tr("Width:"), edMoviePropWidth}, std::pair{tr("Height:"), edMoviePropHeight}}) {
        box->setMaximumWidth(70);
        movie->addWidget(new QLabel(caption, pnlMovieProperties));
        movie->addWidget(box);
        movie->addWidget(new QLabel(tr("px"), pnlMovieProperties));
    }
    movie->addStretch(1);
    Body()->addWidget(pnlMovieProperties);
    pnlMovieProperties->hide();

    Body()->addLayout(MlrOkCancelRow(this, btnOk, btnCancel));
    resize(700, 520);
    setMinimumSize(640, 480);

    // Reacts to the user's choice of a row. A row of -1 means that no row is current and leaves
    // the page alone. ShowPage blocks this signal, as it does the same steps itself.
    connect(galCustomizeItem, &QListWidget::currentRowChanged, this, [this](int r) {
        if (FCreating || r < 0)
            return;
        pcItemSettings->setCurrentIndex(r);
        model.Page = static_cast<TMlrLibraryItemPage>(r);
        UpdateActions();
    });
    ShowPage(lipIncluded);
    SetInsertMode(true);
    // Until here the gallery's handler ignores row changes; from now on the user's choices count.
    FCreating = false;
}

// The owner may delete the window before FreeLibraryItemWindow runs; clearing the pointer here
// prevents a second delete.
TwinLibraryItem::~TwinLibraryItem()
{
    if (winLibraryItem == this)
        winLibraryItem = nullptr;
}

// The window title and the two header texts come from the model, so the mode has to be stored
// before they are read.
void TwinLibraryItem::SetInsertMode(bool aValue)
{
    model.InsertMode = aValue;
    setWindowTitle(model.Caption());
    lblHeaderTitle->setText(model.Title());
    lblHeaderSubtitle->setText(model.Subtitle());
}

// Rows that don't suit the kind are hidden, not removed, so row numbers still equal page numbers.
// The current page isn't changed here; callers follow with ShowPage or ShowModel.
void TwinLibraryItem::SetLibraryItemKind(int aKind)
{
    model.LibraryItemKind = aKind;
    const QList<TMlrLibraryItemPage> pages = TwinLibraryItemModel::PagesOfKind(aKind);
    for (int i = 0; i < galCustomizeItem->count(); ++i)
        galCustomizeItem->item(i)->setHidden(!pages.contains(static_cast<TMlrLibraryItemPage>(i)));
    pnlMovieProperties->setVisible(aKind == likMovie);
    imgHeader->setPixmap(KindPicture(aKind, 32));
    imgHeader->setVisible(true);
    UpdateActions();
}

// The order matters: loading sets the kind and the id, the kind then settles the visible rows, and
// ShowModel fills the controls last.
void TwinLibraryItem::SetLibraryItemId(const QString& anId)
{
    model.LoadItem(anId);
    SetInsertMode(false);
    SetLibraryItemKind(model.LibraryItemKind);
    ShowModel();
}

void TwinLibraryItem::SetIncludedFile(TMlrIncludedFile aState, const QString& aPath)
{
    model.Included = aState;
    // A path is kept for a newly chosen file alone; in the other states it is emptied so that no
    // old path lingers.
    model.IncludedPath = aState == TMlrIncludedFile::ChosenPath ? aPath : QString();
    ShowIncluded();
}

void TwinLibraryItem::SetImageMapData(const QString& aText)
{
    // The same text again would only rebuild the same shapes. The view and the model are changed
    // together, which this comparison relies on.
    if (aText == model.ImageMapData)
        return;
    model.ImageMapData = aText;
    TwinImageMap::DoLoadImageMapFromText(*imgImageMap, aText);
}

// Shows the included file on both the Included and the Image map page, so a conversion between the
// two needs no second way to load it. Kinds other than picture and image map get the library's
// symbol instead of their content.
void TwinLibraryItem::ShowIncluded()
{
    const int kind = model.LibraryItemKind;
    if (!model.HasIncludedFile()) {
        // A label shows either a picture or a text, whichever was set last, so the text has to
        // come second.
        imgIncludedPreview->setPixmap(QPixmap());
        imgIncludedPreview->setText(tr("(%1)").arg(tr("No file included")));
        imgImageMap->ClearPicture();
        UpdateActions();
        return;
    }
    imgIncludedPreview->setText(QString());
    if (kind == likPicture || kind == likImageMap) {
        QImage image;
        // A file just chosen is read from disk, because the library doesn't hold it yet; otherwise
        // the stored content is taken by item id. If neither works the image stays null and the
        // preview is empty.
        if (model.IncludedFileOnDisk()) {
            QImageReader reader(model.IncludedPath);
            // Turns photographs the way their orientation data says.
            reader.setAutoTransform(true);
            image = reader.read();
        } else if (MlrLibraryItemsEx && !model.LibraryItemId.isEmpty()) {
            if (auto g = MlrLibraryItemsEx->GetItemContentGraphic(model.LibraryItemId))
                image = g->Image;
        }
        // The label may still be small before its first layout, so at least 240 by 180 is assumed.
        // Larger pictures are shrunk in proportion: 1200 by 600 in a room of 400 by 300 becomes
        // 400 by 200. Smaller ones keep their size.
        const QSize room = imgIncludedPreview->size().expandedTo(QSize(240, 180));
        imgIncludedPreview->setPixmap(image.isNull() ? QPixmap()
                                                     : QPixmap::fromImage(image.width() > room.width() || image.height() > room.height()
                                                                              ? image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                                                              : image));
        // Gets the full-size image, not the shrunk one; the view was set to fit it to its own
        // size.
        imgImageMap->SetPicture(image);
    } else {
        imgIncludedPreview->setPixmap(KindPicture(kind, 128));
        imgImageMap->ClearPicture();
    }
    UpdateActions();
}

// Copies the model into the controls and overwrites what was typed there. Commands that run while
// the user is editing therefore refresh single parts instead of calling this.
void TwinLibraryItem::ShowModel()
{
    const QSignalBlocker block(galCustomizeItem);
    edItemName->setText(model.Name);
    edExternalPath->setText(model.ExternalPath);
    edURL->setText(model.Url);
    edVariableValue->setText(model.VariableValue);
    edHtmlCodeValue->setPlainText(model.HtmlCode);
    edMoviePropWidth->setText(model.MovieWidth);
    edMoviePropHeight->setText(model.MovieHeight);
    ShowPage(model.Page);
    ShowIncluded();
    TwinImageMap::DoLoadImageMapFromText(*imgImageMap, model.ImageMapData);
    DoLoadSnippetPreview();
    UpdateActions();
}

// The reverse of ShowModel for the typed fields and the page. The included file, the shapes and
// the snippet aren't read, as their commands write them to the model at once.
void TwinLibraryItem::ReadControls()
{
    model.Name = edItemName->text();
    model.ExternalPath = edExternalPath->text();
    model.Url = edURL->text();
    model.VariableValue = edVariableValue->text();
    model.HtmlCode = edHtmlCodeValue->toPlainText();
    model.MovieWidth = edMoviePropWidth->text();
    model.MovieHeight = edMoviePropHeight->text();
    model.Page = CurrentPage();
}

// Moves stack, gallery and model together. The gallery's signal is blocked so that its handler
// doesn't repeat the change.
void TwinLibraryItem::ShowPage(TMlrLibraryItemPage aPage)
{
    pcItemSettings->setCurrentIndex(aPage);
    {
        const QSignalBlocker block(galCustomizeItem);
        galCustomizeItem->setCurrentRow(aPage);
    }
    model.Page = aPage;
    UpdateActions();
}

TMlrLibraryItemPage TwinLibraryItem::CurrentPage() const
{
    return static_cast<TMlrLibraryItemPage>(pcItemSettings->currentIndex());
}

void TwinLibraryItem::UpdateActions()
{
    // ShowPage and others may call this early; without the snippet command there is nothing to
    // update yet.
    if (!actnSnippetClear)
        return;
    const bool included = model.HasIncludedFile();
    const QString include = included ? tr("Replace file") + QStringLiteral("...") : tr("Include file...");
    for (QAction* a : {actnIncludedIncludeFile, actnImgMapIncludeFile}) {
        a->setText(include);
        // A tool button would drop the dots of the text.
        a->setIconText(include);
    }
    // All of these need an included file. The two menu actions are in the list too, so an empty
    // item can't even open its menu.
    for (QAction* a : {actnIncludedRemoveFile, actnImgMapRemoveFile, actnIncludedExportFile, actnImgMapExportFile,
                       actnIncludedConvertToImgMap, actnImgMapConvertToPicture, actnImgMapUpdate, actnIncludedActions,
                       actnImgMapActions})
        a->setEnabled(included);
    // The Included page also serves other kinds, for which an image map makes no sense.
    actnIncludedConvertToImgMap->setVisible(model.LibraryItemKind == likPicture);
    actnSnippetClear->setEnabled(!model.SnippetData.isEmpty());
}

// The reset comes first because the title, the visible rows and the controls are all derived from
// the model. Nothing of the item edited before may remain in the reused window.
void TwinLibraryItem::PrepareInsert(int aKind, const QString& aParentItem)
{
    model.ResetForInsert(aKind, aParentItem);
    SetInsertMode(true);
    SetLibraryItemKind(aKind);
    ShowModel();
}

// System variables can't be edited; they are refused before anything is loaded, so the window
// keeps its state.
bool TwinLibraryItem::PrepareEdit(const QString& aLibraryItem)
{
    if (MlrLibraryItems && MlrLibraryItems->GetItemKind(aLibraryItem) == likSystemVariable)
        return false;
    SetLibraryItemId(aLibraryItem);
    return true;
}

int TwinLibraryItem::Run() { return exec() == QDialog::Accepted ? mrOk : mrCancel; }

// This and the methods below prepare first and then run: the comma operator keeps that order and
// returns the result of Run.
int TwinLibraryItem::InsertPicture(const QString& aParentItem) { return PrepareInsert(likPicture, aParentItem), Run(); }
int TwinLibraryItem::InsertMovie(const QString& aParentItem) { return PrepareInsert(likMovie, aParentItem), Run(); }
int TwinLibraryItem::InsertDocument(const QString& aParentItem) { return PrepareInsert(likDocument, aParentItem), Run(); }
int TwinLibraryItem::InsertVariable(const QString& aParentItem) { return PrepareInsert(likVariable, aParentItem), Run(); }
int TwinLibraryItem::InsertHtmlCode(const QString& aParentItem) { return PrepareInsert(likHtmlCode, aParentItem), Run(); }
int TwinLibraryItem::InsertSnippet(const QString& aParentItem) { return PrepareInsert(likSnippet, aParentItem), Run(); }
int TwinLibraryItem::InsertFolder(const QString& aParentItem) { return PrepareInsert(likFolder, aParentItem), Run(); }
int TwinLibraryItem::InsertImageMap(const QString& aParentItem) { return PrepareInsert(likImageMap, aParentItem), Run(); }

int TwinLibraryItem::EditLibraryItem(const QString& aLibraryItem)
{
    if (!PrepareEdit(aLibraryItem))
        return mrCancel;
    if (Run() != mrOk)
        return mrCancel;
    // Reached after OK alone. Listeners are told to drop their cached copies of the item before
    // the open editor is asked to update it.
    if (auto events = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>())
        events->OnLibraryItemCacheInvalidationNeeded().Invoke(QStringList{aLibraryItem});
    // Needs both the editor object and an attached editor; when either is missing the item is
    // saved all the same.
    if (TMlrRichViewEdit* editor = DialogHost() ? DialogHost()->AttachedEditor() : nullptr; MlrEditor && editor)
        MlrEditor->UpdateLibraryItem(editor, aLibraryItem);
    return mrOk;
}

// Asks before replacing, then lets the user pick a file. Answering No or cancelling the file
// dialog leaves the item untouched.
void TwinLibraryItem::IncludeFileExecute()
{
    if (model.HasIncludedFile() &&
        MlrDialogNotify(tr("Replace existing included file ? This action can't be undone."), mtConfirmation,
                        MlrButton(mbYes) | MlrButton(mbNo)) != mrYes)
        return;
    mlr::forms::TMlrFileDialog* dialog = SharedOpenDialog();
    if (!dialog)
        return;
    // The dialog is shared with other commands, and kept lives just as long as the block. The
    // answer is copied to a variable outside so that it outlives it.
    QString chosen;
    {
        mlr::forms::TMlrFileDialogState kept(*dialog);
        dialog->Filter = TwinLibraryItemModel::OpenFilter(model.LibraryItemKind);
        dialog->FilterIndex = 1;
        if (dialog->Execute(this))
            chosen = dialog->FileName;
    }
    if (chosen.isEmpty())
        return;
    // Takes over what was typed first; otherwise setting the name field from the model below would
    // throw away an unsaved name.
    ReadControls();
    // The question was asked above.
    model.Included = TMlrIncludedFile::None;
    model.IncludeFile(chosen);
    edItemName->setText(model.Name);
    ShowIncluded();
}

void TwinLibraryItem::BrowseExternal()
{
    mlr::forms::TMlrFileDialog* dialog = SharedOpenDialog();
    if (!dialog)
        return;
    const QString filter = TwinLibraryItemModel::OpenFilter(model.LibraryItemKind);
    QString chosen;
    {
        mlr::forms::TMlrFileDialogState kept(*dialog);
        // A kind without an open filter leaves the dialog's filter as it is.
        if (!filter.isEmpty()) {
            dialog->Filter = filter;
            dialog->FilterIndex = 1;
        }
        if (dialog->Execute(this))
            chosen = dialog->FileName;
    }
    if (chosen.isEmpty())
        return;
    edExternalPath->setText(chosen);
    // The path goes into the field alone and reaches the model with ReadControls on OK. The name
    // is read first, so that NameAfterFile judges what is typed now and not an older value.
    model.Name = edItemName->text();
    model.NameAfterFile(chosen);
    edItemName->setText(model.Name);
}

void TwinLibraryItem::RemoveFileExecute()
{
    if (model.RemoveFile())
        ShowIncluded();
}

void TwinLibraryItem::ExportFileExecute()
{
    mlr::forms::TMlrFileDialog* dialog = DialogHost() ? DialogHost()->SaveDialog() : nullptr;
    if (!dialog)
        return;
    const QString ext = model.ExportExtension();
    QString target;
    {
        mlr::forms::TMlrFileDialogState kept(*dialog);
        dialog->DefaultExt = ext;
        dialog->FileName = edItemName->text();
        // Every %1 is replaced by the same extension: "png" gives the pattern *.png both in the
        // description and in the filter itself.
        dialog->Filter = tr("%1 file  (*.%1)|*.%1").arg(ext);
        dialog->FilterIndex = 1;
        if (dialog->Execute(this))
            target = dialog->FileName;
    }
    if (target.isEmpty())
        return;
    // A failed export is shown as a message; the dialog stays open and the item is unchanged.
    try {
        model.ExportTo(target);
    } catch (const std::exception& e) {
        MlrDialogError(mlr::ExceptionMessage(e));
    }
}

// The kind is set before the page, so the image map row is already visible when it is selected,
// and ShowIncluded then draws for the new kind. Typed texts stay, since ShowModel isn't called.
void TwinLibraryItem::ConvertToImageMapExecute()
{
    if (!model.ConvertToImageMap())
        return;
    SetLibraryItemKind(likImageMap);
    ShowPage(lipImageMap);
    ShowIncluded();
}

void TwinLibraryItem::ConvertToPictureExecute()
{
    if (!model.ConvertToPicture())
        return;
    SetLibraryItemKind(likPicture);
    ShowPage(lipIncluded);
    ShowIncluded();
}

void TwinLibraryItem::ImageMapUpdateExecute()
{
    // Declared before the editor, so the bytes that the editor gets by pointer outlive it. Without
    // a picture it gets null.
    const QByteArray picture = model.PictureBytes();
    TwinImageMap editor(this);
    if (!editor.EditImageMap(picture.isEmpty() ? nullptr : &picture, model.ImageMapData))
        return;
    SetImageMapData(editor.GetImageMapText());
}

void TwinLibraryItem::SnippetUpdateExecute()
{
    TwinEditorPopup popup(this);
    // The preview is reloaded after OK only; the commands are updated either way, as clearing
    // depends on whether there is content.
    if (popup.EditStream(model.SnippetData, true) == mrOk)
        DoLoadSnippetPreview();
    UpdateActions();
}

void TwinLibraryItem::SnippetClearExecute()
{
    model.SnippetData.clear();
    DoLoadSnippetPreview();
    UpdateActions();
}

// Content that can't be loaded gives an empty preview and a log entry, not an error for the user.
// The model's data isn't touched, so a failed preview loses nothing.
void TwinLibraryItem::DoLoadSnippetPreview()
{
    try {
        rvSnippet->clear();
        if (!model.SnippetData.isEmpty())
            rvSnippet->LoadFromStream(model.SnippetData);
        rvSnippet->Format();
    } catch (const std::exception& e) {
        rvSnippet->clear();
        if (auto log = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceDebugLogging>())
            log->LogException(e, QStringLiteral("TwinLibraryItem.DoLoadSnippetPreview"));
    }
    rvSnippet->setReadOnly(true);
}

void TwinLibraryItem::FocusName()
{
    edItemName->setFocus(Qt::OtherFocusReason);
    edItemName->selectAll();
}

// Both OK and Cancel end here. On OK the model must confirm first; returning without calling the
// base method is what keeps the dialog open. Cancel skips reading and confirming altogether.
void TwinLibraryItem::done(int r)
{
    if (r == QDialog::Accepted) {
        ReadControls();
        TwinLibraryItemModel::TOkResult outcome;
        try {
            outcome = model.Confirm();
        } catch (const std::exception& e) {
            // What was made stays the dialog's item: the next OK completes it.
            MlrDialogError(mlr::ExceptionMessage(e));
            return;
        }
        // Shown before the outcome is looked at, so the field matches the model also when the
        // dialog stays open.
        edItemName->setText(model.Name);
        if (outcome == TwinLibraryItemModel::TOkResult::FocusName) {
            FocusName();
            return;
        }
        if (outcome == TwinLibraryItemModel::TOkResult::Stay)
            return;
    }
    TMlrForm::done(r);
    // The base method may leave the window open, and then the data is still needed. Once hidden,
    // the window lives on for the next use, so the larger contents are released; shapes and their
    // text go together because SetImageMapData compares against the text.
    if (!isVisible()) {
        model.SnippetData.clear();
        model.ImageMapData.clear();
        imgImageMap->ClearShapes();
        rvSnippet->clear();
    }
}

// The window is shown many times, so the name is focused and selected on each showing and not once
// in the constructor.
void TwinLibraryItem::showEvent(QShowEvent* anEvent)
{
    TMlrForm::showEvent(anEvent);
    FocusName();
}

// Handles drags over the two previews. The decision is made on entering and kept in a flag per
// preview, which the moves and the drop then follow. Handled events return true, so the widgets
// themselves don't see them.
bool TwinLibraryItem::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    const bool preview = aWatched == imgIncludedPreview;
    // The null test is needed because the filter is already set on the first preview while the
    // constructor hasn't yet made the image map view.
    const bool map = imgImageMap && aWatched == imgImageMap->viewport();
    if (!preview && !map)
        return TMlrForm::eventFilter(aWatched, anEvent);
    bool& accept = preview ? FDropAcceptIncluded : FDropAcceptImgMap;
    switch (anEvent->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(anEvent);
        // The last argument tells the model which preview is meant, since the answer may differ
        // between the two.
        accept = TwinLibraryItemModel::AcceptsDrop(model.LibraryItemKind, DroppedFile(e->mimeData()), map);
        if (accept)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(anEvent);
        if (accept)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(anEvent);
        const QString file = DroppedFile(e->mimeData());
        // A refused drop is still consumed, and nothing in the dialog changes.
        if (!accept || file.isEmpty())
            return true;
        e->acceptProposedAction();
        // As with "Include file...", the typed values are read first so that a name not yet
        // confirmed isn't overwritten. If the model doesn't take the file, the previews stay as
        // they are.
        ReadControls();
        if (model.IncludeFile(file)) {
            edItemName->setText(model.Name);
            ShowIncluded();
        }
        return true;
    }
    default:
        return TMlrForm::eventFilter(aWatched, anEvent);
    }
}

namespace {

// Owns no window and looks the shared one up on each call. Deleting it leaves the window alone,
// and if it outlives the window it answers false.
class TMlrLibraryItemDoor : public IMlrLibraryItemWindow {
public:
    bool EditLibraryItem(const QString& anId) override { return winLibraryItem && winLibraryItem->EditLibraryItem(anId) == mrOk; }
};

} // namespace

void InstallLibraryItemWindow(QWidget* aMainWindow)
{
    // A second call keeps the existing window and just sets the factory again.
    if (!winLibraryItem)
        winLibraryItem = new TwinLibraryItem(aMainWindow);
    // The window is tested when the factory is called, not when it is set, so callers get null
    // once the window is gone.
    TopicEditorFactories().LibraryItem = []() -> std::unique_ptr<IMlrLibraryItemWindow> {
        return winLibraryItem ? std::make_unique<TMlrLibraryItemDoor>() : nullptr;
    };
}

void FreeLibraryItemWindow()
{
    // The factory is emptied before the window is deleted, so no new door can be made in between.
    // Calling this without a window is harmless, as deleting null does nothing.
    TopicEditorFactories().LibraryItem = {};
    delete winLibraryItem;
    winLibraryItem = nullptr;
}
