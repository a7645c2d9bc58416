/*
 * Connects documents to the program's topics, library items and running export.
 * SetupEditorProperties hangs this class's handlers on a document, which calls them back while it
 * loads, edits, copies or saves. A link is one delimited string: GetHyperlinkInfoFromString takes
 * it apart, and GetHyperlinkTargetExtraFromString resolves it for the running build, for text and
 * image-map areas alike. Pictures and movies of an HTML build are written to a lib folder under
 * the export path by WriteLibFile or DoOnSaveImage2. Both draw on one set of names taken in the
 * run, so ResetRunWhenNew has to come before a name is chosen.
 */
#include "libs/editor/TMlrEditorHelper.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/MlrContentSeams.h"
#include "libs/content/TMlrGeneratorInfo.h"
#include "libs/content/TMlrLibraryItems.h"
#include "libs/content/TMlrLibraryItemsCache.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceEvents.h"
#include "libs/core/IMlrCliServiceGraphics.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/common/MlrException.h"
#include "libs/common/MlrUtils.h"
#include "libs/data/TMlrFuncBase.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/MlrTopicClipboard.h"
#include "libs/editor/MlrWebPicture.h"
#include "libs/editor/TMlrGeneratorGraphic.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/html/MlrHtmlUtils.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <algorithm>
#include <cstdlib>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

using namespace mlr::richtext;

TMlrEditorHelper* MlrEditorHelper = nullptr;

namespace {

// The context name has to match the one in the QT_TRANSLATE_NOOP marks further down, or the
// strings marked there would find no translation.
QString Tr(const char* text) { return QCoreApplication::translate("MlrEditor", text); }

// These words are the first field of a stored link. They are compared with lower-cased input, so
// they must stay lower case, and links already saved in documents depend on their spelling.
const QString kTopicWord = QStringLiteral("topiclink");
const QString kNavigationWord = QStringLiteral("navigation");
const QString kUrlWord = QStringLiteral("urltopic");
const QString kFileWord = QStringLiteral("filelink");

// Serves both directions: SetHyperlinkInfoToString writes the word and GetHyperlinkInfoFromString
// searches the kinds for it. A new kind needs its word here and a place in that search, else it is
// written but not recognised.
QString KindWord(TMlrHyperlinkKind aKind)
{
    switch (aKind) {
    case mlkTopic:
        return kTopicWord;
    case mlkNavigation:
        return kNavigationWord;
    case mlkInternetMail:
        return kUrlWord;
    case mlkFile:
        return kFileWord;
    }
    return QString();
}

// The delimiter and the flag must stay the same as in the DecodeDelimited calls that read links
// back.
QString JoinFields(const QStringList& aFields) { return MlrMetaCodec::EncodeDelimited(aFields, QLatin1Char(','), true); }

// A null generator is of no kind, so callers can take these flags without asking first whether a
// build runs.
bool IsKind(const IMlrExportContext* aGenerator, const char* aKind)
{
    return aGenerator && mlr::SameTextAscii(aGenerator->Kind(), QLatin1String(aKind));
}

void Warn(IMlrExportContext& aGenerator, const QString& aText) { aGenerator.Log(aText, ltWarning); }

// Whether the running build writes the topic (hidden-in-toc topics have pages too).
bool IsGeneratedHere(const QString& aTopicId)
{
    // Without a build or without the extended topic store each topic counts as written, so links
    // still resolve while editing.
    return !RunningExportContext() || !MlrTopicsEx || MlrTopicsEx->GetTopicIsGenerated(aTopicId, false, true);
}

// For a URL topic: its address as the target (none when it has none); false for other topics.
bool LinkToUrlTopic(const QString& aTopicId, QString& aTarget)
{
    // True means "this is a URL topic", not "an address was found". With an empty address the
    // target comes back empty, and the caller stops there instead of making up a page name.
    if (!MlrTopics || MlrTopics->GetTopicKind(aTopicId) != tkLinkUrl)
        return false;
    aTarget = MlrTopics->GetTopicUrlLink(aTopicId).trimmed();
    return true;
}

// Fills a generator's link format. With page "intro" and anchor "a1", the format
// "%helpid%.html#%anchorname%" becomes "intro.html#a1". The marks are found in either case, and
// one that the format lacks changes nothing.
QString ReplacePatterns(QString aFormat, const QString& aTopicId, const QString& aHelpId, const QString& anAnchor)
{
    // The page the build writes for the topic, which may differ from the help id.
    IMlrExportContext* generator = RunningExportContext();
    // Empty without a build or when the generator names no page; the help id takes its place
    // below.
    const QString page = generator ? generator->TopicPageName(aTopicId) : QString();
    aFormat.replace(QLatin1String("%topicid%"), aTopicId, Qt::CaseInsensitive);
    aFormat.replace(QLatin1String("%helpid%"), page.isEmpty() ? aHelpId : page, Qt::CaseInsensitive);
    aFormat.replace(QLatin1String("%anchorname%"), anAnchor, Qt::CaseInsensitive);
    return aFormat;
}

// "#_topic_" + help id, as the report outputs name their topic bookmarks.
QString TopicBookmark(const QString& aHelpId, bool isWord)
{
    // Word bookmark names can't hold a hyphen: help id "my-topic" gives "#_topic_my_topic" for
    // Word and "#_topic_my-topic" for the other report outputs.
    QString id = aHelpId;
    if (isWord)
        id.replace(QLatin1Char('-'), QLatin1Char('_'));
    return QStringLiteral("#_topic_") + id;
}

// Starts with a blank, so calls can be chained straight after a tag name. The value is escaped
// here and must come in unescaped, or it would be escaped twice.
QString Attr(const char* aName, const QString& aValue)
{
    return QLatin1Char(' ') + QLatin1String(aName) + QStringLiteral("=\"") + mlr::HTMLEscape(aValue) + QLatin1Char('"');
}

// The placeholder DoOnRVFPictureNeeded falls back on: a white square of 50 by 50 with a red line
// from corner to corner. The painter is ended before the image is handed on, since an image
// shouldn't be used while a painter is still active on it.
std::shared_ptr<const RichGraphic> RedDiagonal()
{
    QImage image(50, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QColor(0xFF, 0x00, 0x00));
    painter.drawLine(0, 0, 49, 49);
    painter.end();
    return GraphicFromImage(image);
}

} // namespace

// Makes one path component of any text. " .a/b?.txt. " first becomes " .a_b_.txt. " and, once
// trimmed, "a_b_.txt"; "..." trims down to nothing and becomes "file". The result is therefore
// never empty and holds no path separator.
QString MlrSafeFileName(const QString& aName)
{
    QString result;
    result.reserve(aName.size());
    for (const QChar c : aName) {
        if (c.unicode() < 32 || c.unicode() == 127 || QStringLiteral("/\\:*?\"<>|").contains(c))
            result += QLatin1Char('_');
        else
            result += c;
    }
    // Leading dots would give a hidden file on Unix or a name like "..". Trimming runs after the
    // replacement, so a leading tab has already become an underscore and stays.
    while (!result.isEmpty() && (result.front() == QLatin1Char('.') || result.front().isSpace()))
        result.remove(0, 1);
    // Windows drops trailing dots and blanks of a file name, so the file on disk would no longer
    // match the name in the page.
    while (!result.isEmpty() && (result.back() == QLatin1Char('.') || result.back().isSpace()))
        result.chop(1);
    return result.isEmpty() ? QStringLiteral("file") : result;
}

// ---------------------------------------------------------------------------------------

TMlrEditorHelper::TMlrEditorHelper()
    : FSvcEvents(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceEvents>()),
      FSvcGraphics(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceGraphics>()),
      FSvcUtils(mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>())
{
    // Paired with the removal in the destructor. The services resolved above may be missing, which
    // is why the handlers test them before each use.
    InstallMlrTopicCopySeams();
}

TMlrEditorHelper::~TMlrEditorHelper() { RemoveMlrTopicCopySeams(); }

QString TMlrEditorHelper::SetHyperlinkInfoToString(const TMlrHyperlinkInfo& anHyperLinkInfo) const
{
    // All four fields are written even when empty, because the reader goes by position: a link to
    // topic T1 without an anchor still has empty third and fourth fields.
    return JoinFields({KindWord(anHyperLinkInfo.Kind), anHyperLinkInfo.Param1, anHyperLinkInfo.Param2, anHyperLinkInfo.Param3});
}

TMlrHyperlinkInfo TMlrEditorHelper::GetHyperlinkInfoFromString(const QString& aString) const
{
    // No field at all gives an internet link with empty parameters. An unknown first word leaves
    // Kind at its initial value, so a caller that must tell foreign text from a real link has to
    // check the word itself, as DoOnClipboardHyperlink does.
    TMlrHyperlinkInfo info;
    const QStringList fields = MlrMetaCodec::DecodeDelimited(aString, QLatin1Char(','), true);
    if (fields.isEmpty()) {
        info.Kind = mlkInternetMail;
        return info;
    }
    const QString word = fields[0].toLower();
    for (TMlrHyperlinkKind kind : {mlkTopic, mlkNavigation, mlkInternetMail, mlkFile})
        if (word == KindWord(kind))
            info.Kind = kind;
    // value() gives an empty string for a field that isn't there, so shorter strings can be read
    // too.
    info.Param1 = fields.value(1);
    info.Param2 = fields.value(2);
    info.Param3 = fields.value(3);
    return info;
}

