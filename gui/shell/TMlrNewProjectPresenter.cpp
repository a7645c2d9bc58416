/*
 * Supplies the starting values, texts and line editing for a new help project. A table of contents
 * is kept as plain lines whose leading tabs give the depth, so the default lines, indenting and
 * import share one format. Either hook may be unset: choosing a language then does nothing, and an
 * import reports failure.
 */
#include "gui/shell/TMlrNewProjectPresenter.h"

TMlrNewProjectHooks& TMlrNewProjectPresenter::Hooks()
{
    static TMlrNewProjectHooks hooks;
    return hooks;
}

QString TMlrNewProjectPresenter::DefaultTitle() { return QStringLiteral("Title of this help project"); }

QStringList TMlrNewProjectPresenter::DefaultTocLines()
{
    return {QStringLiteral("Introduction"),    QStringLiteral("\tWelcome"),             QStringLiteral("\tWhat's new"),
            QStringLiteral("Getting Started"), QStringLiteral("\tSystem requirements"), QStringLiteral("\tGetting help")};
}

bool TMlrNewProjectPresenter::IndentLine(QString& aLine, int& aColumn, bool anUnindent)
{
    if (!anUnindent) {
        aLine.prepend(QLatin1Char('\t'));
        ++aColumn;
        return true;
    }
    if (!aLine.startsWith(QLatin1Char('\t')))
        return false;
    aLine.remove(0, 1);
    // The caret may stand before the removed tab, so the column stops at 0: 3 becomes 2, 0 stays
    // 0.
    aColumn = qMax(0, aColumn - 1);
    return true;
}

QStringList TMlrNewProjectPresenter::TocLines(const std::vector<TMlrTocEntry>& anEntries)
{
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(anEntries.size()));
    // A negative level counts as 0; {2, "Setup"} gives two tabs and "Setup".
    for (const auto& [level, title] : anEntries)
        lines << QString(qMax(0, level), QLatin1Char('\t')) + title;
    return lines;
}

void TMlrNewProjectPresenter::LanguageChosen(int aLcid)
{
    if (Hooks().enableDictionary)
        Hooks().enableDictionary(aLcid);
}

bool TMlrNewProjectPresenter::ImportToc(const QString& aFile, QStringList& aLines)
{
    // Collected apart from aLines so that a failed import can't leave partial entries there; a
    // successful one replaces every line, even when it found none.
    std::vector<TMlrTocEntry> entries;
    if (!Hooks().importChmToc || !Hooks().importChmToc(aFile, entries))
        return false;
    aLines = TocLines(entries);
    return true;
}

QString TMlrNewProjectPresenter::ImportDialogFilter()
{
    return QStringLiteral("CHM help file  (*.chm)|*.chm|All Files  (*.*)|*.*");
}

QString TMlrNewProjectPresenter::ImportFailedMessage() { return QStringLiteral("An error occurred while decompiling the help file"); }
