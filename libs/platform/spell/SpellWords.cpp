/*
 * Cuts a text into word ranges in one pass from left to right. Words copies the text of those same
 * ranges, so both follow the apostrophe switch.
 */
#include "libs/platform/spell/SpellWords.h"

namespace mlr::spell {

namespace {

bool gApostropheInWords = false;

// Combining marks count, so an "e" followed by U+0301 stays inside its word.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.category() == QChar::Mark_NonSpacing || c.category() == QChar::Mark_SpacingCombining;
}

bool IsApostrophe(QChar c) { return c == QChar(0x27) || c == QChar(0x2019); }

} // namespace

void SetApostropheInWords(bool aValue) { gApostropheInWords = aValue; }
bool ApostropheInWords() { return gApostropheInWords; }

QVector<WordRange> SplitWords(const QString& aText)
{
    QVector<WordRange> out;
    int i = 0;
    const int n = aText.size();
    while (i < n) {
        if (!IsWordChar(aText[i])) {
            ++i;
            continue;
        }
        // With the switch on, "l'exemple" gives {0, 9}; with it off, {0, 1} and {2, 7}. An
        // apostrophe joins only when a word character follows, so the step of two can't pass the
        // end.
        const int start = i;
        while (i < n) {
            if (IsWordChar(aText[i]))
                ++i;
            else if (gApostropheInWords && IsApostrophe(aText[i]) && i + 1 < n && IsWordChar(aText[i + 1]))
                i += 2;
            else
                break;
        }
        out.push_back({start, i - start});
    }
    return out;
}

QStringList Words(const QString& aText)
{
    QStringList out;
    for (const WordRange& r : SplitWords(aText))
        out << aText.mid(r.start, r.length);
    return out;
}

} // namespace mlr::spell