QString TMlrEditorHelper::GetHyperlinkDetailedTextFromString(const QString& aString) const
{
    const QStringList fields = MlrMetaCodec::DecodeDelimited(aString, QLatin1Char(','), true);
    // The branches below go by the word and not by info.Kind, since an unknown word leaves Kind at
    // its initial value and would be described as a link of that kind. Such text gets an empty
    // description.
    const QString word = fields.value(0).toLower();
    const TMlrHyperlinkInfo info = GetHyperlinkInfoFromString(aString);
    const QString sep = QStringLiteral(": ");
    if (word == kTopicWord) {
        QString text = Tr("Topic") + sep + (MlrTopics ? MlrTopics->GetTopicCaption(info.Param1) : QString());
        if (!info.Param2.isEmpty())
            text += QStringLiteral(" - ") + Tr("Anchor") + sep + info.Param2;
        return text;
    }
    if (word == kNavigationWord) {
        // The table is built once, but holds the untranslated texts; Tr translates them at each
        // call, so a change of language takes effect.
        static const std::pair<const char*, const char*> names[] = {
            {"default", QT_TRANSLATE_NOOP("MlrEditor", "Default topic")}, {"first", QT_TRANSLATE_NOOP("MlrEditor", "First topic")},
            {"last", QT_TRANSLATE_NOOP("MlrEditor", "Last topic")},       {"parent", QT_TRANSLATE_NOOP("MlrEditor", "Parent topic")},
            {"previous", QT_TRANSLATE_NOOP("MlrEditor", "Previous topic")}, {"next", QT_TRANSLATE_NOOP("MlrEditor", "Next topic")},
        };
        // Fields "next" and "sibling" give "Navigation: Next topic (Sibling)". An unknown
        // direction leaves the part after the colon empty.
        QString text = Tr("Navigation") + sep;
        for (const auto& [key, name] : names)
            if (info.Param1 == QLatin1String(key))
                text += Tr(name);
        if (info.Param2 == QLatin1String("sibling"))
            text += QStringLiteral(" (") + Tr("Sibling") + QLatin1Char(')');
        return text;
    }
    if (word == kUrlWord) {
        if (mlr::IsMailtoUrl(info.Param1)) {
            // Shows what follows the first colon, which drops the mailto scheme.
            QString text = Tr("E-Mail") + sep + info.Param1.mid(info.Param1.indexOf(QLatin1Char(':')) + 1);
            if (!info.Param2.trimmed().isEmpty())
                text += QStringLiteral(" - ") + Tr("Subject") + sep + info.Param2;
            return text;
        }
        QString text = Tr("Internet") + sep + info.Param1;
        if (info.Param2.compare(QLatin1String("blank"), Qt::CaseInsensitive) == 0)
            text += QStringLiteral(" (") + Tr("New Window") + QLatin1Char(')');
        return text;
    }
    if (word == kFileWord) {
        QString text = Tr("File") + sep + info.Param1;
        if (info.Param2.compare(QLatin1String("relative"), Qt::CaseInsensitive) == 0)
            text += QStringLiteral(" (") + Tr("Relative") + QLatin1Char(')');
        return text;
    }
    return QString();
}

void TMlrEditorHelper::GetHyperlinkTargetExtraFromString(const QString& aString, QString& Target, QString& Extras) const
{
    // Returning early leaves Target and Extras as the caller passed them, so a caller that needs
    // "no link" for an unresolved topic must clear both first, as DoOnWriteHyperlink does.
    IMlrExportContext* generator = RunningExportContext();
    // This flag and the chm one below can be true only when a generator exists, which is what lets
    // the branches under them use the pointer without a test. Without a build the report form of a
    // link, a bookmark, comes out.
    const bool htmlBased = generator && generator->Family() == TMlrGeneratorFamily::Html;
    const bool word = IsKind(generator, "word");
    const bool chm = IsKind(generator, "chm");
    const TMlrHyperlinkInfo info = GetHyperlinkInfoFromString(aString);
    switch (info.Kind) {
    case mlkTopic: {
        // A topic the running build leaves out has no page or bookmark to go to.
        if (!IsGeneratedHere(info.Param1))
            return;
        // A URL topic has no page of its own: its link leads where the topic leads.
        if (htmlBased && LinkToUrlTopic(info.Param1, Target))
            return;
        // A topic without a help id can't be named in any output, so its link stays unresolved.
        const QString helpId = MlrTopics ? MlrTopics->GetTopicHelpId(info.Param1) : QString();
        if (helpId.isEmpty())
            return;
        // HTML outputs choose between two formats, with and without an anchor. Reports link to the
        // anchor's own bookmark when there is one: in Word "my anchor" becomes "#my_anchor", since
        // a bookmark name there can't hold a blank. Without an anchor the bookmark of the topic is
        // used.
        if (htmlBased)
            Target = ReplacePatterns(info.Param2.isEmpty() ? generator->LinkFormatTopic() : generator->LinkFormatAnchor(),
                                     info.Param1, helpId, info.Param2);
        else if (!info.Param2.isEmpty())
            Target = QLatin1Char('#') + (word ? QString(info.Param2).replace(QLatin1Char(' '), QLatin1Char('_')) : info.Param2);
        else
            Target = TopicBookmark(helpId, word);
        return;
    }
    case mlkNavigation: {
        if (!MlrTopics)
            return;
        // During a build "next" or "parent" counts from the topic being written, otherwise from
        // the topic current in the program.
        const QString current = generator ? generator->Info().CurrentTopic() : MlrTopics->GetCurrentTopic();
        const bool sibling = info.Param2 == QLatin1String("sibling");
        QString topic;
        if (info.Param1 == QLatin1String("default")) {
            // A project without a default topic, or no project store, falls back on the first
            // topic.
            topic = MlrProjects ? MlrProjects->GetProjectDefaultTopic() : QString();
            if (topic.isEmpty())
                topic = MlrTopics->GetTopicFirst();
        } else if (info.Param1 == QLatin1String("first")) {
            topic = MlrTopics->GetTopicFirst();
        } else if (info.Param1 == QLatin1String("last")) {
            topic = MlrTopics->GetTopicLast();
        } else if (info.Param1 == QLatin1String("parent")) {
            topic = MlrTopics->GetTopicParent(current);
        } else if (info.Param1 == QLatin1String("previous") && MlrTopicsEx) {
            topic = sibling ? MlrTopicsEx->GetTopicPreviousSibblingGenerated(current, false)
                            : MlrTopicsEx->GetTopicPreviousGenerated(current, false);
        } else if (info.Param1 == QLatin1String("next") && MlrTopicsEx) {
            topic = sibling ? MlrTopicsEx->GetTopicNextSibblingGenerated(current, false)
                            : MlrTopicsEx->GetTopicNextGenerated(current, false);
        }
        // First, last, parent and default are taken without regard to the build, so the topic
        // found may be left out of it; the test here covers them as it does the other two. The
        // project topic is no target either, nor is the empty id that an unknown direction leaves.
        if (topic.isEmpty() || topic == MlrTopics->GetProjectTopic() || !IsGeneratedHere(topic))
            return;
        if (htmlBased && LinkToUrlTopic(topic, Target))
            return;
        const QString helpId = MlrTopics->GetTopicHelpId(topic);
        if (helpId.isEmpty())
            return;
        Target = htmlBased ? ReplacePatterns(generator->LinkFormatTopic(), topic, helpId, QString()) : TopicBookmark(helpId, word);
        return;
    }
    case mlkInternetMail:
        Target = info.Param1;
        // Concerns network paths with a parent step, such as "\\server\..\a". This only logs a
        // warning; the target goes out as it is.
        if (chm && Target.size() >= 3 && Target.startsWith(QLatin1String("\\\\")) && Target.contains(QLatin1String(".."))) {
            const QString caption = MlrTopics ? MlrTopics->GetTopicCaption(generator->Info().CurrentTopic()) : QString();
            Warn(*generator, Tr("A link contained in the topic \"%1\" might cause the Microsoft HTML Help Compiler to crash: %2")
                                 .arg(caption, Target));
        }
        // The second parameter has two meanings: for a mail address it is the subject, for any
        // other address the window to open. Outside HTML the subject "Hello World" gives
        // "?subject=Hello%20World".
        if (mlr::IsMailtoUrl(info.Param1)) {
            if (!info.Param2.isEmpty()) {
                // HTML pages decode the entities again; other outputs take the link as a URL.
                const QString subject = htmlBased ? mlr::HTMLEncode(info.Param2)
                                                  : QString::fromLatin1(QUrl::toPercentEncoding(info.Param2));
                Target = QStringLiteral("%1?%2=%3").arg(info.Param1, QStringLiteral("subject"), subject);
            }
        } else if (info.Param2 == QLatin1String("blank")) {
            Extras = QStringLiteral("target=\"_blank\"");
        }
        return;
    case mlkFile: {
        QString path = info.Param1;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (info.Param2 != QLatin1String("relative")) {
            // "file:///" and the path without its own leading slashes: a Linux path keeps
            // its root, a Windows one its drive.
            QString rest = path;
            while (rest.startsWith(QLatin1Char('/')))
                rest.remove(0, 1);
            Target = QStringLiteral("file:///") + rest;
        } else if (chm) {
            // HTML Help gets a script call in place of an address. The path is escaped for the
            // script string first and for the attribute second, because a browser undoes them in
            // the opposite order.
            Target.clear();
            Extras = QStringLiteral("onclick=\"relativelnk('%1')\" style=\"cursor: hand\"")
                         .arg(mlr::HTMLEscape(mlr::JSEscapeQuote(path)));
        } else {
            Target = path;
        }
        return;
    }
    }
}

