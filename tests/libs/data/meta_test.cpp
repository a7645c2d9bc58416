/*
 * Checks how settings are turned into text and back, and how they are kept as rows of a meta
 * table. The codec functions are tried first on their own, for booleans, integers, strings and
 * lists. The store tests then put small subclasses on top of a MemTable made from the client
 * schema: a write encodes the value into the row for its key, and a read decodes it or returns the
 * caller's default. Since the store works on the caller's own table, the tests also check what
 * happens to its cursor, filter and sort.
 */
#include "libs/data/TMlrFuncBase.h"
#include "libs/data/schema/MlrSchema.h"
#include <gtest/gtest.h>

using namespace MlrMetaCodec;
using mlr::data::MemTable;

TEST(MetaCodec, ScalarEncodings)
{
    // True is written as -1, but reading accepts any of the nonzero numbers tried below as true,
    // so "1" and "2" work too.
    EXPECT_EQ(EncodeBool(true), "-1");
    EXPECT_EQ(EncodeBool(false), "0");
    // The number is the expected result: 1 for true, 0 for false, and -1 for text that is not
    // understood, such as "yes" or an empty string.
    const std::pair<const char*, int> bools[] = {{"1", 1}, {"-1", 1}, {"true", 1}, {"TRUE", 1}, {"0", 0}, {"false", 0},
                                                 {"$0", 0}, {"0x10", 1}, {"yes", -1}, {"", -1}, {"2", 1}};
    for (const auto& [text, want] : bools) {
        // -1 in the table: the default comes back, tried with both defaults
        for (bool dflt : {false, true})
            EXPECT_EQ(DecodeBool(text, dflt), want < 0 ? dflt : want == 1) << text;
    }
    // Hexadecimal text may use all 32 bits, so $FFFFFFFF becomes -1. The decimal 2147483648 is one
    // above the largest int and gives the default 99.
    const std::tuple<const char*, int> ints[] = {{"42", 42}, {"-7", -7}, {"$FF", 255}, {"0x1f", 31}, {"$FFFFFFFF", -1},
                                                 {"2147483648", 99}, {"abc", 99}, {"", 99}, {" 5 ", 5}};
    for (const auto& [text, want] : ints)
        EXPECT_EQ(DecodeInt(text, 99), want) << text;
    // A line end after the text is cut off.
    EXPECT_EQ(DecodeString("abc\r\n", "d"), "abc");
    EXPECT_EQ(DecodeString("\r\n", "d"), "\r\n") << "exactly CR LF stays";
    EXPECT_EQ(DecodeString("", "d"), "d");
}

TEST(MetaCodec, Lists)
{
    struct Case {
        QStringList items;
        bool strict;
        QString text;
    };
    // Strict writing quotes an item for a bar or a quote inside it; the loose form also does so
    // for a space or a tab. A lone empty item is written as two quotes, because an empty text
    // already stands for an empty list. Beside another item it needs no quotes: the bar shows it
    // is there.
    const Case writes[] = {
        {{"a b", "c"}, false, "\"a b\"|c"},
        {{"a b", "c"}, true, "a b|c"},
        {{"say \"hi\"", "x|y"}, true, "\"say \"\"hi\"\"\"|\"x|y\""},
        {{""}, false, "\"\""},
        {{}, false, ""},
        {{"tab\there", ""}, false, "\"tab\there\"|"},
    };
    for (const auto& c : writes)
        EXPECT_EQ(EncodeList(c.items, c.strict), c.text) << c.text.toStdString();

    struct Read {
        QString text;
        QStringList strict, loose;
    };
    // The strict reader splits at bars only and keeps blanks. The loose one also splits at
    // unquoted blanks and drops them, so "a b|c" gives two items or three.
    const Read reads[] = {
        {"\"a b\"|c", {"a b", "c"}, {"a b", "c"}},
        {"a b|c", {"a b", "c"}, {"a", "b", "c"}},
        {"a|", {"a", ""}, {"a", ""}},
        {"\"\"", {""}, {""}},
        {" x | y ", {" x ", " y "}, {"x", "y"}},
        {"\"q\"\"q\"|z", {"q\"q", "z"}, {"q\"q", "z"}},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(DecodeList(r.text, true), r.strict) << r.text.toStdString();
        EXPECT_EQ(DecodeList(r.text, false), r.loose) << r.text.toStdString();
    }
}

namespace {

class TestMeta : public TMlrFuncBaseMeta {
public:
    using TMlrFuncBaseMeta::TMlrFuncBaseMeta;
    QString ClassName() const override { return "TMlrMeta"; }
};

// Rows here belong to an owner. The class names the column holding the owner's id, so the same key
// can exist once per topic.
class TestTopicsMeta : public TMlrFuncBaseMetaWithId {
public:
    using TMlrFuncBaseMetaWithId::TMlrFuncBaseMetaWithId;
    QString ClassName() const override { return "TMlrTopicsMeta"; }
    QString GetIdFieldName() const override { return "idtopic"; }
};

} // namespace

