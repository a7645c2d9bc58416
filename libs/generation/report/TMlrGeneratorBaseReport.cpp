/*
 * Turns the project's topics and a template into one paginated report. DoBeforeCompile reads the
 * template, registers its styles and fixes the topic lists and chapter numbers; DoCompile then
 * assembles cover, contents and topics in FRVEditor, and DoAfterCompile moves the result with its
 * headers and footers into FRVReport and calls DoFinishReport. FAssembled carries success from one
 * step to the next, so a step that failed or was stopped keeps the later ones from writing. Topics
 * and their contents lines meet through checkpoints named "_topic_" plus the help id, which get
 * their pages from Paginate and are read back by UpdatePageNumbers.
 */
#include "libs/generation/report/TMlrGeneratorBaseReport.h"

#include "libs/common/MlrInterrupt.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/content/TMlrTopics.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/common/DebugTitle.h"
#include "libs/common/MlrException.h"
#include "libs/data/TmodDataConnection.h"
#include "libs/editor/MlrRVItems.h"
#include "libs/editor/MlrRVUtils.h"
#include "libs/editor/TMlrEditor.h"
#include "libs/platform/console/Terminal.h"
#include "libs/platform/container/MlrContainer.h"
#include "libs/platform/richtext/RichEditing.h"
#include "libs/platform/richtext/RichGraphic.h"
#include "libs/platform/richtext/RichPager.h"
#include "libs/platform/richtext/RichStream.h"
#include "libs/platform/richtext/RichPrintForms.h"
#include "libs/platform/script/Script.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <cmath>
#include <map>
#include <set>

using namespace mlr::richtext;

namespace {

// The context is the class name even for the free functions here, so their texts are looked up in
// the same group of translations. Without a match Qt hands back the source text.
QString Tr(const char* text) { return QCoreApplication::translate("TMlrGeneratorBaseReport", text); }

QString Title(const char* aMethod, std::initializer_list<mlr::TitleArg> args = {})
{
    return mlr::DebugTitle(QStringLiteral("TMlrGeneratorBaseReport.") + QLatin1String(aMethod), args);
}

// What the program's own items print, decided once for every output of a report: an image
// map prints its picture (the library item's, as a picture of the document), a library
// placeholder box (HTML code, a movie, ...) prints nothing. The pager and the DOCX and RTF
// writers then all meet the same pictures and text.
void SettleOwnItemsForPrint(MlrRichDocument& aDocument)
{
    // What stands in an item's place keeps the paragraph it starts and its checkpoint.
    const auto inPlaceOf = [](const RichItem& anItem, RichItemKind aKind, int aStyleNo) {
        RichItem next;
        next.kind = aKind;
        next.styleNo = aStyleNo;
        next.newParagraph = anItem.newParagraph;
        next.paraStyleNo = anItem.paraStyleNo;
        next.pageBreakBefore = anItem.pageBreakBefore;
        next.clearFloats = anItem.clearFloats;
        next.list = anItem.list;
        next.checkpoint = anItem.checkpoint;
        return next;
    };
    aDocument.IterateItems([&](RichItems& items, int index) {
        if (items.Kind(index) != RichItemKind::Custom)
            return true;
        // Taken before the switch because SetItem and DeleteItem below change the entry at this
        // index, while the replacement is still built from the old values.
        const RichItem item = items.Item(index);
        switch (item.styleNo) {
        case kMlrStyleImageMap: {
            RichItem picture = inPlaceOf(item, RichItemKind::Picture, kPictureStyleNo);
            // The picture gets its name from the image map's tag, and has no bytes of its own at
            // this point.
            picture.name = TMlrRVItemBase::TagAsString(item.tag);
            items.SetItem(index, picture);
            break;
        }
        case kMlrStyleLibHtmlCode:
        case kMlrStyleLibMovie:
        case kMlrStyleLibDocument:
        case kMlrStyleLibSnippet:
            // Deleting an item that starts a paragraph or holds a checkpoint would lose the
            // paragraph's settings or the target that page numbers are looked up by, so an
            // invisible marker takes over both. An item in the middle of a paragraph has neither
            // and can go.
            if (item.newParagraph || item.checkpoint)
                items.SetItem(index, inPlaceOf(item, RichItemKind::Custom, kMlrStyleInvisible));
            else
                items.DeleteItem(index);
            break;
        default:
            break;
        }
        return true;
    });
}

} // namespace

TMlrTemplateVariableInfo TMlrGeneratorBaseReport::Variable(const char* anId, const char* aKind, const QString& aDefault,
                                                           const QString& aName, const QString& aDescription)
{
    TMlrTemplateVariableInfo v;
    v.id = QLatin1String(anId);
    v.kind = QLatin1String(aKind);
    v.default_ = aDefault;
    v.name = aName;
    v.description = aDescription;
    return v;
}

namespace {

// The paragraph fields keep their defaults; a caller whose marker has to start a paragraph fills
// them in afterwards, as AddTopics does for a topic without header text.
RichItem Marker(int aStyleNo, const QString& aText = QString())
{
    RichItem item;
    item.kind = RichItemKind::Custom;
    item.styleNo = aStyleNo;
    item.text = aText;
    return item;
}

} // namespace

TMlrGeneratorBaseReport::TMlrGeneratorBaseReport()
{
    // May come back null. NumberPrefix then gives no numbers, and the report is still built.
    FSvcUtils = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>();
    // Without the editor service no documents are made. The constructor doesn't fail over it;
    // DoBeforeCompile reports the error and refuses to run.
    if (MlrEditor) {
        FRVEditor = MlrEditor->CreateTemporaryDocument();
        FRVReport = MlrEditor->CreateTemporaryReportHelper();
        // The list holds the addresses of the members, so the loop fills the six fields themselves
        // and not copies of them.
        for (MlrRichDocument** e : {&FRVHeaderDefault, &FRVHeaderFirstPage, &FRVHeaderEvenPages, &FRVFooterDefault,
                                    &FRVFooterFirstPage, &FRVFooterEvenPages})
            *e = MlrEditor->CreateTemporaryDocument();
    }
    if (FRVReport) {
        FRVReport->transparentBackground = true;
        FRVReport->Document().setProperty(kReportViewProperty, true);
    }
}

