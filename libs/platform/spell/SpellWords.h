#pragma once
// The words of a text as spell checking walks them: runs of letters, digits and combining
// marks. The apostrophes U+0027 and U+2019 separate words unless the process-wide switch
// SetApostropheInWords is on (French and its neighbours write "l'exemple" as one word);
// even then an apostrophe at either end of a run is not part of the word. GUI thread only.
#include <QString>
#include <QStringList>
#include <QVector>

namespace mlr::spell {

struct WordRange {
    int start = 0;
    int length = 0;
};

void SetApostropheInWords(bool aValue);
bool ApostropheInWords();

QVector<WordRange> SplitWords(const QString& aText);
QStringList Words(const QString& aText);

} // namespace mlr::spell
