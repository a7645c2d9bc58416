// The payload of copied topics: what each kind of line ending, Boolean and escaped text
// reads as, and what a damaged payload raises.
#include "libs/content/TMlrTopicsCopy.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// The 16 fields of a topic, then the separator, with the given line end.
QByteArray Block(const QString& aCaption, const QString& anEnd)
{
    // The list holds 17 strings: 16 values and an empty last one that is the separator. Tests rely
    // on some of these values being findable, such as "head" in ninth place and the help context
    // 7.
    const QStringList fields{QStringLiteral("ID1"), QStringLiteral("P1"), QStringLiteral("2"), QStringLiteral("0"), aCaption,
                             QString(), QString(), QString(), QStringLiteral("head"), QStringLiteral("1"), QString(),
                             QStringLiteral("0"), QStringLiteral("help"), QStringLiteral("7"), QStringLiteral("-1"),
                             QStringLiteral("0"), QString()};
    // Joining sets 16 line ends between the 17 strings and the appended one closes the separator,
    // so a block has 17 in total.
    return (fields.join(anEnd) + anEnd).toUtf8();
}

TMlrTopicsCopyInfo Read(const QByteArray& aPayload)
{
    TMlrTopicsCopyInfo info;
    QBuffer buffer;
    buffer.setData(aPayload);
    buffer.open(QIODevice::ReadOnly);
    info.ReadFromStream(buffer);
    return info;
}

QByteArray Written(const TMlrTopicsCopyInfo& anInfo)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    anInfo.WriteToStream(buffer);
    return buffer.data();
}

TEST(TopicsCopyPayload, LineEndsAndBooleansRead)
{
    struct Case {
        QString flag, end;
        bool cut;
    };
    // The flags cover the words in different letter case as well as the digits 1 and 0, and the
    // three line ends are spread over them.
    for (const Case& c : std::vector<Case>{{"True", "\r\n", true}, {"false", "\n", false}, {"1", "\r", true}, {"0", "\r\n", false},
                                           {"TRUE", "\n", true}}) {
        const TMlrTopicsCopyInfo info = Read((c.flag + c.end).toUtf8() + Block(QStringLiteral("Über"), c.end));
        EXPECT_EQ(info.bIsCut, c.cut) << c.flag.toStdString();
        ASSERT_EQ(info.aTopicList.size(), 1);
        EXPECT_EQ(info.aTopicList[0].caption, QStringLiteral("Über"));
        EXPECT_EQ(info.aTopicList[0].helpcontext, 7);
        EXPECT_EQ(info.aTopicList[0].iconindex, -1);
        EXPECT_EQ(info.aTopicList[0].headerkind, 1);
    }
}

TEST(TopicsCopyPayload, TextsWithLineBreaksOrAnEscapeAtTheStartRoundTripOthersStayAsTheyAre)
{
    TMlrTopicsCopyInfo info;
    TMlrTopicsCopyInfoRec r;
    r.idtopics = QStringLiteral("A");
    r.caption = QStringLiteral("plain, \"quoted\" \u00E9");
    r.headertext = QStringLiteral("one\r\ntwo\nthree\rfour");
    // The literal is split after \x1B because b, 6 and 4 are hex digits and would otherwise be
    // read as part of the escape. The text itself begins like an escaped one, so it has to be
    // escaped on writing to come back unchanged.
    r.footertext = QStringLiteral("\x1B" "b64:not escaped by its author");
    info.aTopicList << r;
    const QByteArray bytes = Written(info);
    EXPECT_TRUE(bytes.contains("\r\nplain, \"quoted\" \xC3\xA9\r\n"));
    // One line end for the flag and 17 for the topic. The \r\n inside the header text would make
    // it 19 if that text were written raw.
    EXPECT_EQ(bytes.count("\r\n"), 1 + 17);
    EXPECT_EQ(Read(bytes).aTopicList, info.aTopicList);
}

TEST(TopicsCopyPayload, DamagedPayloadsRaiseAndLeaveTheListEmpty)
{
    // Most damaged payloads below are made from this one by replacing a single field, so each
    // raises for one reason.
    const QByteArray good = "False\r\n" + Block(QStringLiteral("T"), QStringLiteral("\r\n"));
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"not a Boolean", "Yes\r\n" + Block(QStringLiteral("T"), QStringLiteral("\r\n"))},
        {"empty", QByteArray()},
        {"not a number", QByteArray(good).replace("\r\n7\r\n", "\r\nseven\r\n")},
        {"truncated", good.left(good.indexOf("head"))},
        {"bad escape", QByteArray(good).replace("\r\nhead\r\n", "\r\n\x1B" "b64:%%%\r\n")},
        {"not UTF-8", QByteArray(good).replace("\r\nT\r\n", "\r\n\xFF\r\n")},
    };
    for (const auto& [what, payload] : cases) {
        // Reading a good payload first puts a topic in the list, so finding it empty later proves
        // that the failed read cleared it.
        TMlrTopicsCopyInfo info = Read(good);
        QBuffer buffer;
        buffer.setData(payload);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_THROW(info.ReadFromStream(buffer), mlr::EConvertError) << what;
        EXPECT_TRUE(info.aTopicList.isEmpty()) << what;
    }
}

} // namespace