// ---------------------------------------------------------------------------------------

void TMlrEditorHelper::SetupEditorProperties(QObject* anEditor)
{
    // A document without a control has no view, and gets the hooks but not the view setup at the
    // end. The hooks keep a bare pointer to this helper, so a document set up here must not load,
    // save or change once the helper is gone.
    RichDocumentView* view = ViewOf(anEditor);
    const bool edit = view && view->ViewEdits();
    MlrRichDocument* doc = DocumentOf(anEditor);
    if (!doc)
        return;
    // The typographic apostrophe ends a word too. The test keeps it from being added again when
    // the same document is set up twice.
    if (!doc->Delimiters().contains(QChar(0x2019)))
        doc->SetDelimiters(doc->Delimiters() + QChar(0x2019));
    doc->SetPictureNeededHook([this](const RichItem& item) { return DoOnRVFPictureNeeded(item); });
    doc->hooks.htmlPicture = [this](RichHtmlPicture& p) { DoOnHTMLSaveImage(p); };
    doc->hooks.pictureSave = [this](RichPictureSave& p) { DoOnSaveImage2(p); };
    doc->hooks.itemSave = [this](const RichItem& item, RichFormat format, bool& doDefault) {
        DoOnSaveItemToFile(item, format, doDefault);
    };
    doc->hooks.readHyperlink = [this](RichHyperlinkRead& link) { DoOnReadHyperlink(link); };
    doc->hooks.writeHyperlink = [this](RichHyperlinkWrite& link) { DoOnWriteHyperlink(link); };
    doc->hooks.remotePicture = [](const QString& anUrl, qint64 aMaxBytes, QString& aWhy) {
        return MlrFetchWebPicture(anUrl, aMaxBytes, aWhy);
    };
    // An edit control, or a document that may be edited, takes the editing hooks.
    if (edit || (!view && doc->Editable())) {
        doc->SetUndoLimit(0);
        // The second argument is the number passed to the conversion, by which the handler picks
        // the colour to set. A read-only control doesn't get these two hooks, even where its
        // document could be edited.
        doc->hooks.textConversion = [this](TextStyle& s, int v) { DoOnStyleConversion(s, v); };
        doc->hooks.paraConversion = [this](ParaStyle& s, int v) { DoOnParaStyleConversion(s, v); };
    }
    if (!view)
        return;
    RichViewSetup setup;
    setup.liveSpelling = LiveSpelling::Manual;
    setup.options = RichOption::AllowSelection | RichOption::ScrollToEnd | RichOption::ClientTextWidth |
                    RichOption::ShowAnchors | RichOption::ShowPageBreaks | RichOption::CopyUnicodeText |
                    RichOption::CopyNative | RichOption::CopyPictures | RichOption::CopyRtf |
                    RichOption::DoubleClickSelectsWord | RichOption::RightClickDeselects | RichOption::ShowItemHints |
                    RichOption::ShowGridLines | RichOption::FastFormatting | RichOption::AssignImageFileNames;
    setup.clipboardLink = [this](RichHyperlinkWrite& link) { DoOnClipboardHyperlink(link); };
    // The view keeps key handlers of its own.
    if (edit) {
        // The handlers are bound to the control passed in, which is also the object named in the
        // events they raise.
        setup.keyDown = [this, anEditor](QKeyEvent& anEvent) { return DoOnKeyDown(*anEditor, anEvent); };
        setup.keyPress = [this, anEditor](QChar aKey, Qt::KeyboardModifiers aShift) { return DoOnKeyPress(*anEditor, aKey, aShift); };
    }
    view->ViewSetUp(setup);
}

namespace {

// Applies the style template of that name at the caret as one undo step; nothing when
// there is none.
void ApplyTemplateNamed(MlrRichDocument& anEditor, const QString& aName)
{
    // A missing template or a document that can't change ends here, before an edit block is
    // opened, so no empty undo step arises.
    const StyleTemplate* t = anEditor.Style().StyleTemplates().FindByName(aName);
    if (!t || !anEditor.CanChange())
        return;
    // The id is copied out so that nothing below depends on the template pointer while styles are
    // being applied.
    const int id = t->id;
    QTextCursor c = anEditor.Caret();
    c.beginEditBlock();
    ApplyStyleTemplate(anEditor.Style(), c, id);
    c.endEditBlock();
    anEditor.SetCaret(c);
}

// The word at the caret when only the space ends words.
QString WordAtCaretBySpace(MlrRichDocument& aView)
{
    // Swaps the delimiters for the one query and puts them back, so that with the caret in
    // "foo-bar(1)" the whole of it is the word. The restore must stay on each path out of here, or
    // later word selection in this view would go wrong.
    const QString delimiters = aView.Delimiters();
    aView.SetDelimiters(QStringLiteral(" "));
    const QString word = aView.WordAtCaret();
    aView.SetDelimiters(delimiters);
    return word;
}

// Drops modifiers such as the keypad one, which arrow keys carry on macOS; otherwise the exact
// comparisons in DoOnKeyDown would miss them.
Qt::KeyboardModifiers KeyMods(Qt::KeyboardModifiers aShift)
{
    return aShift & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier);
}

// The document of an edit control: the key handlers serve those alone.
MlrRichDocument* EditControlDocument(QObject& anEditor)
{
    RichDocumentView* view = ViewOf(&anEditor);
    return view && view->ViewEdits() ? DocumentOf(&anEditor) : nullptr;
}

} // namespace

// Finds the heading number next to the one at the caret. Promoting "heading 3" gives 2 and
// demoting it gives 4. Text that is no heading counts as 11, so promoting it gives 10, which is
// out of range and becomes 1, while demoting it makes it 2. Promoting "heading 1" stays at 1.
int TMlrEditorHelper::HeadingLevel(QObject* anEditor, bool doPromote) const
{
    int id = -1;
    QString name;
    GetCurrentStyleTemplateInfo(anEditor, id, name);
    if (id < 0)
        return -1; // no template is named "heading -1": nothing is applied
    int level = 11;
    for (int n = 1; n <= 10; ++n)
        if (name == QStringLiteral("heading %1").arg(n)) {
            level = n;
            break;
        }
    const int wanted = doPromote ? level - 1 : level + 1;
    return wanted >= 1 && wanted <= 9 ? wanted : doPromote ? 1 : 2;
}

// True means the key is used up. That holds even if the template wanted doesn't exist or the
// document can't change, so the control doesn't then do something else with the same keys.
bool TMlrEditorHelper::DoOnKeyDown(QObject& anEditor, QKeyEvent& anEvent)
{
    MlrRichDocument* doc = EditControlDocument(anEditor);
    if (!doc)
        return false;
    const Qt::KeyboardModifiers mods = KeyMods(anEvent.modifiers());
    const int key = anEvent.key();
    if (key == Qt::Key_N && mods == (Qt::ControlModifier | Qt::ShiftModifier)) {
        ApplyTemplateNamed(*doc, QStringLiteral("Normal"));
        return true;
    }
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && mods == (Qt::ShiftModifier | Qt::AltModifier)) {
        // Left promotes and right demotes. The level may be -1, for which no template is found and
        // nothing is applied.
        const int level = HeadingLevel(&anEditor, key == Qt::Key_Left);
        ApplyTemplateNamed(*doc, QStringLiteral("heading %1").arg(level));
        return true;
    }
    if (key == Qt::Key_K && mods == Qt::ControlModifier) {
        if (FSvcEvents)
            FSvcEvents->OnAddWordToKeywords().Invoke(&anEditor, WordAtCaretBySpace(*doc));
        // Qt's own Ctrl+K would delete to the end of the line.
        return true;
    }
    return false;
}

