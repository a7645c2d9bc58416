// The words spell checking walks, with and without apostrophes inside words.
#include "libs/platform/spell/SpellWords.h"

#include <gtest/gtest.h>

using namespace mlr::spell;

TEST(SpellWords, ApostrophesSplitUnlessSwitchedIntoWords)
{
    // `split` is what comes out with the switch off, `joined` with it on. Apostrophes at a word's
    // edge belong to no word in either case, and a combining accent stays with its letter.
    struct Case {
        const char* text;
        QStringList split, joined;
    } cases[] = {
        {"l'exemple", {"l", "exemple"}, {"l'exemple"}},
        {"aujourd\u2019hui", {"aujourd", "hui"}, {"aujourd\u2019hui"}},
        {"'quoted' words", {"quoted", "words"}, {"quoted", "words"}},
        {"rock'n'roll!", {"rock", "n", "roll"}, {"rock'n'roll"}},
        {"end'", {"end"}, {"end"}},
        {"x2 e\u0301t\u00e9, 3.5", {"x2", "e\u0301t\u00e9", "3", "5"}, {"x2", "e\u0301t\u00e9", "3", "5"}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        // The switch is shared by the whole process, so it is set before each call and left off at
        // the end.
        SetApostropheInWords(false);
        EXPECT_EQ(Words(QString::fromUtf8(c.text)), c.split) << c.text;
        SetApostropheInWords(true);
        EXPECT_EQ(Words(QString::fromUtf8(c.text)), c.joined) << c.text;
    }
    SetApostropheInWords(false);
    const QString text = QStringLiteral("un l'autre");
    SetApostropheInWords(true);
    const QVector<WordRange> r = SplitWords(text);
    ASSERT_EQ(r.size(), 2);
    // "un " takes three characters, so l'autre starts at 3; with its apostrophe it is 7 long.
    EXPECT_EQ(r[1].start, 3);
    EXPECT_EQ(r[1].length, 7);
    SetApostropheInWords(false);
}