TMlrGeneratorBaseReport::~TMlrGeneratorBaseReport()
{
    // The documents were made by the editor service and go back to it instead of being deleted
    // here, so the service has to outlive this object.
    if (!MlrEditor)
        return;
    for (MlrRichDocument* e : {FRVHeaderDefault, FRVHeaderFirstPage, FRVHeaderEvenPages, FRVFooterDefault, FRVFooterFirstPage,
                               FRVFooterEvenPages})
        MlrEditor->DestroyTemporaryDocument(e);
    MlrEditor->DestroyTemporaryReportHelper(FRVReport);
    MlrEditor->DestroyTemporaryDocument(FRVEditor);
}

bool TMlrGeneratorBaseReport::Stopping() const { return StopRequested(); }

// Only records the exception. The catch blocks that call it rethrow afterwards, so a failure still
// reaches the caller when debug logging is off.
void TMlrGeneratorBaseReport::DebugLog(const std::exception& e, const QString& aTitle) const
{
    if (DebugLogging())
        DebugLogging()->LogException(e, aTitle);
}

// The ids are the keys that HideToc, HideCoverPage and AddTableOfContents pass to
// GetCustomSettingValue, so an id has to change in both places. The default of 9 levels is also
// repeated in AddTableOfContents, for a setting that has no value.
void TMlrGeneratorBaseReport::AddReportVariables(TMlrTemplateVariableInfoArray& aVariableList)
{
    aVariableList.push_back(Variable("TocTitle", "string", Tr("Table of contents"), Tr("Table of contents title"),
                                     Tr("Specify the title to use for the table of contents.")));
    aVariableList.push_back(Variable("HideCoverPage", "bool", QStringLiteral("0"), Tr("Hide the cover page"),
                                     Tr("Hide the cover page for the generated documentation.")));
    aVariableList.push_back(Variable("HideToc", "bool", QStringLiteral("0"), Tr("Hide the table of contents"),
                                     Tr("Hide the table of contents for the generated documentation.")));
    aVariableList.push_back(Variable("TocMaxLevels", "int", QStringLiteral("9"), Tr("Number of levels in table of contents"),
                                     Tr("Maximum number of levels which will be displayed in the table of contents.")));
}

bool TMlrGeneratorBaseReport::Compile(const QString& aFileName, const QString& aTemplatePath)
{
    try {
        // Lives until the base class's Compile has returned or thrown, so the controls stay
        // detached for the whole run and no exit path can skip the end of it.
        const TMlrDataControlsDetached detached;
        return TMlrGeneratorBase::Compile(aFileName, aTemplatePath);
    } catch (const std::exception& e) {
        DebugLog(e, Title("Compile", {aFileName, aTemplatePath}));
        throw;
    }
}

// The total is a high-water mark: it grows with the current page and doesn't shrink. After
// counting up to 12, setting the page back to 1 leaves the total at 12, so pages can be revisited
// without losing the count.
void TMlrGeneratorBaseReport::SetCurrentPageNumber(int Value)
{
    if (Value == FCurrentPageNumber)
        return;
    FCurrentPageNumber = Value;
    if (Value > FTotalPageNumber)
        FTotalPageNumber = Value;
}

// A setting without a value counts as "show it". The cast is there because this const method needs
// GeneratorInfo(), and it only reads from it.
bool TMlrGeneratorBaseReport::HideToc() const
{
    const QVariant v = const_cast<TMlrGeneratorBaseReport*>(this)->GeneratorInfo().GetCustomSettingValue(QStringLiteral("HideToc"));
    return v.isValid() && v.toBool();
}

bool TMlrGeneratorBaseReport::HideCoverPage() const
{
    const QVariant v = const_cast<TMlrGeneratorBaseReport*>(this)->GeneratorInfo().GetCustomSettingValue(QStringLiteral("HideCoverPage"));
    return v.isValid() && v.toBool();
}

// Levels count from 1 and the template's list from 0, so level 1 is item 0. The result is a
// reference into FTemplateInfo, where UpdatePageInfoAndStyles has stored the style numbers that
// the assembly reads.
TMlrReportTemplateFontInfo& TMlrGeneratorBaseReport::GetFontInfoForLevel(int aLevel)
{
    return FTemplateInfo.FontForLevels().GetFontInfoForItem(aLevel - 1);
}

// The sign is dropped before the shift to a list index: 2 and -2 both give item 1.
TMlrReportTemplateFontInfo& TMlrGeneratorBaseReport::GetFontInfoForTocLevel(int aLevel)
{
    return FTemplateInfo.FontForTocLevels().GetFontInfoForItem(std::abs(aLevel) - 1);
}

// A template without an info file is accepted with a warning and keeps the default values. A file
// with values out of range makes this return false, which ends the build in DoBeforeCompile.
bool TMlrGeneratorBaseReport::LoadTemplateInfo()
{
    // The name is joined on directly, so TemplatePath() has to end with a separator.
    const QString info = TemplatePath() + QStringLiteral("template.info");
    if (!QFileInfo(info).isFile()) {
        Log(Tr("The template folder didn't contain any template info file. Using default values."), ltWarning);
        return true;
    }
    Log(Tr("Template info file found. Reading customized settings."), ltInfo);
    FTemplateInfo.LoadFromIniFile(info);
    // A value no page or font can have would fail deep in the document's making, with a
    // message that names neither the template nor the value.
    const QStringList wrong = FTemplateInfo.OutOfRange();
    // Every wrong value is logged before the failure is returned, so the template's author can
    // correct them in one go.
    for (const QString& w : wrong)
        Log(Tr("The template info file \"%1\": %2.").arg(QDir::toNativeSeparators(info), w), ltError);
    return wrong.isEmpty();
}

