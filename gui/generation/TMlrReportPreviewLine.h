#pragma once
// The paragraphs of the level previews of a report template, without widgets: what each
// line reads and the text and paragraph styles of its level (ApplyToTextAndParaStyle on a
// copy, so the model's style numbers stay as they were).
//
// A line is the numbering sample (the level's numbering format applied to 1, 2, 3, 4,
// then a space; nothing without a format), then the label. A table-of-contents line that
// shows page numbers ends with a right tab at the document width less the right indent,
// filled with the leader character, and "123".
#include "libs/generation/report/TMlrReportTemplate.h"
#include "libs/platform/richtext/RichStyleEntries.h"

#include <QString>
#include <vector>

class IMlrCliServiceUtils;

// How a level's layout is edited: a table-of-contents line or a topic title.
enum class TTextLayoutMode { tlmToc, tlmTitle };

struct TMlrReportPreviewLine {
    QString Text;       // before the tab
    QString PageNumber; // "123" after the tab, empty for no tab
    QString Leader;     // the tab's fill
    int Tag = 0;        // the level, 0 to 8
    mlr::richtext::TextStyle TextStyle;
    mlr::richtext::ParaStyle ParaStyle;
};

// "" or the formatted sample followed by a space. aUtils null: the resolved service.
QString ReportNumberingSample(const QString& aFormat, const IMlrCliServiceUtils* aUtils = nullptr);

// One line: the sample, then aText; a page number only in the TOC mode and when the level
// shows one.
TMlrReportPreviewLine ReportPreviewLine(const TMlrReportTemplateFontInfo& anInfo, const QString& aText, TTextLayoutMode aMode, int aTag,
                                        const IMlrCliServiceUtils* aUtils = nullptr);

// The nine lines of a preview: "Level %d" (TOC) or "Title level %d" (titles) after the
// sample and a space, tagged with their level.
std::vector<TMlrReportPreviewLine> ReportPreviewLines(const TMlrReportTemplateFontInfoList& aLevels, TTextLayoutMode aMode,
                                                      const IMlrCliServiceUtils* aUtils = nullptr);