bool TMlrEditorHelper::DoOnKeyPress(QObject& anEditor, QChar aKey, Qt::KeyboardModifiers aShift)
{
    MlrRichDocument* doc = EditControlDocument(anEditor);
    if (!doc)
        return false;
    const Qt::KeyboardModifiers mods = KeyMods(aShift);
    // Control may come together with other modifiers here, unlike the exact matches in
    // DoOnKeyDown. The key is used up even without an event service, so no blank is typed.
    if (aKey == u' ' && (mods & Qt::ControlModifier)) {
        if (FSvcEvents)
            FSvcEvents->OnAutoCompletionNeeded().Invoke(&anEditor, WordAtCaretBySpace(*doc));
        return true;
    }
    // Shift turns the step round. When IndentationStep returns false the key goes back to the
    // control, which then does its own Tab.
    if (aKey == u'\t' && !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return IndentationStep(*doc, (mods & Qt::ShiftModifier) ? -kIndentStep : kIndentStep, kMaxLeftIndent);
    return false;
}

// Tab at the start of a paragraph indents its first line, and a further Tab moves the whole
// paragraph. Were the step 24, left and first line would go from 0 and 0 to 0 and 24, then to 24
// and 24. Stepping back first removes the first-line indent, then lowers the left one. False means
// nothing was changed and the key is free for its usual use.
bool TMlrEditorHelper::IndentationStep(MlrRichDocument& anEditor, int aStep, int aMaxIndent)
{
    if (!anEditor.CanChange())
        return false;
    const QTextCursor c = anEditor.Caret();
    if (c.hasSelection())
        return false;
    const QTextBlock block = c.block();
    if (!c.atBlockStart())
        return false;
    // Tested before the table, so a list item in a table cell changes its level instead of sending
    // the caret to the next cell.
    const RichListMark mark = ListMarkOf(block);
    if (mark.InList())
        return anEditor.StepListLevel(aStep > 0);
    // In a table Tab goes to the next cell (the edit control's own key).
    if (c.currentTable())
        return false;
    // A block's length counts its closing separator, so an empty paragraph has length 1.
    if (block.length() <= 1)
        return false; // an empty paragraph
    const ParaStyle& para = anEditor.Style().Para(ParaStyleNoOf(anEditor.Style(), block.blockFormat()));
    const int left = para.leftIndent, first = para.firstIndent;
    int newLeft = left, newFirst = first;
    int stepped = left + aStep;
    if (aStep > 0) {
        if (first == 0) {
            newFirst = kIndentStep;
        } else {
            // At the limit, or already beyond it, the result isn't above the present indent and
            // the step is refused; a larger indent is thus never pulled back to the limit.
            stepped = std::min(stepped, aMaxIndent);
            if (stepped <= left)
                return false;
            newLeft = stepped;
        }
    } else if (first > 0) {
        newFirst = 0;
    } else {
        // Here the first-line indent is zero or negative. With both at 0 there is nothing to take
        // back. A hanging first line at left 0 still counts as a change: the left indent stays 0
        // and the first line is set to 0 as well.
        stepped = std::max(stepped, 0);
        if (stepped >= left && first == 0)
            return false;
        newLeft = stepped;
        if (stepped == 0)
            newFirst = 0;
    }
    // Through the paragraph conversion, with our own handler for this one change.
    ParaConversion saved = anEditor.hooks.paraConversion;
    // Puts the usual colour handler back even if the conversion raises; otherwise later colour
    // changes would set these indents instead.
    const auto restore = qScopeGuard([&] { anEditor.hooks.paraConversion = saved; });
    anEditor.hooks.paraConversion = [newLeft, newFirst](ParaStyle& aStyle, int) {
        aStyle.leftIndent = newLeft;
        aStyle.firstIndent = newFirst;
    };
    // The 0 is passed on to the handler, which ignores it; the indents travel in its captures.
    anEditor.ApplyParaStyleConversion(0);
    return true;
}

void TMlrEditorHelper::GetCurrentStyleTemplateInfo(QObject* anEditor, int& aStyleTemplateId, QString& aStyleTemplateName) const
{
    // Both results are reset first, so any early return means "no template". A document without a
    // control gets that answer too.
    aStyleTemplateId = -1;
    aStyleTemplateName.clear();
    MlrRichDocument* view = ViewOf(anEditor) ? DocumentOf(anEditor) : nullptr;
    if (!view)
        return;
    const RichItemRef ref = view->CurrentItem();
    if (!ref.IsValid())
        return;
    const RichItem item = view->Item(ref);
    const RichStyle& style = view->Style();
    // A template on the text itself wins over the one of its paragraph. Items that aren't text
    // have no text style to ask and go to the paragraph at once.
    int id = item.kind == RichItemKind::Text ? style.Text(item.styleNo).styleTemplateId : -1;
    if (id < 0) {
        RichItems items = view->Items(ref.data);
        // The paragraph style is read from the item that opens the paragraph, so the walk goes
        // back to it; index 0 stops the walk in any case.
        int start = ref.index;
        while (start > 0 && !items.Item(start).newParagraph)
            --start;
        id = style.Para(items.Item(start).paraStyleNo).styleTemplateId;
    }
    // The id is returned even when no template bears it; the name then stays empty.
    aStyleTemplateId = id;
    if (const StyleTemplate* t = style.StyleTemplates().FindById(id))
        aStyleTemplateName = t->name;
}

bool TMlrEditorHelper::CompressIncludedPics()
{
    // Compression is on unless the project turns it off, and also on when there is no project to
    // ask.
    return MlrProjectsMeta && MlrProjects
               ? MlrProjectsMeta->GetItemMetaBoolValue(MlrProjects->GetProjectId(), QStringLiteral("CompressIncludedPics"), true)
               : true;
}

// Puts bytes into the library as a new embedded picture and returns its id, empty if no item could
// be created. The callers have checked that the library exists; this method doesn't.
QString TMlrEditorHelper::NewPictureItem(QByteArray aBytes, QString anExtension, const QString& aCaption)
{
    if (CompressIncludedPics() && FSvcGraphics) {
        // Works on a copy, because the optimizer may fail halfway: bytes and extension are taken
        // over together, after success.
        QByteArray optimized = aBytes;
        try {
            anExtension = FSvcGraphics->OptimizePicture(anExtension, optimized);
            aBytes = optimized;
        } catch (const std::exception& e) {
            LogRunningExportException(e); // the picture goes in as it came
        }
    }
    const QString id = MlrLibraryItems->CreateItem();
    // Nothing has been stored yet, so callers keep the picture's bytes in the document on an empty
    // id.
    if (id.isEmpty())
        return id;
    // Several pictures of one document may bear one name ("image1", one alt text).
    if (!aCaption.trimmed().isEmpty())
        MlrLibraryItems->SetItemCaption(id, MlrLibraryItemsCache ? MlrLibraryItemsCache->GenerateUniqueCaption(aCaption.simplified(), {id})
                                                                 : aCaption.simplified());
    MlrLibraryItems->SetItemKind(id, likPicture);
    MlrLibraryItems->SetItemSource(id, lisEmbedded);
    // Suffixes may come with or without the dot; the library is given the bare form in lower case,
    // ".PNG" as "png".
    while (anExtension.startsWith(QLatin1Char('.')))
        anExtension.remove(0, 1);
    MlrLibraryItems->SetItemExtension(id, anExtension.toLower());
    MlrLibraryItems->SetItemContent(id, aBytes);
    return id;
}

namespace {

// 67,108,864 bytes. ReadPictureFile leaves larger files unread.
constexpr qint64 kMaxPictureFileBytes = 64 * 1024 * 1024;

// Whether a picture's recorded source is an address (http:, data:, ...) rather than a
// path; a drive letter is no scheme.
bool IsAddress(const QString& aSource)
{
    // At least two characters have to stand before the colon: "http:" and "file:" match, the "C:"
    // of a Windows path doesn't.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]+:"));
    return scheme.match(aSource).hasMatch();
}

// The name a picture's source gives it: the file name, without its extension, of the path
// or address it was read from; empty for a data: URL or an address that names no file.
QString SourcePictureName(const QString& aSource)
{
    if (aSource.isEmpty() || aSource.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return {};
    // An address is reduced to its decoded path, so a query doesn't get into the name and "%20"
    // becomes a blank. Just the last extension goes: "/pics/my.photo.png" gives "my.photo". A path
    // that ends with a slash gives nothing.
    const QString path = IsAddress(aSource) ? QUrl(aSource).path(QUrl::FullyDecoded) : aSource;
    return QFileInfo(path).completeBaseName().simplified().left(100);
}

// The name of a plain picture: from its source (the file or address it was read from),
// else its alternative text, else the caption under it (the short paragraph after a
// paragraph that holds only the picture, as RTF and Word documents have them); empty
// leaves the library's "NewItem".
QString PictureName(RichItems& anItems, int anIndex, const RichItem& aPicture, const QString& aSource)
{
    if (const QString own = SourcePictureName(aSource); !own.isEmpty())
        return own;
    const QString alt = aPicture.picture.altText.simplified();
    if (!alt.isEmpty())
        return alt.left(100);
    const int n = anItems.Count();
    // The picture must open its paragraph and the next item must open another, which means that
    // the picture stands alone. Anything else, or a picture at the end, has no caption.
    if (!aPicture.newParagraph || anIndex + 1 >= n || !anItems.Item(anIndex + 1).newParagraph)
        return {};
    QString caption;
    for (int i = anIndex + 1; i < n; ++i) {
        // Collects the runs of the next paragraph and stops where another one begins. An item that
        // isn't text rules the paragraph out. The length test keeps a long paragraph from being
        // gathered in full just to be refused after the loop.
        const RichItem next = anItems.Item(i);
        if (i > anIndex + 1 && next.newParagraph)
            break;
        if (next.kind != RichItemKind::Text || caption.size() > 100)
            return {};
        caption += next.text;
    }
    caption = caption.simplified();
    return caption.size() <= 100 ? caption : QString();
}

// A picture file's bytes, at most the cap; nullopt when it can't be read or is larger.
std::optional<QByteArray> ReadPictureFile(const QString& aFile)
{
    QFile in(aFile);
    // The size check spares opening a file known to be too large.
    if (in.size() > kMaxPictureFileBytes || !in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reads one byte beyond the cap, so a file that has grown since the check, or whose size was
    // reported too small, is noticed and refused instead of being cut off.
    QByteArray bytes = in.read(kMaxPictureFileBytes + 1);
    if (bytes.size() > kMaxPictureFileBytes)
        return std::nullopt;
    return bytes;
}

} // namespace

void TMlrEditorHelper::ImportImagesToLibrary(QObject* anEditor)
{
    // Moves pictures that the document holds or points to into the library, leaving the item id as
    // the picture's name. A picture whose file exists is taken from there; otherwise one that has
    // bytes and no known library item is taken from its bytes. Others stay as they are, save that
    // a file address is turned into a path.
    MlrRichDocument* view = DocumentOf(anEditor);
    if (!view || !MlrLibraryItems)
        return;
    // The walk reads the document's items, which need no layout: laying out a page of a
    // quarter of a million paragraphs here cost an import minutes.
    struct Suspended {
        // Holds back updates of the library's data controls while many items are created. The
        // destructor resumes them, also when the walk raises.
        Suspended() { if (modDataConnection) modDataConnection->BeginUpdateDataControls(DataCtrlGroup(dcgLibrary)); }
        ~Suspended() { if (modDataConnection) modDataConnection->EndUpdateDataControls(DataCtrlGroup(dcgLibrary)); }
    } suspended;
    view->IterateItems([&](RichItems& items, int index) {
        RichItem item = items.Item(index);
        if (item.kind != RichItemKind::Picture)
            return true;
        QString file = item.picture.imageFileName;
        bool changed = false;
        if (!file.isEmpty() && !QFileInfo(file).isFile() && file.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
            file = QUrl(file).toLocalFile();
            item.picture.imageFileName = file;
            changed = true;
        }
        // Taken before the branches below clear the source name, from which the picture is named
        // first of all.
        const QString name = PictureName(items, index, item, file);
        if (!file.isEmpty() && !IsAddress(file) && QFileInfo(file).isFile()) {
            // A picture that holds its bytes holds the file's as they were read: the file,
            // which may have changed since, isn't read a second time.
            const std::optional<QByteArray> bytes = item.picture.data.isEmpty() ? ReadPictureFile(file) : item.picture.data;
            if (bytes) {
                const QString id = NewPictureItem(*bytes, QFileInfo(file).suffix(), name);
                item.picture.imageFileName.clear();
                // The bytes in the document are dropped only once the library has them; without a
                // new item they stay in place.
                if (!id.isEmpty() && view->CanChange()) {
                    item.name = id;
                    item.picture.data.clear();
                }
                changed = true;
            }
        } else if (MlrLibraryItems->GetItemKind(item.name) == likUnset && !item.picture.data.isEmpty()) {
            QString ext;
            TMlrGraphicClass graphicClass;
            // There is no file name to tell the type, so it is found from the bytes; without the
            // graphics service the extension stays empty.
            if (FSvcGraphics)
                FSvcGraphics->FindGraphicClass(item.picture.data.constData(), item.picture.data.size(), graphicClass, ext);
            const QString id = NewPictureItem(item.picture.data, ext, name);
            if (!id.isEmpty() && view->CanChange()) {
                item.name = id;
                item.picture.data.clear();
                item.picture.imageFileName.clear();
                changed = true;
            }
        }
        // The item is a copy, so changes reach the document only through SetItem, and unchanged
        // items aren't written back.
        if (changed && view->CanChange())
            items.SetItem(index, item);
        return true;
    });
}

void TMlrEditorHelper::ReplaceHyperlinksToTopicIds(QObject* anEditor, const std::map<QString, QString>& aOldIdsToNewIds)
{
    MlrRichDocument* doc = DocumentOf(anEditor);
    if (!doc)
        return;
    // Changes the topic id inside each topic link that the map knows. Ids that aren't in the map,
    // and links of another kind, stay as they were.
    const RichStyle& style = doc->Style();
    doc->IterateItems([&](RichItems& items, int index) {
        RichItem item = items.Item(index);
        // Custom items, footnotes aside, keep their link as the second part of the tag, after
        // their own text; other items have the bare link in it.
        const bool own = item.kind == RichItemKind::Custom && item.styleNo != kFootnoteStyleNo;
        const bool link = own || !item.linkTarget.isEmpty() || (item.kind == RichItemKind::Text && style.Text(item.styleNo).jump);
        const QString target = own ? TMlrRVItemBase::TargetAsString(item.tag) : item.tag;
        if (!link || target.isEmpty() ||
            MlrMetaCodec::DecodeDelimited(target, QLatin1Char(','), true).value(0).toLower() != kTopicWord)
            return true;
        TMlrHyperlinkInfo info = GetHyperlinkInfoFromString(target);
        const auto it = aOldIdsToNewIds.find(info.Param1);
        if (it == aOldIdsToNewIds.end())
            return true;
        info.Param1 = it->second;
        const QString encoded = SetHyperlinkInfoToString(info);
        // Custom items need both parts put together again: own text "img1" becomes "img1#/", then
        // the new link, then "\#". Writing the link alone would lose the library item the tag
        // names.
        item.tag = own ? TMlrRVItemBase::TagAsString(item.tag) + QStringLiteral("#/") + encoded + QStringLiteral("\\#") : encoded;
        items.SetItem(index, item);
        return true;
    });
}

// ---------------------------------------------------------------------------------------

RichGraphicPtr TMlrEditorHelper::DoOnRVFPictureNeeded(const RichItem& anItem)
{
    // A build gets a graphic that carries the library item's id, and no picture is fetched at this
    // point.
    if (RunningExportContext()) {
        auto graphic = std::make_shared<TMlrGeneratorGraphic>();
        graphic->SetAssociatedLibItemId(anItem.name);
        return graphic;
    }
    try {
        // The decoded image proves that the content can be shown. If the stored bytes are at hand
        // they are returned in its place, which keeps the original format; otherwise the decoded
        // image is used.
        if (MlrLibraryItemsEx && MlrLibraryItems) {
            const std::unique_ptr<TMlrGraphic> graphic = MlrLibraryItemsEx->GetItemContentGraphic(anItem.name);
            if (graphic && !graphic->Image.isNull()) {
                const TMlrLibraryItemContent content = MlrLibraryItems->GetItemContent(anItem.name);
                if (content.HasContent() && !content.Content.isEmpty())
                    return GraphicFromBytes(content.Content, MlrLibraryItems->GetItemExtension(anItem.name).toLower());
                return GraphicFromImage(graphic->Image);
            }
        }
    } catch (const std::exception&) {
        // The placeholder below stands in for a picture that can't be had.
    }
    return RedDiagonal();
}

// Null both without a build and for another family of outputs, so the export handlers below need a
// single test.
IMlrExportContext* TMlrEditorHelper::HtmlGenerator()
{
    IMlrExportContext* generator = RunningExportContext();
    return generator && generator->Family() == TMlrGeneratorFamily::Html ? generator : nullptr;
}

// The result ends with a slash, as callers append the name directly: export path "out" gives
// "out/lib/".
QString TMlrEditorHelper::LibFolder(IMlrExportContext& aGenerator) const
{
    QString root = aGenerator.HtmlExportPath();
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root + QStringLiteral("lib/");
}

void TMlrEditorHelper::ResetRunWhenNew(IMlrExportContext& aGenerator)
{
    // A run starts with an emptied list of generated files, so a list shorter than what
    // this run has seen, or another generator, is a new run.
    const qsizetype files = aGenerator.Info().GeneratedFiles().size();
    // Example: 12 files were seen and the list now has 0, so a new run has begun and names such as
    // "Logo.png" are free again. Within a run the list grows, and the names stay.
    if (FRunGenerator != &aGenerator || files < FRunFilesSeen) {
        FRunGenerator = &aGenerator;
        FRunNamesByItem.clear();
        FRunNamesTaken.clear();
    }
    FRunFilesSeen = files;
}

// Gives an item one file name for the whole run. If two items want "Logo.png", the first gets it
// and the second gets "Logo_2.png"; asking again for either returns the same name. The wanted name
// is part of the key, so one item may have files under different names.
QString TMlrEditorHelper::RunFileName(const QString& anItemId, const QString& aWantedName)
{
    const QString safe = MlrSafeFileName(aWantedName);
    const QString key = anItemId + QLatin1Char('|') + safe;
    if (const auto it = FRunNamesByItem.find(key); it != FRunNamesByItem.end())
        return it->second;
    // Splits at the last dot, so the number goes before the extension: "a.b.png" becomes
    // "a.b_2.png".
    const QFileInfo info(safe);
    const QString base = info.completeBaseName().isEmpty() ? safe : info.completeBaseName();
    const QString ext = info.completeBaseName().isEmpty() ? QString() : info.suffix();
    QString name = safe;
    // Compared in lower case, because "Logo.png" and "logo.png" are one file on Windows and on
    // most macOS disks.
    for (int n = 2; FRunNamesTaken.contains(name.toLower()); ++n)
        name = QStringLiteral("%1_%2").arg(base).arg(n) + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
    FRunNamesTaken.insert(name.toLower());
    FRunNamesByItem[key] = name;
    return name;
}

QString TMlrEditorHelper::CopyExternal(IMlrExportContext& aGenerator, const QString& anItemId)
{
    const QString source = MlrLibraryItems->GetItemUrlFileAbsolute(anItemId);
    // A missing source costs a warning and the picture, not the build: the empty result leaves the
    // item without an address.
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        Warn(aGenerator, Tr("An error occurred while including external library item \"%1\". The linked file doesn't exist on this system.")
                             .arg(MlrLibraryItems->GetItemCaption(anItemId)));
        return QString();
    }
    QFile in(source);
    // Stays without a value when the file can't be opened, which WriteLibFile reports as a failed
    // write. An empty file does have a value and is copied as such.
    std::optional<QByteArray> bytes;
    if (in.open(QIODevice::ReadOnly))
        bytes = in.readAll();
    return WriteLibFile(aGenerator, RunFileName(anItemId, QFileInfo(source).fileName()), bytes,
                        Tr("Make sure you are the owner of both the source and destination files and you have Read/Write permissions"));
}

// Returns the address as pages use it, "lib/" and the name, or an empty string after a warning. An
// exception from ConfinedPath ends in the same warning as a failed write.
QString TMlrEditorHelper::WriteLibFile(IMlrExportContext& aGenerator, const QString& aName, const std::optional<QByteArray>& aBytes,
                                       const QString& aFailureHint)
{
    const QString folder = LibFolder(aGenerator);
    QString target;
    bool ok = false;
    try {
        target = mlr::ConfinedPath(folder, aName);
        QSaveFile out(target);
        // The folder has to exist before the open, as QSaveFile creates its temporary file beside
        // the target. The target is replaced only by commit, so a failure on the way leaves no
        // half-written file.
        ok = aBytes && QDir().mkpath(folder) && out.open(QIODevice::WriteOnly) && out.write(*aBytes) == aBytes->size() && out.commit();
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok) {
        // The target is still empty if ConfinedPath raised, so the message then puts the path
        // together from its parts.
        Warn(aGenerator, Tr("An error occurred while saving the file: \"%1\"").arg(target.isEmpty() ? folder + aName : target) +
                             QStringLiteral(". ") + aFailureHint);
        return QString();
    }
    // The list takes the full path, while pages get the relative one. ResetRunWhenNew also relies
    // on the length of this list.
    aGenerator.Info().GeneratedFiles() << target;
    return QStringLiteral("lib/") + aName;
}

QString TMlrEditorHelper::SaveEmbedded(IMlrExportContext& aGenerator, const QString& anItemId, bool doOptimize)
{
    const QString caption = MlrLibraryItems->GetItemCaption(anItemId);
    QString ext = MlrLibraryItems->GetItemExtension(anItemId);
    QByteArray bytes = MlrLibraryItems->GetItemContent(anItemId).Content;
    // Movies come with doOptimize off, so their bytes are never given to the picture optimizer.
    if (doOptimize && FSvcGraphics) {
        if (CompressIncludedPics()) {
            // The optimizer gets a copy, so a picture it fails on is written as stored, with its
            // stored extension.
            QByteArray optimized = bytes;
            try {
                ext = FSvcGraphics->OptimizePicture(ext, optimized);
                bytes = optimized;
            } catch (const std::exception& e) {
                Warn(aGenerator, Tr("An error occurred while optimizing picture \"%1\". This picture won't be optimized.").arg(caption) +
                                     QStringLiteral(" %1: %2").arg(mlr::ExceptionClassName(e), QString::fromUtf8(e.what())));
            }
        } else if (ext.isEmpty()) {
            TMlrGraphicClass graphicClass;
            QString found;
            if (FSvcGraphics->FindGraphicClass(bytes.constData(), bytes.size(), graphicClass, found))
                ext = found;
        }
    }
    while (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    // The caption is made into a file name before the extension is added: "My/Logo" and "png" give
    // "My_Logo.png", an empty caption "file.png". Without an extension the dot left at the end is
    // trimmed by RunFileName.
    return WriteLibFile(aGenerator, RunFileName(anItemId, MlrSafeFileName(caption) + QLatin1Char('.') + ext), bytes,
                        Tr("Make sure the file name only have valid characters and you have the proper permissions to access the file"));
}

void TMlrEditorHelper::DoOnHTMLSaveImage(RichHtmlPicture& aPicture)
{
    IMlrExportContext* generator = HtmlGenerator();
    const QString id = aPicture.item.name;
    // Pictures that name no library item, and exports that aren't HTML, keep the writer's default.
    if (!generator || id.isEmpty() || !MlrLibraryItems)
        return;
    // From here on the picture is ours: if its file can't be had, the location stays empty and the
    // writer doesn't fall back on its default.
    aPicture.doDefault = false;
    aPicture.location.clear();
    ResetRunWhenNew(*generator);
    switch (MlrLibraryItems->GetItemSource(id)) {
    case lisUrl:
        aPicture.location = MlrLibraryItems->GetItemUrlLink(id);
        break;
    case lisExternalFile:
        aPicture.location = CopyExternal(*generator, id);
        break;
    default:
        aPicture.location = SaveEmbedded(*generator, id, true);
        break;
    }
    // Counts the file just added. Without this, a run that began at 0 and wrote one picture would
    // leave 0 as seen, and a second run of the same generator, starting at 0 again, wouldn't be
    // noticed as new.
    FRunFilesSeen = generator->Info().GeneratedFiles().size();
}

void TMlrEditorHelper::DoOnSaveImage2(RichPictureSave& aPicture)
{
    IMlrExportContext* generator = HtmlGenerator();
    // Needs a graphic to write, and handles the two HTML formats alone; anything else stays with
    // the writer.
    if (!generator || !aPicture.graphic ||
        (aPicture.format != RichFormat::Html && aPicture.format != RichFormat::Xhtml))
        return;
    ResetRunWhenNew(*generator);
    QString ext = aPicture.graphic->Extension();
    const QByteArray bytes = aPicture.graphic->Bytes();
    if (ext.isEmpty() && FSvcGraphics) {
        TMlrGraphicClass graphicClass;
        FSvcGraphics->FindGraphicClass(bytes.constData(), bytes.size(), graphicClass, ext);
    }
    const QString folder = LibFolder(*generator);
    QString name;
    // The counter lives in the writer's record and moves past names already taken: if a library
    // picture has been saved as "image1.png", the first one here becomes "image2.png".
    do
        name = QStringLiteral("image%1.%2").arg(++aPicture.saveNo).arg(ext.isEmpty() ? QStringLiteral("png") : ext);
    while (FRunNamesTaken.contains(name.toLower()));
    // Reserved in the same set RunFileName uses, so a library item can't later be given this name
    // and overwrite the file.
    FRunNamesTaken.insert(name.toLower());
    QSaveFile out(folder + name);
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return; // the writer's default (the picture inline) stands in
    aPicture.location = QStringLiteral("lib/") + name;
    aPicture.doDefault = false;
    // The file as written: the HTML export folder may lie inside the output folder.
    generator->Info().GeneratedFiles() << folder + name;
    // The assets list holds the address relative to the pages, unlike the generated files above
    // with their full paths.
    generator->Info().AssetsList() << aPicture.location;
    FRunFilesSeen = generator->Info().GeneratedFiles().size();
}

void TMlrEditorHelper::DoOnSaveItemToFile(const RichItem&, RichFormat, bool& DoDefault) const { DoDefault = true; }

void TMlrEditorHelper::DoOnReadHyperlink(RichHyperlinkRead& aLink) const
{
    if (aLink.target.isEmpty())
        return;
    // Pasted or inserted HTML and RTF come from outside: a link of another scheme (a
    // script, data, a file on this disk) would be published live by every build, so only
    // its text is kept.
    if (!mlr::IsKeptOutsideLink(aLink.target)) {
        aLink.target.clear();
        aLink.tag.clear();
        return;
    }
    // A bare anchor points into the document being filled, so it becomes a link to the current
    // topic: "#intro" gives the topic word, the current topic's id and "intro". Other targets keep
    // their address, with the extras as second parameter.
    if (aLink.target.startsWith(QLatin1Char('#')))
        aLink.tag = JoinFields({kTopicWord, MlrTopics ? MlrTopics->GetCurrentTopic() : QString(), aLink.target.mid(1)});
    else
        aLink.tag = JoinFields({kUrlWord, aLink.target, aLink.extras});
}

void TMlrEditorHelper::DoOnClipboardHyperlink(RichHyperlinkWrite& aLink) const
{
    // Works out the link for content that leaves the program by the clipboard. It can't use
    // GetHyperlinkTargetExtraFromString, whose targets are pages and bookmarks of a build.
    const bool own = aLink.item.kind == RichItemKind::Custom && aLink.item.styleNo != kFootnoteStyleNo;
    const QString target = own ? TMlrRVItemBase::TargetAsString(aLink.item.tag)
                               : aLink.item.tag.isEmpty() ? aLink.item.linkTarget : aLink.item.tag;
    const QString word = MlrMetaCodec::DecodeDelimited(target, QLatin1Char(','), true).value(0).toLower();
    // A link of another program's (a foreign RTF's bare address) goes as it came.
    if (word != kTopicWord && word != kNavigationWord && word != kUrlWord && word != kFileWord)
        return;
    const TMlrHyperlinkInfo info = GetHyperlinkInfoFromString(target);
    // Cleared first, so that the cases which set nothing leave plain words behind.
    aLink.target.clear();
    aLink.extras.clear();
    switch (info.Kind) {
    case mlkInternetMail:
        aLink.target = info.Param1;
        // With the subject "Hello World" the address ends in "?subject=Hello%20World". The window
        // setting applies to addresses that aren't mail.
        if (mlr::IsMailtoUrl(info.Param1) && !info.Param2.isEmpty())
            aLink.target += QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(info.Param2));
        else if (!mlr::IsMailtoUrl(info.Param1) && info.Param2 == QLatin1String("blank"))
            aLink.extras = QStringLiteral("target=\"_blank\"");
        return;
    case mlkFile: {
        QString path = info.Param1;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (info.Param2 == QLatin1String("relative")) {
            aLink.target = path;
            return;
        }
        while (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        aLink.target = QStringLiteral("file:///") + path;
        return;
    }
    case mlkTopic:
    case mlkNavigation:
        // A topic has no address outside the program: the words stay, without a link.
        return;
    }
}

void TMlrEditorHelper::DoOnWriteHyperlink(RichHyperlinkWrite& aLink) const
{
    // Outside a build the stored link is left as the writer offers it.
    if (!RunningExportContext())
        return;
    const bool own = aLink.item.kind == RichItemKind::Custom && aLink.item.styleNo != kFootnoteStyleNo;
    // A run's tag holds the hyperlink target; a run without one may carry it as its own link.
    const QString target = own ? TMlrRVItemBase::TargetAsString(aLink.item.tag)
                               : aLink.item.tag.isEmpty() ? aLink.item.linkTarget : aLink.item.tag;
    if (target.isEmpty())
        return;
    // The writer offers the stored tag as the target: a topic link that resolves to nothing
    // (left out of the build, deleted since) keeps its words without an address that leads
    // nowhere.
    const QString word = target.section(QLatin1Char(','), 0, 0).trimmed();
    // Compares the first field without regard to case. Clearing is needed because
    // GetHyperlinkTargetExtraFromString leaves both values alone when a topic can't be resolved;
    // internet and file links set their target themselves.
    if (word.compare(kTopicWord, Qt::CaseInsensitive) == 0 || word.compare(kNavigationWord, Qt::CaseInsensitive) == 0) {
        aLink.target.clear();
        aLink.extras.clear();
    }
    GetHyperlinkTargetExtraFromString(target, aLink.target, aLink.extras);
    // Percent sequences only: "+" stays a plus sign ("C++.html", "mailto:a+b@example.org").
    aLink.target = mlr::PercentDecodeFull(aLink.target);
}

void TMlrEditorHelper::DoOnStyleConversion(TextStyle& aStyle, int aUserData) const
{
    // The number comes from whoever starts the conversion and has to match there: 999 sets the
    // text colour, 1000 the highlight. Any other value leaves the style unchanged.
    if (aUserData == 999)
        aStyle.textColor = CurrentTextColor;
    else if (aUserData == 1000)
        aStyle.backColor = CurrentHighlightColor;
}

void TMlrEditorHelper::DoOnParaStyleConversion(ParaStyle& aStyle, int aUserData) const
{
    // The same arrangement for paragraphs: 1001 sets the background, other values change nothing.
    if (aUserData == 1001)
        aStyle.backColor = CurrentParaColor;
}

// ---------------------------------------------------------------------------------------

std::vector<TMlrEditorHelper::MapArea> TMlrEditorHelper::ImageMapAreas(const QString& aText) const
{
    // Fields are a shape letter, the coordinates, a title and a link; a polygon has its point
    // count after the letter. "R|0|0|50|20|Home|link" has coordinates in fields 1 to 4, the title
    // in 5 and the link in 6, and the next area would begin at 7.
    const QStringList f = MlrMetaCodec::DecodeDelimited(aText, QLatin1Char('|'), true);
    std::vector<MapArea> areas;
    qsizetype i = 0;
    while (i < f.size()) {
        const QString letter = f[i];
        qsizetype coordCount = 0, first = i + 1;
        MapArea area;
        if (letter == QLatin1String("R")) {
            area.shape = QStringLiteral("rect");
            coordCount = 4;
        } else if (letter == QLatin1String("C")) {
            area.shape = QStringLiteral("circle");
            coordCount = 3;
        } else if (letter == QLatin1String("P")) {
            area.shape = QStringLiteral("poly");
            bool ok = false;
            const int points = i + 1 < f.size() ? f[i + 1].toInt(&ok) : 0;
            // Two numbers for each point, so a count of 3 takes 6 fields. The count is widened
            // before it is doubled, so a huge one doesn't overflow an int but fails the length
            // test below. A count that is no positive number gives an area without coordinates.
            coordCount = ok && points > 0 ? 2 * static_cast<qsizetype>(points) : 0;
            first = i + 2;
        } else {
            // An unknown letter ends the reading, since the length of such an area can't be known;
            // the areas found so far are kept.
            break;
        }
        const qsizetype end = first + coordCount + 2; // the title and the target follow
        // An area that is cut short is left out, and reading goes on one field further: in "R|1|2"
        // the next field is "1", which is no shape, and the loop ends.
        if (end > f.size()) {
            ++i;
            continue;
        }
        area.coords = f.mid(first, coordCount);
        area.title = f[first + coordCount];
        // Resolved for the running build, so the target may stay empty, for instance for a topic
        // left out of it. The area is kept all the same.
        GetHyperlinkTargetExtraFromString(f[first + coordCount + 1], area.target, area.extras);
        areas.push_back(std::move(area));
        i = end;
    }
    return areas;
}

QString TMlrEditorHelper::ConvertImageMapTextToHtml(const QString& aText, bool isXhtml) const
{
    QString html;
    for (const MapArea& a : ImageMapAreas(aText)) {
        html += QStringLiteral("<area shape=\"%1\" coords=\"%2\"").arg(a.shape, mlr::HTMLEscape(a.coords.join(QLatin1Char(','))));
        // Passing all values in one arg call fills the marks in a single pass, so a "%2" inside a
        // title isn't taken for a mark. The extras are finished attributes, such as a target
        // window, and go in without escaping.
        html += QStringLiteral(" alt=\"%1\" title=\"%1\" href=\"%2\" %3").arg(mlr::HTMLEscape(a.title), mlr::HTMLEncode(a.target), a.extras);
        html += isXhtml ? QStringLiteral("/>") : QStringLiteral(">");
    }
    return html;
}

QString TMlrEditorHelper::ConvertImageMapTextToSvg(const QString& aText) const
{
    // Each area a link around its shape, filled but unseen: an unfilled shape takes no tap.
    QString svg;
    for (const MapArea& a : ImageMapAreas(aText)) {
        // A missing or unreadable coordinate counts as 0, so whatever the text holds, plain
        // numbers reach the SVG.
        const auto n = [&a](qsizetype k) { return a.coords.value(k).trimmed().toInt(); };
        QString shape;
        if (a.shape == QLatin1String("rect")) {
            // Turns two corners into origin and size, in whatever order they were drawn:
            // 50,20,10,5 gives x 10, y 5, width 40 and height 15.
            shape = QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"")
                        .arg(std::min(n(0), n(2)))
                        .arg(std::min(n(1), n(3)))
                        .arg(std::abs(n(2) - n(0)))
                        .arg(std::abs(n(3) - n(1)));
        } else if (a.shape == QLatin1String("circle")) {
            shape = QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\"").arg(n(0)).arg(n(1)).arg(n(2));
        } else {
            QStringList points;
            for (qsizetype k = 0; k + 1 < a.coords.size(); k += 2)
                points << QStringLiteral("%1,%2").arg(n(k)).arg(n(k + 1));
            shape = QStringLiteral("<polygon points=\"%1\"").arg(points.join(QLatin1Char(' ')));
        }
        shape += QStringLiteral(" fill=\"#fff\" fill-opacity=\"0\"/>");
        const QString title = a.title.isEmpty() ? QString() : QStringLiteral("<title>%1</title>").arg(mlr::HTMLEscape(a.title));
        // An area without a target is grouped instead of linked, so its title still shows but it
        // leads nowhere.
        if (a.target.isEmpty())
            svg += QStringLiteral("<g>") + title + shape + QStringLiteral("</g>");
        else
            svg += QStringLiteral("<a xlink:href=\"%1\">").arg(mlr::HTMLEncode(a.target)) + title + shape + QStringLiteral("</a>");
    }
    return svg;
}

QString TMlrEditorHelper::ImageMapHtml(const RichItem& anItem, bool isXhtml)
{
    const QString id = TMlrRVItemBase::TagAsString(anItem.tag);
    const QString mapText = MlrLibraryItemsMeta ? MlrLibraryItemsMeta->GetItemMetaStringValue(id, QStringLiteral("imagemap"), QString()) : QString();
    // A picture item made up for this call, so the map's image takes the same way into the lib
    // folder as an ordinary picture.
    RichItem picture;
    picture.kind = RichItemKind::Picture;
    picture.styleNo = kPictureStyleNo;
    picture.name = id;
    RichHtmlPicture export_{picture, QString(), std::nullopt, QString(), true};
    DoOnHTMLSaveImage(export_);
    TMlrGeneratorGraphic graphic;
    graphic.SetAssociatedLibItemId(id);
    QString location = export_.location;
    // Still set when DoOnHTMLSaveImage did nothing, as outside an HTML build. The picture is then
    // put inline as a data address, if it has any bytes.
    if (export_.doDefault) {
        const QByteArray bytes = graphic.Bytes();
        if (!bytes.isEmpty())
            location = QStringLiteral("data:image/%1;base64,").arg(graphic.Extension().isEmpty() ? QStringLiteral("png") : graphic.Extension()) +
                       QString::fromLatin1(bytes.toBase64());
    }
    // Without a picture there is nothing to click on, so the map is dropped as well.
    if (location.isEmpty())
        return QString();
    const QString width = QString::number(graphic.Width()), height = QString::number(graphic.Height());
    const IMlrExportContext* generator = HtmlGenerator();
    // A view box of zero width or height would keep the SVG from being drawn, so a picture of
    // unknown size takes the plain image map below.
    if (generator && generator->ImageMapsAsSvg() && graphic.Width() > 0 && graphic.Height() > 0) {
        // The areas are in the picture's pixels, the view box: shown smaller, both shrink.
        return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" class=\"image-map\"") +
               Attr("width", width) + Attr("height", height) + Attr("viewBox", QStringLiteral("0 0 %1 %2").arg(width, height)) +
               QStringLiteral("><image") + Attr("width", width) + Attr("height", height) + QStringLiteral(" xlink:href=\"") +
               mlr::HTMLEscape(mlr::URLEncode(location)) + QStringLiteral("\"/>") + ConvertImageMapTextToSvg(mapText) + QStringLiteral("</svg>");
    }
    QString html = QStringLiteral("<img") + Attr("src", mlr::URLEncode(location)) + Attr("width", width) + Attr("height", height) +
                   Attr("alt", QString());
    // The reference here and the name of the map on the next line must be the same text, so both
    // use the escaped item id.
    html += QStringLiteral(" usemap=\"#%1\"").arg(mlr::HTMLEscape(id)) + (isXhtml ? QStringLiteral("/>") : QStringLiteral(">"));
    html += QStringLiteral("<map name=\"%1\">%2</map>").arg(mlr::HTMLEscape(id), ConvertImageMapTextToHtml(mapText, isXhtml));
    return html;
}