// Needs the template info loaded, and has to run before anything is assembled: it writes the
// numbers of the new styles back into the template info, and headings and contents lines take
// their styles from there.
void TMlrGeneratorBaseReport::UpdatePageInfoAndStyles()
{
    try {
        const TMlrReportTemplatePageInfo& page = FTemplateInfo.PageInfo();
        RichDocParams params;
        params.pageWidth = page.CalculatedWidth();
        params.pageHeight = page.CalculatedHeight();
        params.orientation = page.Landscape() ? PageOrientation::Landscape : PageOrientation::Portrait;
        params.leftMargin = page.MarginLeft();
        params.topMargin = page.MarginTop();
        params.rightMargin = page.MarginRight();
        params.bottomMargin = page.MarginBottom();
        // Where the pager puts the header: a distance past the top margin starts at it.
        params.headerY = page.CalculatedHeaderRectRounded().top();
        params.footerY = page.FooterFromBottom();
        if (MlrProjects) {
            params.title = MlrProjects->GetProjectTitle();
            params.author = MlrProjects->GetProjectAuthor();
        }
        SetParams(FRVEditor->Document(), params);
        RichStyle& style = FRVEditor->Style();
        // The current list sizes are passed on as the numbers the new styles are expected to get,
        // but the numbers kept are those that AddStandardText and AddStandardPara return.
        const auto add = [&](TMlrReportTemplateFontInfo& info, bool isJump, int aLevel) {
            TextStyle text;
            ParaStyle para;
            info.ApplyToTextAndParaStyle(&text, static_cast<int>(style.TextStyles().size()), &para,
                                         static_cast<int>(style.ParaStyles().size()), isJump, aLevel);
            // Keeps a heading from standing alone at the foot of a page. Contents lines don't get
            // this: AddTableOfContents uses only the text style from here and builds their
            // paragraph style itself.
            para.keepWithNext = true;
            info.TextStyleNo = style.AddStandardText(text);
            info.ParaStyleNo = style.AddStandardPara(para);
        };
        // Heading levels are passed as 1, 2, 3 and so on, because the counter is raised before it
        // is used.
        int i = 0;
        for (const auto& info : FTemplateInfo.FontForLevels().Items())
            add(*info, false, ++i);
        // Contents levels are passed as -101, -102, -103 and so on, which keeps them apart from
        // the positive heading levels.
        i = 0;
        for (const auto& info : FTemplateInfo.FontForTocLevels().Items())
            add(*info, true, -(101 + i++));
        // A font this machine lacks: the pages are drawn with another one, and the author
        // hears which, once for each font. A Word file keeps the name the template gives
        // (the reader's Word may have it).
        std::set<QString> told;
        for (const auto* list : {&FTemplateInfo.FontForLevels(), &FTemplateInfo.FontForTocLevels()})
            for (const auto& info : list->Items()) {
                const QString family = info->Font.trimmed();
                // The insert stands last, so only a named font that is missing gets into the set.
                // Its second value is false when the family was there already, which skips the
                // repeat when several levels share a font.
                if (family.isEmpty() || QFontDatabase::hasFamily(family) || !told.insert(family).second)
                    continue;
                // QFontInfo names the font that Qt really matched, whereas QFont would just repeat
                // the family asked for.
                const QString used = QFontInfo(QFont(family)).family();
                // The metric-compatible stand-ins the system is set up with draw every line
                // as the named font would: nothing to tell.
                static const std::map<QString, QString> kSameMetrics = {{QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
                                                                        {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
                                                                        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
                                                                        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")}};
                // The lookup ignores case, and the warning is dropped only when the font in use is
                // the listed partner: "Arial" drawn with Liberation Sans is passed over, "Arial"
                // drawn with another family is reported.
                const auto same = kSameMetrics.find(family.toLower());
                if (same != kSameMetrics.end() && same->second == used)
                    continue;
                Log(Tr("The font \"%1\" of the template isn't installed on this system: \"%2\" is used in its place.").arg(family, used),
                    ltWarning);
            }
    } catch (const std::exception& e) {
        DebugLog(e, Title("UpdatePageInfoAndStyles"));
        throw;
    }
}

// The order matters: the template is loaded first, since the page check and the styles read it,
// and the topic lists come last. False stops the build after a logged reason or a refusal by the
// base class, while an exception is logged and passed on.
bool TMlrGeneratorBaseReport::DoBeforeCompile()
{
    try {
        if (!TMlrGeneratorBase::DoBeforeCompile())
            return false;
        if (!FRVEditor || !FRVReport || !MlrTopicsEx) {
            Log(Tr("The rich-text editor services are not available."), ltError);
            return false;
        }
        if (!LoadTemplateInfo())
            return false;
        const TMlrReportTemplatePageInfo& page = FTemplateInfo.PageInfo();
        if (page.CalculatedDocWidthRounded() <= 0 || page.CalculatedDocHeightRounded() <= 0) {
            Log(Tr("The page settings of the template leave no room for text."), ltError);
            return false;
        }
        UpdatePageInfoAndStyles();
        FTopicsGenerated = MlrTopicsEx->GetTopicListGenerated(false, false);
        // The first argument narrows the list to topics shown in the table of contents. A topic
        // hidden there is still in FTopicsGenerated and is printed.
        FTopicsGeneratedInToc = MlrTopicsEx->GetTopicListGenerated(true, false);
        FTocIndex.clear();
        // Insert replaces an earlier entry, so walking backwards leaves the lowest position in
        // place if an id occurs twice.
        for (qsizetype i = FTopicsGeneratedInToc.size() - 1; i >= 0; --i)
            FTocIndex.insert(FTopicsGeneratedInToc[i].Id, static_cast<int>(i));
        // The numbers of all topics in one pass over the tree order (asking for each topic's
        // numbers walks the tree once per topic).
        FChapterNumbers.clear();
        // One running counter for each level, copied into the map for each topic. Levels 1, 2, 2,
        // 1, 2 give 1, then 1.1, 1.2, 2 and 2.1.
        TMlrIntegerArray counters;
        for (const TMlrTopicsInfo& topic : std::as_const(FTopicsGenerated)) {
            // At least 1, because the counter at level - 1 is raised below and a level of 0 would
            // index before the start of the array.
            const int level = std::max(1, MlrTopics->GetTopicLevel(topic.Id));
            // Going up a level cuts off the deeper counters, so they start again at 0 under the
            // next parent. Going down adds zeros: a step from level 1 straight to level 3 gives
            // 1.0.1.
            counters.resize(level);
            ++counters[level - 1];
            FChapterNumbers.insert(topic.Id, counters);
        }
        // Here it means that the preparation is complete. DoCompile tests it, clears it and sets
        // it again once the document is finished.
        FAssembled = true;
        return true;
    } catch (const std::exception& e) {
        FAssembled = false;
        DebugLog(e, Title("DoBeforeCompile"));
        throw;
    }
}

// The item is taken by value, so the checkpoint and paragraph flag set here don't reach the
// caller's copy. False for aNewParagraph continues the current paragraph.
void TMlrGeneratorBaseReport::Append(QTextCursor& aCursor, RichItem anItem, bool aNewParagraph)
{
    // The waiting checkpoint goes to whichever item is appended next, and only to that one.
    // Nothing may therefore be appended between AddTopicCheckpoint and the item that is to be the
    // topic's target.
    if (FPendingCheckpoint) {
        anItem.checkpoint = FPendingCheckpoint;
        FPendingCheckpoint.reset();
    }
    // The first paragraph of an empty document is there already.
    const bool open = aNewParagraph && aCursor.document()->characterCount() > 1;
    // Stays true for the first item of an empty document as well, although no paragraph is opened
    // for it, so that its paragraph settings still count.
    anItem.newParagraph = aNewParagraph;
    InsertItem(FRVEditor->Style(), aCursor, anItem, open);
}

QString TMlrGeneratorBaseReport::NumberPrefix(const TMlrReportTemplateFontInfo& anInfo, const QString& aTopicId)
{
    // An empty format means that the level isn't numbered. The result is then empty without the
    // trailing space, so callers can put it in front of a caption unconditionally.
    if (anInfo.NumberingFormat.isEmpty() || !FSvcUtils)
        return QString();
    // Counted over every generated topic, hidden from the table of contents or not, so a
    // line's number is the number of the heading it points to.
    const auto known = FChapterNumbers.constFind(aTopicId);
    const TMlrIntegerArray numbers =
        known != FChapterNumbers.cend() ? *known : MlrTopicsEx->GetTopicIndexHierarchyGenerated(aTopicId, false, false);
    return FSvcUtils->FormatListNumbers(anInfo.NumberingFormat, numbers) + QLatin1Char(' ');
}

// On entry aNeedBreak says whether something, such as the cover, stands before the table. On
// return it is true, so that the first topic heading starts a new page.
void TMlrGeneratorBaseReport::AddTableOfContents(QTextCursor& aCursor, bool& aNeedBreak)
{
    Log(Tr("Generating the table of contents") + QStringLiteral("..."), ltInfo);
    RichStyle& style = FRVEditor->Style();
    const TMlrReportTemplateFontInfo& title = GetFontInfoForLevel(1);
    const QString tocTitle = GeneratorInfo().GetCustomSettingValue(QStringLiteral("TocTitle")).toString();
    // Only a title that was never set is null and takes the default; one that was set to empty
    // text stays empty and gives a single empty line.
    const QStringList lines = (tocTitle.isNull() ? Tr("Table of contents") : tocTitle).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        RichItem item;
        item.styleNo = title.TextStyleNo;
        // Splitting at the line feed leaves the carriage return of a Windows line end behind:
        // "Contents\r\nPart A" would otherwise give a first line with a stray character.
        item.text = QString(lines[i]).remove(QLatin1Char('\r'));
        // Only the first line has the look of a level 1 heading and carries the page break. The
        // further lines use paragraph style 0, since a break on each would spread the title over
        // several pages.
        item.paraStyleNo = i == 0 ? title.ParaStyleNo : 0;
        item.clearFloats = i == 0;
        item.pageBreakBefore = i == 0 && aNeedBreak;
        Append(aCursor, item, true);
    }
    const QVariant maxLevels = GeneratorInfo().GetCustomSettingValue(QStringLiteral("TocMaxLevels"));
    const int tocMaxLevels = maxLevels.isValid() ? maxLevels.toInt() : 9;
    const int docWidth = FTemplateInfo.PageInfo().CalculatedDocWidthRounded();
    for (const TMlrTopicsInfo& topic : std::as_const(FTopicsGeneratedInToc)) {
        // AddTopics writes neither heading nor text for a link to a URL, so a contents line would
        // have nothing to lead to.
        if (topic.Kind == tkLinkUrl)
            continue;
        const int level = std::max(0, MlrTopics->GetTopicLevel(topic.Id));
        // The limit itself is included: with 2, topics of levels 1 and 2 get a line and those of
        // level 3 don't.
        if (level > tocMaxLevels)
            continue;
        TMlrReportTemplateFontInfo& info = GetFontInfoForTocLevel(level);
        ParaStyle para;
        para.backColor = info.BackgroundColor;
        const bool bordered = info.BorderLeft || info.BorderTop || info.BorderRight || info.BorderBottom;
        para.border.style = bordered ? BorderStyle::Single : BorderStyle::None;
        // A colour of 0 counts as not set and leaves the paragraph style's own default.
        if (info.BorderColor)
            para.border.color = info.BorderColor;
        para.border.width = info.BorderSize;
        para.border.left = info.BorderLeft;
        para.border.top = info.BorderTop;
        para.border.right = info.BorderRight;
        para.border.bottom = info.BorderBottom;
        para.border.offsetLeft = info.BorderOffsetLeft;
        para.border.offsetTop = info.BorderOffsetTop;
        para.border.offsetRight = info.BorderOffsetRight;
        para.border.offsetBottom = info.BorderOffsetBottom;
        para.spaceBefore = info.SpaceBefore;
        para.spaceAfter = info.SpaceAfter;
        // This indent is also taken off the tab position below. With a column of 600, an inset of
        // 10 and an indent of 40 the tab is set at 550, which is 590 from the column's left edge,
        // the same place as for a line without indent.
        para.leftIndent = info.IndentLeft;
        para.rightIndent = info.IndentRight;
        // Qt measures tab positions from the paragraph's indented left edge, not from the
        // text column's: the indent comes off so the number stays at the column's right.
        para.tabs = {TabStop{docWidth - TocTabInset() - info.IndentLeft, TabAlignment::Right, info.LeaderChar}};
        // Lines of a look share one paragraph style.
        const int paraNo = style.FindOrAddPara(para);

        RichItem line;
        line.styleNo = info.TextStyleNo;
        line.paraStyleNo = paraNo;
        line.text = NumberPrefix(info, topic.Id) + topic.Caption;
        // Marks the line as a link to its topic. UpdatePageNumbers gives the page number the same
        // form of tag once it is known.
        line.tag = QStringLiteral("topiclink,") + topic.Id;
        Append(aCursor, line, true);
        if (info.ShowPageNumber) {
            RichItem tab;
            tab.styleNo = info.TextStyleNo;
            tab.text = QStringLiteral("\t");
            Append(aCursor, tab, false);
            // The pages aren't known before pagination, so a placeholder holds the number's place
            // in the line. Its "P#" tag with the topic id is what UpdatePageNumbers searches for.
            TMlrRVTocNumberItem number(QStringLiteral("XXXXX"), info.TextStyleNo);
            number.SetTopicId(topic.Id);
            number.SetTopicHelpId(topic.HelpId);
            number.item.tag = QStringLiteral("P#") + topic.Id;
            Append(aCursor, number.item, false);
        }
    }
    aNeedBreak = true;
}

// Inserts nothing itself: it records the topic in FCheckpointList and leaves the checkpoint in
// FPendingCheckpoint for the next call of Append.
void TMlrGeneratorBaseReport::AddTopicCheckpoint(const QString& aTopicId)
{
    try {
        auto cp = std::make_unique<TMlrGeneratorBaseReportCheckPoint>();
        // UpdatePageNumbers and GetTopicTitlePageNb build the same name again to find the topic's
        // page, so the prefix has to stay the same in all three.
        cp->Name = QStringLiteral("_topic_") + MlrTopics->GetTopicHelpId(aTopicId);
        cp->IsTopicCheckPoint = true;
        cp->Level = MlrTopics->GetTopicLevel(aTopicId);
        // The parent's position in the table of contents, or -1 when the parent isn't listed there
        // or the topic has none.
        cp->ParentIndexInToc = FTocIndex.value(MlrTopics->GetTopicParent(aTopicId), -1);
        cp->VisibleInToc = MlrTopicsEx->GetTopicIsGenerated(aTopicId, true, true);
        cp->Title = NumberPrefix(GetFontInfoForTocLevel(cp->Level), aTopicId) + MlrTopics->GetTopicCaption(aTopicId);
        // Has to come before the push_back: the list's size is still the index this entry will
        // get, "0" for the first, and the name is read before cp is moved away.
        FPendingCheckpoint = RichCheckpoint{cp->Name, QString::number(FCheckpointList.size()), true};
        FCheckpointList.push_back(std::move(cp));
    } catch (const std::exception& e) {
        DebugLog(e, Title("AddTopicCheckpoint", {aTopicId}));
        throw;
    }
}

// A topic with text becomes an END marker, the heading with the checkpoint, a beginner marker, the
// content, another END marker and the separator. Other kinds get no heading or content. A stop
// request returns with the document half built, which is why DoCompile asks again afterwards.
void TMlrGeneratorBaseReport::AddTopics(QTextCursor& aCursor, bool& aNeedBreak)
{
    Log(Tr("Preparing topics") + QStringLiteral("..."), ltInfo);
    bool isFirst = true;
    for (const TMlrTopicsInfo& topic : std::as_const(FTopicsGenerated)) {
        if (Stopping())
            return;
        Log(Tr("Preparing") + QLatin1Char(' ') + mlr::console::VisibleLine(topic.Caption), ltVolatile);
        // Markers continue the paragraph they come after, so a paragraph never holds only
        // markers (it would take a line's height). In an empty document the END marker
        // starts the heading's paragraph instead, with the heading's paragraph flags.
        const bool startsDocument = aCursor.document()->characterCount() <= 1;
        RichItem end = Marker(kMlrStyleConditional, QStringLiteral("END"));
        if (!startsDocument)
            Append(aCursor, end, false);
        // Comes after the END marker above on purpose; the other way round, Append would hang the
        // topic's checkpoint on that marker instead of the heading.
        AddTopicCheckpoint(topic.Id);
        // Tells whether the topic's first item has to open a paragraph. In an empty document it
        // first puts in the END marker with that item's paragraph settings and returns false, so
        // the item continues the marker's paragraph.
        const auto topicStart = [&](RichItem& aFirst) {
            if (!startsDocument)
                return true;
            end.paraStyleNo = aFirst.paraStyleNo;
            end.pageBreakBefore = aFirst.pageBreakBefore;
            end.clearFloats = aFirst.clearFloats;
            end.newParagraph = true;
            // Calls InsertItem directly because Append would give the waiting checkpoint to this
            // marker, and the heading would be left without it.
            InsertItem(FRVEditor->Style(), aCursor, end, false);
            return false;
        };
        if (topic.Kind == tkNormal || topic.Kind == tkLinkFile) {
            const QString header = MlrTopics->GetTopicHeaderTextCalculated(topic.Id).trimmed();
            const int level = std::clamp(MlrTopics->GetTopicLevel(topic.Id), 0, 9);
            const TMlrReportTemplateFontInfo& info = GetFontInfoForLevel(level);
            RichItem heading;
            // A topic without header text still gets an invisible marker in the heading's place,
            // so that its paragraph, page break and checkpoint exist.
            if (!header.isEmpty()) {
                heading.styleNo = info.TextStyleNo;
                heading.text = NumberPrefix(info, topic.Id) + header;
            } else
                heading = Marker(kMlrStyleInvisible);
            heading.paraStyleNo = info.ParaStyleNo;
            // A break owed after the cover or contents always applies. The template's own break is
            // left out for the first heading, since nothing stands before it then and the report
            // would open with an empty page.
            heading.pageBreakBefore = aNeedBreak || (info.PageBreakBefore && !isFirst);
            heading.clearFloats = true;
            // Cleared only here, so a topic without a heading leaves the break to the next heading
            // that comes.
            aNeedBreak = false;
            isFirst = false;
            Append(aCursor, heading, topicStart(heading));
            Append(aCursor, Marker(kMlrStyleInvisibleTopicBeginner, topic.Id), false);
            aCursor.movePosition(QTextCursor::End);
            // Only an included file goes in at the caret; placing the caret lays out the
            // document up to it, once per topic.
            if (topic.Kind == tkLinkFile)
                MlrEditor->MoveCarretToEnd(FRVEditor);
            InsertCountingUnreadable([&] { MlrEditor->InsertTopicContent(FRVEditor, topic.Id); });
            // The content went in through the editor and not through this cursor, so the cursor is
            // moved to the new end before the closing markers are added.
            aCursor.movePosition(QTextCursor::End);
            Append(aCursor, Marker(kMlrStyleConditional, QStringLiteral("END")), false);
        }
        RichItem separator = Marker(kMlrStyleInvisibleTopicSeparator, topic.Id);
        // Without a heading the separator is the first item after AddTopicCheckpoint and takes the
        // checkpoint. The result of topicStart isn't needed, because the separator continues the
        // current paragraph in both cases.
        if (topic.Kind != tkNormal && topic.Kind != tkLinkFile)
            topicStart(separator);
        Append(aCursor, separator, false);
    }
}

// An empty stream means that the template has no such part and is passed over silently. A part
// that can't be read costs a warning and not the build; other exceptions go through to the caller.
void TMlrGeneratorBaseReport::InsertTemplatePart(QTextCursor& aCursor, RichStyle& aStyle, const QByteArray& aStream, const QString& aFile)
{
    if (aStream.isEmpty())
        return;
    // Not through the editor: it would take the part's pictures into the project's library,
    // adding items to the project on every build, and leave the part documents, which are
    // drawn and written without the library, with names in place of the pictures' bytes.
    try {
        mlr::richtext::InsertStream(aStream, aCursor, aStyle);
    } catch (const RichStreamError& e) {
        Log(Tr("The template part \"%1\" can't be read: %2").arg(aFile, e.Detail()), ltWarning);
    }
}

bool TMlrGeneratorBaseReport::DoCompile()
{
    try {
        if (!TMlrGeneratorBase::DoCompile() || !FAssembled) {
            FAssembled = false;
            return false;
        }
        // Cleared until the very end, so that a stop or an exception on the way leaves it false
        // and DoAfterCompile finishes no report.
        FAssembled = false;
        bool needBreak = false;
        {
            // The cursor lives only in this block. The guard is declared after it and so runs
            // first, closing the edit while the cursor still exists, even when an exception leaves
            // the block.
            QTextCursor cursor(&FRVEditor->Document());
            cursor.movePosition(QTextCursor::End);
            // One edit for the whole assembly: the document is laid out once at its end.
            cursor.beginEditBlock();
            const auto close = qScopeGuard([&cursor] { cursor.endEditBlock(); });
            if (!HideCoverPage()) {
                InsertTemplatePart(cursor, FRVEditor->Style(), FTemplateInfo.Cover().CoverRVF(), QStringLiteral("cover.mlc"));
                cursor.movePosition(QTextCursor::End);
                needBreak = true;
            }
            if (!HideToc())
                AddTableOfContents(cursor, needBreak);
            AddTopics(cursor, needBreak);
        }
        // A stopped run writes nothing from what it assembled so far.
        if (Stopping())
            return false;
        // Runs and paragraphs that came without a style of their own take the default, so
        // every writer reads the look the pages show.
        NormalizeFormats(FRVEditor->Style(), FRVEditor->Document());
        // Conditions are settled before pictures are resized and library items fetched, so that
        // the later steps work on what this build keeps.
        MlrEditor->ProcessConditionalsForCurrentBuild(FRVEditor);
        // Has to come before ResizeFitPictures, which only looks at pictures: an image map turned
        // into a picture here is then fitted to the page like the rest.
        SettleOwnItemsForPrint(*FRVEditor);
        Log(Tr("Resizing pictures"), ltInfo);
        ResizeFitPictures();
        Log(Tr("Replacing library items"), ltInfo);
        // A library item that can't be replaced is no reason to fail; the report goes on with a
        // warning.
        if (!MlrEditor->ReplaceLibraryItems(FRVEditor))
            Log(Tr("Some library items couldn't be replaced. Make sure associated files are available and handled by Manulore."),
                ltWarning);
        // The files and snippets put in place of their items bring own items of their own.
        SettleOwnItemsForPrint(*FRVEditor);
        FAssembled = true;
        return true;
    } catch (const std::exception& e) {
        DebugLog(e, Title("DoCompile"));
        throw;
    }
}

// Shrinks pictures that reach past the right edge of the text column and keeps their proportions.
// Room is counted from the picture's own left edge, so indents and text in front of it reduce it.
// Pictures that fit aren't enlarged.
void TMlrGeneratorBaseReport::ResizeFitPictures()
{
    try {
        QTextDocument& doc = FRVEditor->Document();
        const int docWidth = FTemplateInfo.PageInfo().CalculatedDocWidthRounded();
        // The positions asked for below are only right for the report when the document is laid
        // out at the width of its text column.
        doc.setTextWidth(docWidth);
        QAbstractTextDocumentLayout* layout = doc.documentLayout();
        QTextCursor block(&doc);
        block.beginEditBlock();
        const auto close = qScopeGuard([&block] { block.endEditBlock(); });
        FRVEditor->IterateItems([&](RichItems& items, int index) {
            if (Stopping())
                return false;
            RichItem item = items.Item(index);
            if (item.kind != RichItemKind::Picture)
                return true;
            const int position = items.Range(index).first;
            double left = 0;
            const QTextBlock b = doc.findBlock(position);
            if (b.isValid() && b.layout()) {
                const QTextLine line = b.layout()->lineForTextPosition(position - b.position());
                // The paragraph's left edge plus the picture's place within its line. Without a
                // valid line only the paragraph's edge counts.
                left = layout->blockBoundingRect(b).left() + (line.isValid() ? line.cursorToX(position - b.position()) : 0);
            }
            const QSizeF shown = PictureContentSize(item.picture, GraphicOf(doc, item).get());
            // A size set on the item wins over the graphic's own. Each side is chosen separately,
            // so an item with only a width gets its height from the content size.
            const double width = item.picture.width > 0 ? item.picture.width : shown.width();
            const double height = item.picture.height > 0 ? item.picture.height : shown.height();
            const double available = docWidth - left;
            // Nothing is left beside it: a width of 0 or less would make the picture vanish.
            if (available <= 0 || available >= width || width <= 0)
                return true;
            // In a column of 600, a picture of 800 by 400 that starts at 100 has 500 left: its
            // height becomes 500 / 800 * 400 = 250 and its width 500.
            item.picture.height = static_cast<int>(std::lround(available / width * height));
            // The cast cuts off the fraction, so the picture can't come out wider than the room;
            // rounding 499.6 up to 500 would push it over the edge again.
            item.picture.width = static_cast<int>(available);
            items.SetItem(index, item);
            return true;
        });
    } catch (const std::exception& e) {
        DebugLog(e, Title("ResizeFitPictures"));
        throw;
    }
}

// Runs after a failed or stopped assembly as well: the topic lists and the report view are emptied
// in any case, but only a finished assembly is passed on. The result is that of DoFinishReport, or
// false when it wasn't reached.
bool TMlrGeneratorBaseReport::DoAfterCompile()
{
    bool result = false;
    try {
        FTopicsGenerated.clear();
        FTopicsGeneratedInToc.clear();
        if (FRVReport)
            FRVReport->Clear();
        if (FAssembled) {
            // The part documents keep their pictures' bytes: the report view draws them
            // without the picture library.
            const auto part = [&](MlrRichDocument* anEditor, const QByteArray& aStream, RichPagePart aPart, RichPartKind aKind) {
                // Emptied first, so that a part left from an earlier run isn't added to.
                MlrEditor->Clear(anEditor);
                {
                    QTextCursor cursor(&anEditor->Document());
                    InsertTemplatePart(cursor, anEditor->Style(), aStream,
                                       QStringLiteral("%1-%2.mlc")
                                           .arg(aPart == RichPagePart::Header ? "header" : "footer",
                                                aKind == RichPartKind::First ? "first" : aKind == RichPartKind::Even ? "even" : "default"));
                }
                MlrEditor->ReplaceLibraryItems(anEditor);
                SettleOwnItemsForPrint(*anEditor);
                FRVReport->Part(aPart, aKind).InsertStream(anEditor->SaveToStream(RichStreamOptions{true}));
            };
            const TMlrReportTemplateHeadersFootersInfo& headers = FTemplateInfo.HeadersInfo();
            const TMlrReportTemplateHeadersFootersInfo& footers = FTemplateInfo.FootersInfo();
            // The default header and footer are always handed over, the others only when the
            // template sets them apart. HeaderKindOf falls back to the default header for a kind
            // that the report view doesn't have.
            part(FRVHeaderDefault, headers.DefaultRVF(), RichPagePart::Header, RichPartKind::Default);
            part(FRVFooterDefault, footers.DefaultRVF(), RichPagePart::Footer, RichPartKind::Default);
            if (!headers.FirstPageSameAsDefault())
                part(FRVHeaderFirstPage, headers.FirstPageRVF(), RichPagePart::Header, RichPartKind::First);
            if (!footers.FirstPageSameAsDefault())
                part(FRVFooterFirstPage, footers.FirstPageRVF(), RichPagePart::Footer, RichPartKind::First);
            if (!headers.EvenPagesSameAsDefault())
                part(FRVHeaderEvenPages, headers.EvenPagesRVF(), RichPagePart::Header, RichPartKind::Even);
            if (!footers.EvenPagesSameAsDefault())
                part(FRVFooterEvenPages, footers.EvenPagesRVF(), RichPagePart::Footer, RichPartKind::Even);

            // Read while the editor still holds the document, since it is cleared below, and given
            // to the report view after the stream is in.
            RichDocParams params = ParamsOf(FRVEditor->Document());
            params.titlePage = !headers.FirstPageSameAsDefault();
            params.facingPages = !headers.EvenPagesSameAsDefault();
            // Has to come before the save, because the stream takes along the styles as they are
            // at that moment.
            MlrEditor->UpdateStylesFromTemplate(FRVEditor);
            // Pictures that came with their bytes and no library item (the cover's, a pasted
            // one) keep them: the report view has no library to ask.
            const QByteArray stream = FRVEditor->SaveToStream(RichStreamOptions{true});
            // The document is held by the report view alone from here on.
            MlrEditor->Clear(FRVEditor);
            FRVReport->InsertStream(stream);
            FRVReport->SetParams(params);
            result = DoFinishReport();
        }
    } catch (const std::exception& e) {
        DebugLog(e, Title("DoAfterCompile"));
        // The base class's step runs on the failure path too, before the exception goes on, and on
        // the normal path it is called below instead.
        TMlrGeneratorBase::DoAfterCompile();
        throw;
    }
    TMlrGeneratorBase::DoAfterCompile();
    return result;
}

// Splits the report into pages for one device. The page number serves as an index from 0 while a
// page is formatted and is raised after it, so a report of three pages passes through 0, 1 and 2
// and ends at 3, the number of pages.
void TMlrGeneratorBaseReport::Paginate(QPaintDevice* aDevice, const QString& aLine)
{
    const TMlrReportTemplatePageInfo& page = FTemplateInfo.PageInfo();
    StopIfAsked();
    // Comes before the loop because BodyHeight subtracts what is measured here; without it the
    // text would run on under a tall header.
    MeasureHeaders(aDevice);
    FRVReport->Init(aDevice, page.CalculatedDocWidthRounded());
    SetCurrentPageNumber(0);
    while (!Stopping() && FRVReport->FormatNextPage(BodyHeight(CurrentPageNumber()))) {
        Log(aLine + QStringLiteral(" #") + QString::number(CurrentPageNumber()), ltVolatile);
        SetCurrentPageNumber(CurrentPageNumber() + 1);
    }
    // What comes after pagination (page numbers, links, pages) would run on half a report.
    StopIfAsked();
}

RichPartKind TMlrGeneratorBaseReport::HeaderKindOf(int aPageIndex) const
{
    // The index counts from 0: 0 is page 1 and takes the first-page header, 1 is page 2 and takes
    // the even one, 2 is page 3 and takes the default.
    const RichPartKind kind = aPageIndex == 0 ? RichPartKind::First : aPageIndex % 2 == 1 ? RichPartKind::Even : RichPartKind::Default;
    return FRVReport && FRVReport->HasPart(RichPagePart::Header, kind) ? kind : RichPartKind::Default;
}

// Finds out how far each header reaches below the top of the text area, and so how far the text
// has to move down. With the header starting at 40 and 90 high, its bottom is at 130; if the text
// area starts at 100, the push is 30. A header that ends above the text area gives 0.
void TMlrGeneratorBaseReport::MeasureHeaders(QPaintDevice* aDevice)
{
    // Kinds without a part of their own keep this 0, and nothing measured for another device is
    // left over.
    FBodyPush = {};
    const TMlrReportTemplatePageInfo& page = FTemplateInfo.PageInfo();
    const QRect room = page.CalculatedHeaderRectRounded();
    for (RichPartKind kind : {RichPartKind::Default, RichPartKind::First, RichPartKind::Even}) {
        if (!FRVReport || !FRVReport->HasPart(RichPagePart::Header, kind))
            continue;
        ReportHelper& view = FRVReport->Part(RichPagePart::Header, kind);
        view.Init(aDevice, page.CalculatedDocWidthRounded());
        // Runs to the end of the part, so that the size read below is that of the whole header.
        while (view.FormatNextPage(0)) {
        }
        const double bottom = room.top() + view.Document().documentLayout()->documentSize().height();
        const int push = static_cast<int>(std::ceil(bottom)) - page.CalculatedDocTopRounded();
        // The body keeps at least a line's room, as little as a header may leave it.
        FBodyPush[static_cast<size_t>(kind)] = std::clamp(push, 0, std::max(0, page.CalculatedDocHeightRounded() - 20));
    }
}

// BodyTop and BodyHeight use the same push, so the lower edge of the text stays put: an area from
// 100 with a height of 700 and a push of 30 becomes one from 130 with a height of 670, and both
// end at 800.
int TMlrGeneratorBaseReport::BodyTop(int aPageIndex) const
{
    return FTemplateInfo.PageInfo().CalculatedDocTopRounded() + FBodyPush[static_cast<size_t>(HeaderKindOf(aPageIndex))];
}

int TMlrGeneratorBaseReport::BodyHeight(int aPageIndex) const
{
    return FTemplateInfo.PageInfo().CalculatedDocHeightRounded() - FBodyPush[static_cast<size_t>(HeaderKindOf(aPageIndex))];
}

// Turns a stop request into an exception, so that it leaves several levels of calls at once
// without a result to be tested at each.
void TMlrGeneratorBaseReport::StopIfAsked() const
{
    if (Stopping())
        throw mlr::Interrupted{};
}

// Replaces the placeholders in the contents lines with page numbers. It has to run after Paginate,
// which gives the checkpoints their pages. Without a table of contents there is nothing to fill
// in.
void TMlrGeneratorBaseReport::UpdatePageNumbers()
{
    if (HideToc())
        return;
    StopIfAsked();
    try {
        Log(Tr("Updating the table of contents") + QStringLiteral("..."), ltInfo);
        std::map<QString, int> pages;
        for (const ReportCheckpoint& cp : FRVReport->Checkpoints()) {
            if (!cp.name.startsWith(QLatin1String("_topic_")))
                continue;
            // The page comes with the checkpoint: asking the view per checkpoint would
            // walk the document once each.
            if (cp.page >= 0)
                pages[cp.name] = cp.page;
        }
        QTextCursor edit(&FRVReport->Document());
        // Gathers the changes into one edit, so the document isn't laid out again for each number.
        edit.beginEditBlock();
        const auto close = qScopeGuard([&edit] { edit.endEditBlock(); });
        IterateItems(FRVReport->Style(), RichData::Of(FRVReport->Document()), [&](RichItems& items, int index) {
            RichItem item = items.Item(index);
            if (!item.tag.startsWith(QLatin1String("P#")))
                return true;
            // Cuts off the two characters of "P#" and leaves the topic id that AddTableOfContents
            // put behind them.
            const QString topicId = item.tag.mid(2);
            const auto found = pages.find(QStringLiteral("_topic_") + MlrTopics->GetTopicHelpId(topicId));
            // A topic without a checkpoint on a page above 0 keeps its item as it is. The number
            // is shown as the checkpoint gives it, with nothing added.
            if (found == pages.end() || found->second <= 0)
                return true;
            const QString page = QString::number(found->second);
            item.extra[QStringLiteral("mlrpagenb")] = page;
            item.text = page;
            // The number becomes a link like the rest of its line. As the "P#" tag is gone, a
            // further run passes over the item.
            item.tag = QStringLiteral("topiclink,") + topicId;
            items.SetItem(index, item);
            return true;
        });
    } catch (const std::exception& e) {
        DebugLog(e, Title("UpdatePageNumbers"));
        throw;
    }
}

// Gives the page of the first checkpoint with the topic's name, or -1 if there is none. Every call
// searches the list from the start, so for many topics a map like the one in UpdatePageNumbers is
// the better way.
int TMlrGeneratorBaseReport::GetTopicTitlePageNb(const QString& aTopicId)
{
    const QString name = QStringLiteral("_topic_") + (MlrTopics ? MlrTopics->GetTopicHelpId(aTopicId) : QString());
    for (const ReportCheckpoint& cp : FRVReport->Checkpoints())
        if (cp.name == name)
            return cp.page;
    return -1;
}
