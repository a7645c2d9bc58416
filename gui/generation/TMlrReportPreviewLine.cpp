/*
 * Builds the lines of a level preview. ReportPreviewLines goes through a level list and has
 * ReportPreviewLine make each line, which puts the numbering sample before the label and takes the
 * styles from a copy of the level. The service that formats the sample comes from the caller or
 * else from the container; without one the lines have no sample.
 */
#include "gui/generation/TMlrReportPreviewLine.h"

#include "libs/core/IMlrCliServiceUtils.h"
#include "libs/platform/container/MlrContainer.h"

#include <memory>

namespace {

const IMlrCliServiceUtils* Utils(const IMlrCliServiceUtils* aUtils, std::shared_ptr<IMlrCliServiceUtils>& aHolder)
{
    if (aUtils)
        return aUtils;
    // The returned pointer is bare, so the caller's holder must outlive its use: it keeps the
    // resolved service alive.
    aHolder = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUtils>();
    return aHolder.get();
}

} // namespace

QString ReportNumberingSample(const QString& aFormat, const IMlrCliServiceUtils* aUtils)
{
    std::shared_ptr<IMlrCliServiceUtils> holder;
    const IMlrCliServiceUtils* utils = Utils(aUtils, holder);
    if (aFormat.isEmpty() || !utils)
        return QString();
    return utils->FormatListNumbers(aFormat, TMlrIntegerArray{1, 2, 3, 4}) + QLatin1Char(' ');
}

TMlrReportPreviewLine ReportPreviewLine(const TMlrReportTemplateFontInfo& anInfo, const QString& aText, TTextLayoutMode aMode, int aTag,
                                        const IMlrCliServiceUtils* aUtils)
{
    TMlrReportPreviewLine line;
    line.Tag = aTag;
    line.Text = ReportNumberingSample(anInfo.NumberingFormat, aUtils) + aText;
    TMlrReportTemplateFontInfo copy(anInfo.ItemName);
    copy.Assign(anInfo);
    copy.ApplyToTextAndParaStyle(&line.TextStyle, aTag, &line.ParaStyle, aTag, true, 0);
    if (aMode == TTextLayoutMode::tlmToc && anInfo.ShowPageNumber) {
        line.PageNumber = QStringLiteral("123");
        line.Leader = anInfo.LeaderChar;
    }
    return line;
}

std::vector<TMlrReportPreviewLine> ReportPreviewLines(const TMlrReportTemplateFontInfoList& aLevels, TTextLayoutMode aMode,
                                                      const IMlrCliServiceUtils* aUtils)
{
    std::shared_ptr<IMlrCliServiceUtils> holder;
    // Resolved once and, when found, passed on, so the lines don't each ask the container.
    const IMlrCliServiceUtils* utils = Utils(aUtils, holder);
    const QString label = aMode == TTextLayoutMode::tlmToc ? QStringLiteral("Level %1") : QStringLiteral("Title level %1");
    std::vector<TMlrReportPreviewLine> lines;
    const auto& items = aLevels.Items();
    // The label counts from 1 and the tag from 0: item 0 reads "Level 1" with tag 0. Items after
    // the ninth are left out.
    for (int i = 0; i < static_cast<int>(items.size()) && i < 9; ++i)
        lines.push_back(ReportPreviewLine(*items[static_cast<size_t>(i)], QLatin1Char(' ') + label.arg(i + 1), aMode, i, utils));
    return lines;
}