// Gives the markup to embed a movie, chosen by its file extension. Empty outside an HTML build,
// when the file couldn't be provided, and for an extension that no branch handles.
QString TMlrEditorHelper::MovieHtml(const QString& anItemId)
{
    IMlrExportContext* generator = HtmlGenerator();
    if (!generator || anItemId.isEmpty() || !MlrLibraryItems)
        return QString();
    // As in DoOnHTMLSaveImage, this has to run before a name is picked, and the files seen are
    // counted once the movie is written.
    ResetRunWhenNew(*generator);
    QString address;
    switch (MlrLibraryItems->GetItemSource(anItemId)) {
    case lisUrl:
        address = MlrLibraryItems->GetItemUrlLink(anItemId);
        break;
    case lisExternalFile:
        address = CopyExternal(*generator, anItemId);
        break;
    default:
        address = SaveEmbedded(*generator, anItemId, false);
        break;
    }
    FRunFilesSeen = generator->Info().GeneratedFiles().size();
    if (address.isEmpty())
        return QString();
    // Movies without a recorded size are shown at 320 by 200.
    const int w = MlrLibraryItemsMeta ? MlrLibraryItemsMeta->GetItemMetaIntValue(anItemId, QStringLiteral("width"), 320) : 320;
    const int h = MlrLibraryItemsMeta ? MlrLibraryItemsMeta->GetItemMetaIntValue(anItemId, QStringLiteral("height"), 200) : 200;
    const QString W = QString::number(w), H = QString::number(h);
    // Encoded as an address first and escaped for the attribute second. The result goes into
    // attributes and into the link's visible text without further escaping.
    const QString A = mlr::HTMLEscape(mlr::URLEncode(address));
    const QString ext = QFileInfo(address).suffix().toLower();
    const QString link = QStringLiteral("<a href=\"%1\">%1</a>").arg(A);
    // Values go in as they are, so they must be constants or the escaped address.
    auto param = [](const char* name, const QString& value) {
        return QStringLiteral("<param name=\"%1\" value=\"%2\" />").arg(QLatin1String(name), value);
    };
    // The form shared by the simpler types. The fallback stands inside the object, where browsers
    // show it if they can't play the type.
    auto object = [&](const QString& type, const QString& params, const QString& fallback) {
        return QStringLiteral("<object data=\"%1\" type=\"%2\" width=\"%3\" height=\"%4\">").arg(A, type, W, H) + params + fallback +
               QStringLiteral("</object>");
    };
    if (ext == QLatin1String("avi"))
        return object(QStringLiteral("video/x-msvideo"), param("src", A) + param("autoStart", QStringLiteral("0")),
                      Tr("AVI movie player required: ") + link);
    if (ext == QLatin1String("mpg") || ext == QLatin1String("mpeg") || ext == QLatin1String("mp4"))
        return object(QStringLiteral("video/mpeg"),
                      param("src", A) + param("autoplay", QStringLiteral("false")) + param("autostart", QStringLiteral("0")),
                      Tr("MPEG movie player required: ") + link);
    if (ext == QLatin1String("ogg") || ext == QLatin1String("ogv"))
        return QStringLiteral("<object type=\"application/ogg\" data=\"%1\" width=\"%2\" height=\"%3\">").arg(A, W, H) +
               param("src", A) + Tr("OGG Vorbis movie player required: ") + link + QStringLiteral("</object>");
    if (ext == QLatin1String("wmv"))
        return QStringLiteral("<object type=\"video/x-ms-wmv\" data=\"%1\" width=\"%2\" height=\"%3\">").arg(A, W, H) +
               param("src", A) + param("autoStart", QStringLiteral("0")) + Tr("WMV movie player required: ") + link +
               QStringLiteral("</object>");
    if (ext == QLatin1String("mov")) {
        const QString fallback = Tr("MOV movie player required: ") + link;
        // The outer object, with its class id, serves Internet Explorer. The conditional comments
        // hide the inner one from it and leave it to the other browsers. The fallback appears in
        // both places, so each side has a link to show.
        return QStringLiteral("<object classid=\"clsid:02BF25D5-8C17-4B23-BC80-D3488ABDDC6B\" "
                              "codebase=\"https://www.apple.com/qtactivex/qtplugin.cab\" width=\"%1\" height=\"%2\">")
                   .arg(W, H) +
               param("src", A) + param("controller", QStringLiteral("true")) + param("autoplay", QStringLiteral("false")) +
               QStringLiteral("<!--[if !IE]>-->") +
               QStringLiteral("<object type=\"video/quicktime\" data=\"%1\" width=\"%2\" height=\"%3\">").arg(A, W, H) +
               param("controller", QStringLiteral("true")) + param("autoplay", QStringLiteral("false")) + fallback +
               QStringLiteral("</object><!--<![endif]-->") + QStringLiteral("<!--[if lt IE 7]>") + fallback +
               QStringLiteral("<![endif]-->") + QStringLiteral("</object>");
    }
    if (ext == QLatin1String("rm") || ext == QLatin1String("ram"))
        return QStringLiteral("<object id=\"raocx\" classid=\"clsid:CFCDAA03-8BE4-11cf-B84B-0020AFBBCCFA\" height=\"%1\" width=\"%2\">")
                   .arg(H, W) +
               param("controls", QStringLiteral("ImageWindow")) + param("autostart", QStringLiteral("false")) + param("src", A) +
               QStringLiteral("<embed height=\"%1\" width=\"%2\" controls=\"ImageWindow\" src=\"%3\" "
                              "type=\"audio/x-pn-realaudio-plugin\" autostart=\"false\" />")
                   .arg(H, W, A) +
               QStringLiteral("</object>");
    if (ext == QLatin1String("swf"))
        return QStringLiteral("<object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" "
                              "codebase=\"https://download.macromedia.com/pub/shockwave/cabs/flash/swflash.cab#version=6,0,0,0\" "
                              "width=\"%1\" height=\"%2\">")
                   .arg(W, H) +
               param("movie", A) + param("quality", QStringLiteral("high")) + param("loop", QStringLiteral("true")) +
               QStringLiteral("<embed src=\"%1\" quality=\"high\" width=\"%2\" height=\"%3\" loop=\"0\" "
                              "type=\"application/x-shockwave-flash\" pluginspage=\"https://www.adobe.com/go/getflashplayer\" />")
                   .arg(A, W, H) +
               QStringLiteral("</object>");
    return QString();
}
