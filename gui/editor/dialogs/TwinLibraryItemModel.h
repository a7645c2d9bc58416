#pragma once
// What the library item dialog edits, without its widgets: the item (new or existing), its
// kind, the page that defines it, the boxes' texts, the included file, the snippet and the
// image map text; the checks and saves of OK, the file commands and the conversions.
// Messages and questions go through MlrDialogNotify.
//
// The included file is a state, not a text: none, a file chosen while the dialog is open
// (IncludedPath), or the content the item already has stored.
#include "libs/common/MlrException.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// An export that could not be written: the system's reason.
MLR_DECLARE_EXCEPTION(EInOutError, mlr::Exception);

enum class TMlrIncludedFile { None, ChosenPath, StoredContent };

// The pages of the dialog, in the order of the gallery's groups.
enum TMlrLibraryItemPage { lipIncluded, lipExternal, lipUrl, lipVariable, lipHtml, lipSnippet, lipFolder, lipImageMap };

class TwinLibraryItemModel {
public:
    // Step 1 to 4 of the dialog: a new item of the kind under the parent (the boxes of the
    // kind emptied, a movie at 320 x 200), or the existing item's values.
    void ResetForInsert(int aKind, const QString& aParentId);
    void LoadItem(const QString& anItemId);

    bool InsertMode = true;
    QString LibraryItemId;
    QString ParentId;
    int LibraryItemKind = -1;
    TMlrLibraryItemPage Page = lipIncluded;

    TMlrIncludedFile Included = TMlrIncludedFile::None;
    QString IncludedPath;
    QByteArray SnippetData;
    QString ImageMapData;

    QString Name;
    QString ExternalPath;
    QString Url;
    QString VariableValue;
    QString HtmlCode;
    QString MovieWidth = QStringLiteral("320");
    QString MovieHeight = QStringLiteral("200");

    // "Insert an item into the library..." or "Edit library item %s", and the header texts.
    QString Caption() const;
    QString Title() const;
    QString Subtitle() const;
    // The pages the kind offers (the gallery groups shown) and the page it opens with.
    static QList<TMlrLibraryItemPage> PagesOfKind(int aKind);
    static TMlrLibraryItemPage FirstPageOfKind(int aKind);

    bool HasIncludedFile() const { return Included != TMlrIncludedFile::None; }
    bool HasNewIncludedFile() const { return InsertMode || Included != TMlrIncludedFile::StoredContent; }
    // The chosen file when there is one on disk.
    bool IncludedFileOnDisk() const;
    // The picture's bytes: the chosen file on disk, else the stored content (empty for none).
    QByteArray PictureBytes() const;

    // The open dialog's filter for the kind ("" for kinds without files).
    static QString OpenFilter(int aKind);
    // What a drop accepts: the first pattern list of the kind's filter (the image map view
    // takes pictures), compared exactly without case of the letters A to Z.
    static bool AcceptsDrop(int aKind, const QString& aFile, bool onImageMapView);
    // The text after the last dot that follows the last "/", ":" or backslash; empty when
    // there is none.
    static QString FileExtension(const QString& aPathOrUrl);

    // Include or replace: asks first when a file is included (false on No); an unnamed item
    // is named after the file, made unique.
    bool IncludeFile(const QString& aFile);
    // The same naming for a path chosen for the external page.
    void NameAfterFile(const QString& aFile);
    // After the question: none included (the stored content goes on OK).
    bool RemoveFile();
    // The extension an export proposes.
    QString ExportExtension() const;
    // Writes the included file to the target: a chosen file is copied without overwriting
    // (raising the system's reason), the stored content written over the target.
    void ExportTo(const QString& aTarget) const;
    // After the question, the item's kind changes in the project at once.
    bool ConvertToImageMap();
    bool ConvertToPicture();

    // OK: the checks and the save inside one data-controls bracket. Close: the dialog may
    // close. FocusName: the name box is to be focused and selected (Name may have been
    // corrected). Stay: another check failed.
    enum class TOkResult { Close, FocusName, Stay };
    TOkResult Confirm();
    // The name OK would store: the trimmed name made unique, the dialog's own item (edited,
    // or made by a save that failed part-way) not counting.
    QString UniqueName() const;

private:
    bool Ask(const QString& aQuestion) const;
    bool Check() const;
    bool CheckFile() const;
    void Save();
    void SaveFile();
};