TEST(MetaStore, KeysIgnoreCaseAndTheCursorIsLeftAlone)
{
    MemTable t("tbl_topicsmeta_clone");
    t.SetFields(mlr::schema::ClientFields(mlr::schema::Table::topicsmeta));
    t.Open();
    TestTopicsMeta meta(&t);
    meta.SetItemMetaStringValue("T1", "Keep", "x");
    meta.SetItemMetaStringValue("T2", "Keep", "y");
    meta.SetItemMetaBoolValue("T1", "Flag", true);
    // Overwrites the boolean just stored, so there are three rows: Keep for T1, Keep for T2 and
    // one Flag. The 0 then reads back as false, and the owner id "t1" is matched without regard to
    // case as well.
    meta.SetItemMetaIntValue("T1", "flag", 0); // same key in other case: one row
    EXPECT_EQ(t.RecordCount(), 3);
    EXPECT_FALSE(meta.GetItemMetaBoolValue("t1", "FLAG", true));
    // An empty value is stored as a row of its own but reads as the default, and so does the empty
    // list below.
    meta.SetItemMetaStringValue("T1", "Empty", "");
    EXPECT_EQ(meta.GetItemMetaStringValue("T1", "Empty", "dflt"), "dflt");
    meta.SetItemMetaListValue("T1", "List", {});
    EXPECT_EQ(meta.GetItemMetaListValue("T1", "List", {"d"}), QStringList{"d"});
    meta.SetItemMetaListValue("T1", "List", {"a b", "c"});
    EXPECT_EQ(meta.GetItemMetaListValue("T1", "List"), (QStringList{"a b", "c"}));
    // A missing owner or key makes the write do nothing: the five rows are the three from above
    // plus Empty and List.
    meta.SetItemMetaRawValue("", "k", "v");
    meta.SetItemMetaRawValue("T1", "", "v");
    EXPECT_EQ(t.RecordCount(), 5);

    // The caller's cursor, filter and sort survive every operation.
    t.SetSort({"key"});
    t.SetFilter(mlr::data::Filter::Where("idtopic", "T1"));
    t.SetFiltered(true);
    t.SetRecNo(2);
    const QString current = t.AsString("key");
    EXPECT_EQ(meta.GetItemMetaStringValue("T1", "keep", ""), "x");
    EXPECT_EQ(meta.GetItemMetaStringValue("T2", "keep", "hidden"), "hidden") << "only rows visible under the filter";
    // Adds a sixth row while the filter and sort are on; the caller's cursor must still stand on
    // the row it had.
    meta.SetItemMetaIntValue("T1", "New", 5);
    EXPECT_EQ(t.AsString("key"), current);
    EXPECT_TRUE(t.Filtered());
    EXPECT_EQ(t.SortFieldNames(), QStringList{"key"});

    t.SetFiltered(false);
    // A blank id matches no owner and deletes nothing, so all six rows remain.
    meta.DeleteAllKeysForItemId("  ");
    EXPECT_EQ(t.RecordCount(), 6);
    // Takes T1's five rows and leaves the single one of T2.
    meta.DeleteAllKeysForItemId("T1");
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_FALSE(t.Filtered()) << "the previous filter state is back";
    EXPECT_EQ(t.AsString("idtopic"), "T2");
}

TEST(MetaStore, OwnerlessListsSplitAtBarsOnly)
{
    MemTable t("tbl_mlrmeta_clone");
    t.SetFields(mlr::schema::ClientFields(mlr::schema::Table::mlrmeta));
    t.Open();
    TestMeta meta(&t);
    // The same raw text is stored in both kinds of table. Without an owner it is read strictly as
    // two items; with one it is read loosely as three.
    meta.SetItemMetaRawValue("L", "a b|c");
    EXPECT_EQ(meta.GetItemMetaListValue("l"), (QStringList{"a b", "c"}));
    MemTable p("tbl_topicsmeta_clone");
    p.SetFields(mlr::schema::ClientFields(mlr::schema::Table::topicsmeta));
    p.Open();
    TestTopicsMeta item(&p);
    item.SetItemMetaRawValue("T", "L", "a b|c");
    EXPECT_EQ(item.GetItemMetaListValue("T", "L"), (QStringList{"a", "b", "c"}));
    meta.SetItemMetaRawValue("S", "abc\r\n");
    EXPECT_EQ(meta.GetItemMetaStringValue("S", ""), "abc");
    // Only the string read cuts the line end; the list read returns the same raw value unchanged.
    EXPECT_EQ(meta.GetItemMetaListValue("S"), QStringList{"abc\r\n"});

    // A locked object leaves the cursor on the located row.
    meta.LockState();
    // Starts on the first row, L, so that ending up on S shows that the read moved the cursor.
    t.First();
    meta.GetItemMetaRawValue("S");
    EXPECT_EQ(t.AsString("key"), "S");
    meta.UnlockState();
}
