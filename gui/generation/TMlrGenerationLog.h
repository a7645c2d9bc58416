#pragma once
// The log of the generate window, written into the document of a read-only text browser:
// headings with checkpoints (anchor names a link scrolls to), lines by log type with their
// icon, the success line of a build and the summary table of a run. Widget-free: it only
// knows the document; the window shows it and acts on its links.
//
// Every text written is inserted as plain text, never read as HTML. A link's target (its
// tag) is kept here and the document's link only names it ("tag:<n>"), so a tag that
// holds blanks, "#" or "?" comes back exactly as written.
//
// A volatile line (a progress line) is replaced by the volatile line that comes directly
// after it; any other line in between keeps both.
//
// Icons are image resources of the document, 16 pixels scaled by the screen's dots per
// inch over 96; SetDotsPerInch draws them again and every icon in the log takes the new
// size.
#include "libs/generation/TMlrGeneratorBase.h"

#include <QColor>
#include <QStringList>
#include <QTextCharFormat>
#include <functional>
#include <vector>

class QTextCursor;
class QTextDocument;
class QUrl;

// One run build, kept until the summary is drawn.
struct TMlrGenerationSummary {
    QString BuildName;
    int CheckPointIndex = 0;
    bool Success = false;
    QString GeneratedFile;
    QString Kind;
    int LogWarningCount = 0;
    int LogErrorCount = 0;
};

class TMlrGenerationLog {
public:
    explicit TMlrGenerationLog(QTextDocument* aDocument);

    // The link shown under the CHM compiler's missing-compiler line.
    static const QString kHtmlHelpTag; // "HTMLHELPWS"

    // Empties the log (checkpoints and link tags included).
    void Clear();
    // Draws the icons for that screen density (16 px at 96 dpi).
    void SetDotsPerInch(qreal aDpi);
    int IconSize() const { return FIconSize; }

    // A checkpoint named after the build, then the heading "Generating: <name>"; returns
    // the checkpoint's number.
    int StartSection(const QString& aCheckPointName);
    // A line of text of that log type (see the header comment for volatile lines).
    void WriteLine(const QString& aText, TMlrGeneratorLogType aType);
    // "Generation successful: " and the file as a link to it.
    void WriteSuccess(const QString& aFileName);
    // The "Summary" heading and one table per record.
    void DrawSummary(const std::vector<TMlrGenerationSummary>& aRecords);

    // The anchor name of a checkpoint, its name, and how many there are.
    static QString CheckPointAnchor(int anIndex);
    QString CheckPointName(int anIndex) const { return FCheckPoints.value(anIndex); }
    int CheckPointCount() const { return FCheckPoints.size(); }
    // The tag of a link of the document ("tag:<n>"); empty for anything else.
    QString TagOfLink(const QUrl& aLink) const;
    // Every link of the log, in document order: its text and its tag.
    std::vector<std::pair<QString, QString>> Links() const;
    // Called after each write: at the end of a line (aForce false) or of a section, a
    // success line or the summary (true). The window scrolls and keeps itself painted.
    std::function<void(bool aForce)> OnWritten;

    // The text styles of the log and the info colour of the summary (from the palette).
    QTextCharFormat NormalText, HeadingText, JumpText;
    QColor InfoBackground;

private:
    QTextCursor EndCursor() const;
    // Starts a paragraph of that style at the end (the empty one left by a table or an
    // empty log is used instead of a new one).
    QTextCursor NewParagraph(int aParagraphStyle);
    void InsertIcon(QTextCursor& aCursor, const QString& anIcon);
    void InsertText(QTextCursor& aCursor, const QString& aText, const QTextCharFormat& aFormat);
    void InsertLink(QTextCursor& aCursor, const QString& aText, const QString& aTag);
    void Heading(const QString& aText, const QString& anAnchorName);
    void AddIconResources();
    void Written(bool aForce)
    {
        if (OnWritten)
            OnWritten(aForce);
    }

    QTextDocument* FDocument;
    int FIconSize = 16;
    bool FEndIsFree = true; // the last paragraph is empty and unused
    int FLastVolatileStart = -1; // where the last volatile line began; -1 for none
    bool FLastVolatileUsedFree = false; // it was written into a free paragraph
    QStringList FCheckPoints;
    QStringList FTags;
};
