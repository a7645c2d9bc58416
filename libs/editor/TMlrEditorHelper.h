#pragma once
// What makes every rich-text control of the program behave alike: its options and the
// handlers through which pictures are supplied and exported, hyperlinks read and written
// and colours applied; and the hyperlink target format, the text every hyperlink of topic
// content carries as its tag.
//
// Hyperlink target: four comma-separated fields (kind word, Param1, Param2, Param3), a
// field holding a comma or a double quote in double quotes with inner quotes doubled,
// nothing trimmed. Kind words: "topiclink" (topic id, anchor), "navigation" ("default",
// "first", "last", "parent", "previous" or "next"; "sibling"), "urltopic" (address or
// "mailto:" address; "blank" or the subject), "filelink" (path; "relative").
//
// While an HTML-based generator runs, pictures and movies of the library go into "lib/"
// of the generator's HTML export folder under names made from captions: each reduced to
// one safe file name, and numbered when another item of the same run already wrote that
// name, so no two items overwrite each other's file.
//
// One global instance, MlrEditorHelper, made by the global object loader.

#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichHooks.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class IMlrCliServiceEvents;
class IMlrCliServiceGraphics;
class IMlrCliServiceUtils;
class IMlrExportContext;
class QKeyEvent;

enum TMlrHyperlinkKind { mlkTopic, mlkNavigation, mlkInternetMail, mlkFile };

struct TMlrHyperlinkInfo {
    TMlrHyperlinkKind Kind = mlkTopic;
    QString Param1;
    QString Param2;
    QString Param3;
    bool operator==(const TMlrHyperlinkInfo&) const = default;
};

// One file name component made from project data (a caption, a linked file's name): no
// "/", "\", control characters or characters Windows refuses, no leading or trailing dots
// and blanks, never "." or ".."; "file" when nothing is left.
QString MlrSafeFileName(const QString& aName);

class TMlrEditorHelper {
public:
    TMlrEditorHelper();
    ~TMlrEditorHelper();

    QString SetHyperlinkInfoToString(const TMlrHyperlinkInfo& anHyperLinkInfo) const;
    // No field at all: mlkInternetMail; an unknown kind word leaves mlkTopic.
    TMlrHyperlinkInfo GetHyperlinkInfoFromString(const QString& aString) const;
    // A readable description in the user interface's language; empty for an unknown kind.
    QString GetHyperlinkDetailedTextFromString(const QString& aString) const;
    // The link the running generator writes for a target; Target and Extras stay as they
    // are where the target gives nothing.
    void GetHyperlinkTargetExtraFromString(const QString& aString, QString& Target, QString& Extras) const;

    // Options, handlers and settings every rich-text view or document gets (a document the
    // hooks and delimiters alone; a view the rest through its document's RichDocumentView);
    // editable controls and documents also lose their undo and get the colour conversions,
    // and controls without a key-press handler yet the key handlers below. Nothing for other
    // objects.
    void SetupEditorProperties(QObject* anEditor);
    // The style template of the caret's text style, else of its paragraph style: -1 and
    // an empty name when there is none (and for anything but a control).
    void GetCurrentStyleTemplateInfo(QObject* anEditor, int& aStyleTemplateId, QString& aStyleTemplateName) const;

    // Makes picture library items of the view's plain pictures: those read from a file
    // (the bytes they hold, else the file's) and those holding their own bytes whose name is
    // no library item; each picture is then known by its new item's id. The caption is the
    // file name, without extension, of the path or address the picture came from, else its
    // alternative text, else the short caption paragraph under it, else the library's
    // default. The library's controls wait meanwhile; the view notifies one change.
    void ImportImagesToLibrary(QObject* anEditor);
    // Points topic links of the view or document at new topic ids (topics copied with their
    // content); own items keep their library item id and get the tail with the new target.
    void ReplaceHyperlinksToTopicIds(QObject* anEditor, const std::map<QString, QString>& aOldIdsToNewIds);

    // --- the handlers SetupEditorProperties installs
    // The library picture named by the item; a generator's placeholder while one runs; the
    // 50 x 50 red diagonal when there is none.
    mlr::richtext::RichGraphicPtr DoOnRVFPictureNeeded(const mlr::richtext::RichItem& anItem);
    void DoOnHTMLSaveImage(mlr::richtext::RichHtmlPicture& aPicture);
    void DoOnSaveImage2(mlr::richtext::RichPictureSave& aPicture);
    void DoOnSaveItemToFile(const mlr::richtext::RichItem& anItem, mlr::richtext::RichFormat aFormat, bool& DoDefault) const;
    void DoOnImportPicture() const {}
    void DoOnReadHyperlink(mlr::richtext::RichHyperlinkRead& aLink) const;
    // Only while a generator runs; the PDF generator calls it directly.
    void DoOnWriteHyperlink(mlr::richtext::RichHyperlinkWrite& aLink) const;
    // A link in the HTML that copying puts on the clipboard: a web or mail address, or a
    // file, as an address a browser follows; a topic or navigation link keeps only its words.
    void DoOnClipboardHyperlink(mlr::richtext::RichHyperlinkWrite& aLink) const;
    // Ctrl+Shift+N "Normal" (consumed either way); Shift+Alt+Left and Shift+Alt+Right the
    // promoted or demoted "heading %d"; Ctrl+K fires OnAddWordToKeywords with the word at
    // the caret (only the space delimits it). True when the key was consumed. The editor is
    // the control (the events name it as their sender); nothing for anything else.
    bool DoOnKeyDown(QObject& anEditor, QKeyEvent& anEvent);
    // Ctrl+Space fires OnAutoCompletionNeeded with the word at the caret; Tab and
    // Shift+Tab run the indentation step. True when the key was consumed.
    bool DoOnKeyPress(QObject& anEditor, QChar aKey, Qt::KeyboardModifiers aShift);
    // Tab (step > 0) or Shift+Tab at the start of a paragraph: a list level deeper, or the
    // first-line indent and then the left indent a step further (up to the maximum), as a
    // paragraph conversion. False when nothing changed.
    bool IndentationStep(mlr::richtext::MlrRichDocument& anEditor, int aStep, int aMaxIndent);
    // The level "heading %d" takes when promoted or demoted from the caret's template: the
    // current heading's level minus or plus one, 1 or 2 outside 1 to 9; -1 without template.
    int HeadingLevel(QObject* anEditor, bool doPromote) const;
    static constexpr int kIndentStep = 48;
    static constexpr int kMaxLeftIndent = 480;

    // 999 text colour, 1000 highlight colour; 1001 paragraph colour.
    void DoOnStyleConversion(mlr::richtext::TextStyle& aStyle, int aUserData) const;
    void DoOnParaStyleConversion(mlr::richtext::ParaStyle& aStyle, int aUserData) const;
    // The colours the conversions apply, set by the action module.
    mlr::richtext::RichColor CurrentTextColor;
    mlr::richtext::RichColor CurrentHighlightColor;
    mlr::richtext::RichColor CurrentParaColor;

    // --- what the program's own items write to HTML
    // The areas of an image-map text ("R|x1|y1|x2|y2|title|target", "C|x|y|r|title|target",
    // "P|n|x1|y1|...|title|target"); an unknown letter ends them, incomplete shapes give none.
    QString ConvertImageMapTextToHtml(const QString& aText, bool isXhtml) const;
    // The same areas as links around SVG shapes in the picture's pixels.
    QString ConvertImageMapTextToSvg(const QString& aText) const;
    // The picture element of an image map item followed by its map; an inline SVG of the
    // picture and its areas where the running build asks for one.
    QString ImageMapHtml(const mlr::richtext::RichItem& anItem, bool isXhtml);
    // The movie element of a movie item; empty unless an HTML-based generator runs.
    QString MovieHtml(const QString& anItemId);

    // The project's CompressIncludedPics (True when unset).
    static bool CompressIncludedPics();
    // A new picture item of the library from the bytes (optimised when the project asks),
    // its caption made from the given one when that isn't empty; the new id.
    QString NewPictureItem(QByteArray aBytes, QString anExtension, const QString& aCaption);

private:
    // One area of an image-map text: "rect", "circle" or "poly", its numbers as written,
    // and its link as the running build writes it.
    struct MapArea {
        QString shape;
        QStringList coords;
        QString title, target, extras;
    };
    std::vector<MapArea> ImageMapAreas(const QString& aText) const;
    // The running generator when it is HTML-based, else null.
    static IMlrExportContext* HtmlGenerator();
    // The "lib/" file name for an item's file in this run: the same name for the same
    // item and source, a numbered one when another item already took it.
    QString RunFileName(const QString& anItemId, const QString& aWantedName);
    // Writes an embedded item's content into lib/ (optimised when the project asks);
    // the location, empty when it failed.
    QString SaveEmbedded(IMlrExportContext& aGenerator, const QString& anItemId, bool doOptimize);
    // Copies an external item's file into lib/; the location, empty when it failed.
    QString CopyExternal(IMlrExportContext& aGenerator, const QString& anItemId);
    // Writes a file into lib/ and records it; the location, empty (with a warning ending
    // in the hint) when the bytes couldn't be read (nullopt) or the file can't be written.
    QString WriteLibFile(IMlrExportContext& aGenerator, const QString& aName, const std::optional<QByteArray>& aBytes,
                         const QString& aFailureHint);
    QString LibFolder(IMlrExportContext& aGenerator) const;
    void ResetRunWhenNew(IMlrExportContext& aGenerator);

    std::shared_ptr<IMlrCliServiceEvents> FSvcEvents;
    std::shared_ptr<IMlrCliServiceGraphics> FSvcGraphics;
    std::shared_ptr<IMlrCliServiceUtils> FSvcUtils;

    // The files of the current run: by item id, and the names taken (case ignored, so the
    // folder also works on a case-insensitive file system).
    const IMlrExportContext* FRunGenerator = nullptr;
    qsizetype FRunFilesSeen = 0;
    std::map<QString, QString> FRunNamesByItem;
    QSet<QString> FRunNamesTaken;
};

extern TMlrEditorHelper* MlrEditorHelper;
