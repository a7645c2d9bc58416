// The spell-check dictionaries: description files of the two folders, the active set and
// its rules, and the installation of OpenOffice.org extensions, friendly and hostile,
// checked with Python's zipfile and configparser.
#include "DictionariesWorld.h"
#include "tests/support/Md5.h"

#include "libs/core/IMlrCliServiceEvents.h"
#include "gui/editor/TMlrRichLiveSpellViews.h"
#include "gui/platform/richtext/RichControls.h"
#include "gui/platform/richtext/RichLiveSpell.h"

#include <QApplication>
#include <QDirIterator>
#include <QVBoxLayout>
#include "libs/platform/spell/SpellWords.h"

using namespace dictionariestest;

// GoogleTest finds this through argument-dependent lookup, so it has to stand in QString's own
// global namespace, not in the unnamed one below. Failed comparisons then print the text in
// quotes.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using mlrtest::Md5;

// Reduces each record to its locale number, with "+" behind it when active, and keeps the list's
// order. An active 1033 followed by an idle 1031 gives {"1033+", "1031"}, so one comparison covers
// members, order and state.
QStringList Locales(const TMlrDictionaryInfoArray& aList)
{
    QStringList out;
    for (const TMlrDictionaryInfo& d : aList)
        out << QString::number(d.localeid) + (d.active ? "+" : "");
    return out;
}

// Keeps the list's order too, so comparing the result also checks the sorting.
QStringList Names(const TMlrDictionaryInfoArray& aList)
{
    QStringList out;
    for (const TMlrDictionaryInfo& d : aList)
        out << d.name;
    return out;
}

} // namespace

// One table over the description files of the system and the user folder.
TEST_F(DictionariesWorld, DescriptionFilesOfBothFolders)
{
    // A null text means the description isn't written at all, which is how a row leaves one folder
    // without a dictionary.
    struct Case {
        const char* name;
        const char* systemInfo; // en_US.info of the system folder, null: none
        const char* userInfo;   // mine.info of the user folder, null: none
        QStringList enable;     // then EnableDictionaries with this list
        QStringList listed;     // GetDictionariesList's locales afterwards ("+" active)
        bool enabled;           // EnableDictionaries' answer
    } cases[] = {
        {"the user's wins", "[dictionary]\nlocale=1033\nname=System\nauthor=sys\n",
         "[dictionary]\nlocale=1033\nname=Mine\nauthor=me\ndescription=own\nupdated=2021-03-04\n", {"1033"}, {"1033+"}, true},
        {"two locales, one word list", nullptr, "[dictionary]\nlocale=1033,2057\n", {"2057"}, {"2057+", "1033"}, true},
        {"a locale that is no number", nullptr, "[dictionary]\nlocale=abc\n", {}, {}, true},
        {"no dictionary at all", nullptr, nullptr, {}, {}, true},
        {"a missing locale", "[dictionary]\nlocale=1033\n", nullptr, {"1031", "1033"}, {"1033+"}, false},
    };
    // The rows share the fixture's folders, so each one starts by removing both; otherwise a
    // description of the row before would be listed again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(systemFolder()).removeRecursively();
        QDir(userFolder()).removeRecursively();
        if (c.systemInfo)
            Describe(systemFolder(), "en_US", c.systemInfo);
        if (c.userInfo)
            Describe(userFolder(), "mine", c.userInfo);
        // Loading comes after the descriptions are written, because they are what it reads.
        TMlrDictionaries& d = Load();
        // A false answer doesn't mean that nothing was done: in the last row 1031 has no
        // dictionary, so the call answers false, yet 1033 ends up active ("1033+").
        EXPECT_EQ(d.EnableDictionaries(c.enable, true), c.enabled);
        WaitLoaded(d);
        // The order counts here. In the row with two locales the file says 1033,2057, but 2057 is
        // expected first, since the list is sorted by the language's name.
        EXPECT_EQ(Locales(d.GetDictionariesList()), c.listed);
        EXPECT_EQ(d.GetDictionariesCount(), c.listed.size());
        // The user dictionary is always there, never listed or counted.
        EXPECT_EQ(d.SpellChecker().Count(), c.listed.size() + 1);
        // The user dictionary is the checker's last item, so the indexes before it belong to the
        // listed dictionaries.
        EXPECT_EQ(d.SpellChecker().Item(d.SpellChecker().Count() - 1).wordListFile, userFolder() + "custom.dic");
        // The filter keeps the entries containing "+", which are the active ones: {"2057+",
        // "1033"} leaves one of two.
        EXPECT_EQ(d.GetActiveDictionariesCount(), c.listed.filter("+").size());
    }
    // The last description read: the user's record with its own fields and date; lists
    // name the language.
    QDir(systemFolder()).removeRecursively();
    // Both folders now describe 1033, so the fields read below show which record won and that it
    // was taken whole.
    Describe(systemFolder(), "en_US", "[dictionary]\nlocale=1033\nname=System\n");
    Describe(userFolder(), "mine", "[dictionary]\nlocale=1033\nname=Mine\nauthor=me\ndescription=own\nupdated=2021-03-04\n");
    TMlrDictionaries& d = Load();
    // Asked before the activation, the record still carries the name from its file, "Mine".
    TMlrDictionaryInfo info = d.GetDictionaryInfo(1033);
    EXPECT_EQ(info.name, "Mine");
    EXPECT_EQ(info.author, "me");
    EXPECT_EQ(info.description, "own");
    // A date without a time is read as midnight of that day.
    EXPECT_EQ(info.updated, QDateTime(QDate(2021, 3, 4), QTime(0, 0)));
    EXPECT_EQ(info.dictionaryfile, userFolder() + "mine.dic");
    EXPECT_EQ(info.grammarfile, userFolder() + "mine.aff");
    EXPECT_FALSE(info.active);
    ASSERT_TRUE(d.EnableDictionary(1033, true));
    info = d.GetDictionaryInfo(1033);
    EXPECT_TRUE(info.active);
    // The same query answered "Mine" before the activation; for an active dictionary it gives the
    // language's name.
    EXPECT_EQ(info.name, "English (United States)");
    EXPECT_EQ(Names(d.GetActiveDictionariesList()), QStringList{"English (United States)"});
    EXPECT_EQ(d.GetDictionaryInfo(1031).localeid, 0u) << "no dictionary: an empty record";
    // Another user folder in the settings: its dictionaries at once, none active.
    const QString other = root.filePath("other") + "/";
    // This folder describes German only, so 1031 can show up below only if the new folder was
    // read.
    Describe(other, "de", "[dictionary]\nlocale=1031\n", "de_DE");
    // Changing the setting is enough: the dictionaries already loaded follow it without another
    // Load().
    settings->SetDictionariesUserPath(other);
    WaitLoaded(d);
    // 1033 is still listed although "mine" lay in the old user folder, because the system folder
    // describes it as well. Neither entry has a "+", so the earlier activation of 1033 is gone.
    EXPECT_EQ(Locales(d.GetDictionariesList()), (QStringList{"1033", "1031"}));
    EXPECT_EQ(d.GetDictionaryInfo(1031).dictionaryfile, other + "de.dic");
    // The user dictionary moves along: words added from now on belong to the new folder's
    // custom.dic.
    EXPECT_EQ(d.SpellChecker().Item(d.SpellChecker().UserDictionaryIndex()).wordListFile, other + "custom.dic");
    EXPECT_TRUE(debugLog->errors.isEmpty()) << debugLog->errors.join('\n').toStdString();
}

TEST_F(DictionariesWorld, NoDictionaryLeavesLiveSpellingOff)
{
    // No description is written before this, so the checker's only item is the user dictionary, at
    // index 0.
    TMlrDictionaries& d = Load();
    EXPECT_EQ(d.GetActiveDictionariesCount(), 0);
    EXPECT_FALSE(d.SpellChecker().Item(0).enabled) << "the user dictionary alone is not active";
    QWidget window;
    auto* editor = new mlr::richtext::MlrRichEdit(&window);
    editor->setPlainText("Thiss is wrongg.");
    window.show();
    // A widget gets the keyboard focus only in the active window, so the window is activated
    // before setFocus().
    QApplication::setActiveWindow(&window);
    editor->setFocus();
    // Views, hooks and focus are all in place, which leaves the lack of an active dictionary as
    // the only reason for live spelling to stay off.
    d.SetLiveSpellViews(std::make_shared<TMlrRichLiveSpellViews>());
    d.Hooks.actionModuleExists = [] { return true; };
    d.Hooks.currentRichEditor = [editor] { return editor; };
    d.UpdateLiveSpell();
    EXPECT_FALSE(editor->LiveSpell().IsActive());
    EXPECT_TRUE(editor->LiveSpell().Marks().isEmpty());
    // With no active dictionary no word counts as misspelled; otherwise every word of a text would
    // be marked.
    EXPECT_FALSE(d.IsMisspelled("wrongg"));
}

TEST_F(DictionariesWorld, TheActiveSetAndItsEvent)
{
    // One description with two locales makes two entries that can be switched separately, although
    // they share a word list.
    Describe(systemFolder(), "en_US", "[dictionary]\nlocale=1033,2057\n");
    Describe(systemFolder(), "de_DE", "[dictionary]\nlocale=1031\n", "de_DE");
    TMlrDictionaries& d = Load();
    int changes = 0;
    // The handler holds a reference to the counter. The counter is declared first and so destroyed
    // last, after the subscription.
    auto subscription = mlr::di::GlobalContainer().Resolve<IMlrCliServiceEvents>()->OnActiveDictionariesChange().Subscribe([&] { ++changes; });
    ASSERT_TRUE(d.EnableDictionary(1031, false));
    // Only a lower bound: one activation may raise the event more than once.
    EXPECT_GE(changes, 1);
    // With false the dictionary joins the active set, so 1031 stays active beside 2057.
    ASSERT_TRUE(d.EnableDictionary(2057, false));
    EXPECT_EQ(Locales(d.GetDictionariesList()), (QStringList{"2057+", "1033", "1031+"})) << "sorted by name: (United Kingdom) before (United States), English before German";
    // With true it replaces the set: 2057 and 1031 are switched off and 1033 alone remains.
    ASSERT_TRUE(d.EnableDictionary(1033, true));
    EXPECT_EQ(Locales(d.GetActiveDictionariesList()), QStringList{"1033+"});
    // Switching toggles: this call adds 1031 to the active 1033, and the same call below takes it
    // out again.
    d.SwitchDictionaryStatus(1031);
    EXPECT_EQ(Locales(d.GetActiveDictionariesList()), (QStringList{"1031+", "1033+"})) << "in the checker's order";
    d.SwitchDictionaryStatus(1031);
    EXPECT_EQ(d.GetActiveDictionariesCount(), 1);
    // The word lists load on a worker, so the spelling is asked only after the load has ended.
    WaitLoaded(d);
    EXPECT_TRUE(d.IsMisspelled("wrongg"));
    d.DisableAllDictionaries();
    EXPECT_EQ(d.GetActiveDictionariesCount(), 0);
    const int user = d.SpellChecker().UserDictionaryIndex();
    EXPECT_TRUE(d.SpellChecker().Item(user).enabled) << "the user dictionary is kept active while other items exist";
    // The same word was misspelled four calls earlier. The user dictionary is still enabled, but
    // alone it must not make every word it lacks an error.
    EXPECT_FALSE(d.IsMisspelled("wrongg"));
    // Counting from here keeps messages shown earlier in the test out of the comparison.
    const int before = int(notification->history.size());
    d.DoOnSpellCheckerSpellingComplete();
    ASSERT_EQ(int(notification->history.size()), before + 1);
    EXPECT_EQ(notification->history.first().Msg, "The spelling check is complete.");
    EXPECT_EQ(notification->history.first().DlgType, mtInformation);
}

// An extension made from Debian's files whose "dictionaries.xcu" lists a hyphenation entry
// first and two locales.
TEST_F(DictionariesWorld, InstallsAnExtension)
{
    // The XML goes into the Python source between triple quotes, so its own quotes and line breaks
    // need no escaping. %1 is filled in a single pass, which leaves the "%origin%" inside the
    // inserted text alone.
    const QString oxt = MakeExtension("dict-en.oxt", QStringLiteral("z.write(debian + 'en_US.aff', 'en_US.aff')\n"
                                                                  "z.write(debian + 'en_US.dic', 'en_US.dic')\n"
                                                                  "z.writestr('hyph_en_US.dic', 'ISO8859-1\\n')\n"
                                                                  "z.writestr('dictionaries.xcu', %1)\n")
                                                       .arg("'''" + Xcu("%origin%/en_US.aff %origin%/en_US.dic", "en-US en-GB") + "'''"));
    TMlrDictionaries& d = Load();
    ASSERT_TRUE(d.InstallOOoDictionay(oxt)) << Messages().join('\n').toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    // The installed files take the extension's base name, dict-en, not the names of the entries
    // inside (en_US). The hyphenation list is not installed.
    EXPECT_EQ(UserListing(), (QStringList{"dict-en.aff", "dict-en.dic", "dict-en.info"}));
    // Equal sums show that word list and affix file are copied byte for byte, without any change
    // of encoding.
    EXPECT_EQ(Md5(userFolder() + "dict-en.dic"), Md5(kDebian + "en_US.dic"));
    EXPECT_EQ(Md5(userFolder() + "dict-en.aff"), Md5(kDebian + "en_US.aff"));
    // The description is read back with another parser, so a mistake shared by the program's own
    // writer and reader would still show.
    const auto r = mlrtest::RunProgram("python3", {"-c",
                                                   "import configparser, sys\nc = configparser.ConfigParser()\nc.read(sys.argv[1], encoding='utf-8')\n"
                                                   "print(c['dictionary']['locale'])",
                                                   userFolder() + "dict-en.info"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The locale names "en-US en-GB" have become numbers in the same order, as one comma-separated
    // value.
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), "1033,2057");
    // Sorted by name, the United Kingdom comes first although the file lists 1033 first.
    EXPECT_EQ(Names(d.GetDictionariesList()), (QStringList{"English (United Kingdom)", "English (United States)"}));
    // The extraction folder is gone.
    EXPECT_TRUE(QDir(mlr::GetVolatileTempFolder()).entryList({"oxt-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    // Installing again replaces the files in place.
    ASSERT_TRUE(d.InstallOOoDictionay(oxt));
    EXPECT_EQ(UserListing(), (QStringList{"dict-en.aff", "dict-en.dic", "dict-en.info"}));
}

// Every refusal with its message, once; nothing written outside the extraction folder and
// the user folder as it was.
TEST_F(DictionariesWorld, HostileAndBrokenExtensionsAreRefused)
{
    // A valid dictionaries.xcu, used by the rows whose fault lies elsewhere in the archive, so
    // that it can't be the cause of their refusal.
    const QString good = "'''" + Xcu("%origin%/en_US.aff %origin%/en_US.dic", "en-US") + "'''";
    const QString files = "z.write(debian + 'en_US.aff', 'en_US.aff')\nz.write(debian + 'en_US.dic', 'en_US.dic')\n";
    // The three messages tell the stages apart: unpacking the archive, parsing dictionaries.xcu,
    // and making sense of its nodes and locations. Which one a row expects therefore says how far
    // the installation got.
    const QString extract = "The specified dictionary file couldn't be extracted. Please make sure to specify a valid OpenOffice.org dictionary file.";
    const QString invalid = "The specified dictionary couldn't be loaded: the dictionaries.xcu file structure is invalid.";
    const QString loading = "The specified dictionary couldn't be loaded: error while loading the dictionaries.xcu file.";
    // These two files really exist where "%origin%/../../x" leads: up from the oxt-* extraction
    // folder, then up from the temporary folder. The row that uses them is thus refused for
    // leaving the extension, not because the files are missing.
    const QString outside = mlr::GetVolatileTempFolder() + "../x.dic";
    WriteText(outside, "1\nx\n");
    WriteText(mlr::GetVolatileTempFolder() + "../x.aff", "SET UTF-8\n");
    // In the symbolic link row, create_system 3 marks the entry as made on Unix, where the upper
    // 16 bits of external_attr are the file mode; 0o120777 is a link with all permissions. The
    // entry's content is the link's target.
    struct Case {
        const char* name;
        // The 2 GB row closes its archive and patches the bytes. The uncompressed size is at
        // offset 22 of a local header and 24 of a central one; the name's length is at 26 or 28,
        // the name itself at 30 or 46. Only big.dic is changed, so 8 bytes of data claim 2 GB.
        // Then z is opened on another file, so it is a usable archive again when the snippet ends.
        QString python; // null: the file is not made
        // The exact text of the only message the installation may show.
        QString message;
    } cases[] = {
        {"an entry ../evil.dic", files + "z.writestr('dictionaries.xcu', " + good + ")\nz.writestr(zipfile.ZipInfo('../evil.dic'), 'x')\n", extract},
        {"an absolute entry", files + "z.writestr('dictionaries.xcu', " + good + ")\nz.writestr(zipfile.ZipInfo('" + root.filePath("abs-evil.dic") + "'), 'x')\n", extract},
        {"a symbolic link", files + "z.writestr('dictionaries.xcu', " + good + ")\ni = zipfile.ZipInfo('link.dic')\ni.create_system = 3\n"
                                    "i.external_attr = (0o120777 << 16)\nz.writestr(i, '/etc/passwd')\n",
         extract},
        {"an entry declaring 2 GB", files + "z.writestr('dictionaries.xcu', " + good + ")\n"
                                            "z.writestr('big.dic', 'SIZEMARK')\nz.close()\n"
                                            "b = bytearray(open(path, 'rb').read())\n"
                                            "for sig, off in ((b'PK\\x03\\x04', 22), (b'PK\\x01\\x02', 24)):\n"
                                            "    i = 0\n"
                                            "    while True:\n"
                                            "        i = b.find(sig, i)\n"
                                            "        if i < 0: break\n"
                                            "        name_len = struct.unpack('<H', b[i + (26 if off == 22 else 28):][:2])[0]\n"
                                            "        name = b[i + (30 if off == 22 else 46):][:name_len]\n"
                                            "        if name == b'big.dic': b[i + off:i + off + 4] = struct.pack('<I', 2 * 1024 ** 3)\n"
                                            "        i += 4\n"
                                            "open(path, 'wb').write(b)\n"
                                            "z = zipfile.ZipFile(path + '.unused', 'w')\n",
         extract},
        {"a location leaving the extension", files + "z.writestr('dictionaries.xcu', '''" + Xcu("%origin%/../../x.aff %origin%/../../x.dic", "en-US") + "''')\n", invalid},
        {"a location without a word list", files + "z.writestr('dictionaries.xcu', '''" + Xcu("%origin%/en_US.aff", "en-US") + "''')\n", invalid},
        {"a missing file", QString(), "The specified dictionary can't be found. Please make sure the dictionary file exists and is readable."},
        {"not a zip", "z.close()\nopen(path, 'w').write('plain text')\nz = zipfile.ZipFile(path + '.unused', 'w')\n", extract},
        {"no dictionaries.xcu", files, "The specified dictionary is invalid. The dictionaries.xcu file does not exist."},
        {"bad XML", files + "z.writestr('dictionaries.xcu', '<component-data><node>')\n", loading},
        {"a document type", files + "z.writestr('dictionaries.xcu', \'\'\'<?xml version=\"1.0\"?><!DOCTYPE component-data [<!ENTITY e \"y\">]>"
                                    "<component-data><node name=\"a\"><node name=\"b\"><prop name=\"Format\"><value>DICT_SPELL</value></prop></node></node></component-data>\'\'\')\n",
         loading},
        {"no child node", files + "z.writestr('dictionaries.xcu', '<component-data><node name=\"ServiceManager\"/></component-data>')\n", invalid},
        {"unknown locales", files + "z.writestr('dictionaries.xcu', '''" + Xcu("%origin%/en_US.aff %origin%/en_US.dic", "xx-YY") + "''')\n",
         "The locales specified by this dictionary are invalid or unknown: \"xx-YY\"."},
        {"no spelling entry", files + "z.writestr('dictionaries.xcu', '''" + Xcu(QString(), QString()) + "''')\n",
         "The specified dictionary file contains no spelling dictionary."},
    };
    // With a dictionary already in the user folder, comparing the listing catches removed files as
    // well as added ones.
    Describe(userFolder(), "kept", "[dictionary]\nlocale=1033\n");
    const QStringList listing = UserListing();
    // Each archive is named by its row's index, the distance of the row from the start of the
    // array: the first is case0.oxt. The missing file has index 6, so no case6.oxt is made. The
    // loop below derives the same names, so both have to change together.
    QList<std::pair<QString, QString>> made;
    for (const Case& c : cases)
        if (!c.python.isNull())
            made.push_back({QStringLiteral("case%1.oxt").arg(&c - cases), c.python});
    MakeExtensions(made);
    TMlrDictionaries& d = Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The history collects over all rows; emptied here, it holds this row's messages alone.
        notification->history.clear();
        const QString oxt = c.python.isNull() ? root.filePath("missing.oxt") : root.filePath(QStringLiteral("case%1.oxt").arg(&c - cases));
        EXPECT_FALSE(d.InstallOOoDictionay(oxt));
        // Comparing the whole list also fails when a second message follows the right one.
        EXPECT_EQ(Messages(), QStringList{c.message});
        EXPECT_EQ(UserListing(), listing);
        // A refused installation has to remove its extraction folder as well, at whatever stage it
        // stopped.
        EXPECT_TRUE(QDir(mlr::GetVolatileTempFolder()).entryList({"oxt-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
    // Nothing landed beside the temporary folders or the test's own.
    for (const QString& folder : {mlr::GetVolatileTempFolder() + "..", root.path(), QDir::tempPath()})
        EXPECT_FALSE(QFileInfo::exists(folder + "/evil.dic")) << folder.toStdString();
    // The absolute entry names this very path, so it would be here if the name had been followed.
    EXPECT_FALSE(QFileInfo::exists(root.filePath("abs-evil.dic")));
    // Only "kept" is known; no refused extension has been registered.
    EXPECT_EQ(d.GetDictionariesCount(), 1);
}

// A failed copy leaves the installed dictionary of that name whole, and says where it failed.
TEST_F(DictionariesWorld, AFailedInstallKeepsTheInstalledDictionary)
{
    const QString oxt = MakeExtension("dict-en.oxt", QStringLiteral("z.write(debian + 'en_US.aff', 'en_US.aff')\nz.write(debian + 'en_US.dic', 'en_US.dic')\n"
                                                                  "z.writestr('dictionaries.xcu', %1)\n")
                                                       .arg("'''" + Xcu("%origin%/en_US.aff %origin%/en_US.dic", "en-US") + "'''"));
    // The installed dictionary is German and the extension English, both under the name dict-en,
    // so a file that was replaced after all changes its sum.
    Describe(userFolder(), "dict-en", "[dictionary]\nlocale=1031\n", "de_DE");
    // Taken before the installation, to be compared with the files afterwards.
    const QString dic = Md5(userFolder() + "dict-en.dic"), info = Md5(userFolder() + "dict-en.info");
    // The word list's temporary name is taken by a folder: its copy fails.
    ASSERT_TRUE(QDir().mkpath(userFolder() + QStringLiteral("dict-en.dic.%1.tmp/x").arg(QCoreApplication::applicationPid())));
    // The temporary name contains the process id, which the test knows because it runs in the same
    // process. The folder in its place has a subfolder, so it can't be removed as an empty one
    // either.
    TMlrDictionaries& d = Load();
    EXPECT_FALSE(d.InstallOOoDictionay(oxt));
    EXPECT_EQ(Messages(), QStringList{QStringLiteral("The specified dictionary couldn't be installed into \"%1\".").arg(userFolder())});
    EXPECT_EQ(Md5(userFolder() + "dict-en.dic"), dic);
    EXPECT_EQ(Md5(userFolder() + "dict-en.info"), info);
    // The affix file's temporary copy must not stay behind when the word list's copy fails.
    EXPECT_FALSE(QFileInfo::exists(userFolder() + QStringLiteral("dict-en.aff.%1.tmp").arg(QCoreApplication::applicationPid())));
    EXPECT_TRUE(debugLog->errors.contains("TMlrDictionaries.InstallOOoDictionay.OOoInstallFiles"));
    // The locale is still the old description's 1031, not the extension's 1033.
    EXPECT_EQ(Locales(d.GetDictionariesList()), QStringList{"1031"});
}

// Live spelling runs in the current editor while it has the focus; the other rich-text
// controls are checked as the user types them, unless a negative Tag (theirs or a
// parent's) excludes them; pausing stops both.
TEST_F(DictionariesWorld, LiveSpellingFollowsTheFocusAndTheTag)
{
    Describe(systemFolder(), "en_US", "[dictionary]\nlocale=1033\n");
    TMlrDictionaries& d = Load();
    ASSERT_TRUE(d.EnableDictionary(1033, true));
    WaitLoaded(d);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* current = new mlr::richtext::MlrRichEdit(&window);
    auto* other = new mlr::richtext::MlrRichEdit(&window);
    auto* box = new QWidget(&window);
    auto* excluded = new mlr::richtext::MlrRichEdit(box);
    // The Tag is set on the parent only; the editor inside has none of its own, so its exclusion
    // must come from looking up the parents.
    box->setProperty("Tag", -1);
    for (QWidget* w : {static_cast<QWidget*>(current), static_cast<QWidget*>(other), box})
        layout->addWidget(w);
    for (auto* e : {current, other, excluded})
        e->setPlainText("Thiss is wrongg.");
    window.show();
    QApplication::setActiveWindow(&window);
    d.SetLiveSpellViews(std::make_shared<TMlrRichLiveSpellViews>());
    d.Hooks.actionModuleExists = [] { return true; };
    QWidget* attached = current;
    d.Hooks.currentRichEditor = [&attached] { return attached; };
    // The marked words in the order of the marks.
    auto words = [](mlr::richtext::MlrRichEdit* e) {
        QStringList out;
        for (const auto& m : e->LiveSpell().Marks())
            out << m.word;
        return out;
    };

    current->setFocus();
    QCoreApplication::processEvents();
    d.UpdateLiveSpell();
    EXPECT_TRUE(current->LiveSpell().IsActive());
    EXPECT_FALSE(d.CheckAsYouType()) << "off while the current editor is spelled";
    EXPECT_EQ(words(current), (QStringList{"Thiss", "wrongg"}));

    // The focus moves on: the current editor's marks go, the other control is checked as
    // typed, the excluded one never.
    other->setFocus();
    QCoreApplication::processEvents();
    d.UpdateLiveSpell();
    EXPECT_TRUE(words(current).isEmpty());
    // The other control already has the focus when this turns on, so nothing has told it to start.
    // That is why the focus goes back and forth below.
    EXPECT_TRUE(d.CheckAsYouType());
    // Check-as-you-type follows the next focus change that reaches the other control.
    current->setFocus();
    other->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(words(other), (QStringList{"Thiss", "wrongg"}));
    excluded->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(words(other).isEmpty()) << "left: cleared";
    EXPECT_FALSE(excluded->LiveSpell().IsActive());
    // A check that flags every word is handed in directly, so a control that stays inactive can't
    // be explained by a missing check or by correct text.
    excluded->LiveSpell().isMisspelled = [](const QString&) { return true; };
    excluded->LiveSpell().Start();
    EXPECT_FALSE(excluded->LiveSpell().IsActive()) << "a parent's negative Tag excludes it";

    // Pausing clears the current editor and stops checking as typed.
    attached = current;
    current->setFocus();
    QCoreApplication::processEvents();
    d.UpdateLiveSpell();
    // There must be marks first, or their absence after pausing would prove nothing.
    ASSERT_FALSE(words(current).isEmpty());
    d.PauseLiveSpell();
    EXPECT_TRUE(words(current).isEmpty());
    EXPECT_FALSE(d.CheckAsYouType());

    // The apostrophe switch: "l'exemple" is one word only while it is on.
    current->setPlainText("l'exemplee");
    // The update also takes live spelling out of the pause. With the switch off the apostrophe
    // separates words, and only the second part is marked.
    d.UpdateLiveSpell();
    EXPECT_EQ(words(current), (QStringList{"exemplee"}));
    // The switch belongs to no object and holds for the whole process. It is set back at the end,
    // and only EXPECTs stand in between, so a failed comparison doesn't skip that.
    mlr::spell::SetApostropheInWords(true);
    d.UpdateLiveSpell();
    EXPECT_EQ(words(current), (QStringList{"l'exemplee"}));
    mlr::spell::SetApostropheInWords(false);
}

namespace {

// Live-spelling views that record what the dictionaries ask of them; the controls are
// plain objects named by their object names, the focus is wherever the test puts it.
class RecordingViews : public IMlrLiveSpellViews {
public:
    // Null stands for no focus in any known control.
    QObject* focused = nullptr;
    // Each call as text, in order; the tests compare the whole list, so an extra or repeated call
    // fails too.
    QStringList calls;
    TMisspelledCheck check; // the last one a start handed in
    // Kept so that the test can report focus changes itself, without windows or events.
    TFocusHandler focusHandler;
    QObject* FocusedControl() override { return focused; }
    // Without the null check, a null control would count as focused while nothing has the focus.
    bool HasFocus(QObject* aControl) override { return aControl && aControl == focused; }
    void Start(QObject* aControl, const TMisspelledCheck& aCheck) override
    {
        calls << "start " + aControl->objectName();
        check = aCheck;
    }
    void Clear(QObject* aControl) override { calls << "clear " + aControl->objectName(); }
    void Revalidate(QObject* aControl, const QString& aWord) override { calls << "revalidate " + aControl->objectName() + " " + aWord; }
    void WatchFocus(TFocusHandler aHandler) override
    {
        focusHandler = std::move(aHandler);
        // Asks the member, because the parameter has been moved from. An empty handler is how the
        // dictionaries end the watch.
        calls << (focusHandler ? "watch" : "unwatch");
    }
};

} // namespace

// Without views (no window) the dictionaries are a spelling service: words are checked,
// suggested and added, and no control is marked, not even the focused current editor.
TEST_F(DictionariesWorld, WithoutViewsWordsAreCheckedAndNothingIsMarked)
{
    Describe(systemFolder(), "en_US", "[dictionary]\nlocale=1033\n");
    TMlrDictionaries& d = Load();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* current = new mlr::richtext::MlrRichEdit(&window);
    auto* other = new mlr::richtext::MlrRichEdit(&window);
    layout->addWidget(current);
    layout->addWidget(other);
    current->setPlainText("Thiss is wrongg.");
    other->setPlainText("Thiss is wrongg.");
    window.show();
    QApplication::setActiveWindow(&window);
    current->setFocus();
    QCoreApplication::processEvents();
    // The hooks are set as in a program with a window, so the missing views are the only reason
    // that nothing is marked.
    d.Hooks.actionModuleExists = [] { return true; };
    d.Hooks.currentRichEditor = [current] { return current; };

    ASSERT_TRUE(d.EnableDictionary(1033, true));
    WaitLoaded(d);
    EXPECT_TRUE(d.IsMisspelled("wrongg"));
    EXPECT_FALSE(d.IsMisspelled("wrong"));
    EXPECT_TRUE(d.Suggestions("wrongg").contains("wrong"));
    d.UpdateLiveSpell();
    other->setFocus();
    QCoreApplication::processEvents();
    // Check-as-you-type is switched on by the dictionaries' own state, whether or not there are
    // views to carry it out.
    EXPECT_TRUE(d.CheckAsYouType());
    for (auto* e : {current, other}) {
        EXPECT_FALSE(e->LiveSpell().IsActive());
        EXPECT_TRUE(e->LiveSpell().Marks().isEmpty());
    }
    // Has no views to pass the call to, and must come through without an error in the log.
    d.ClearLiveSpell(current);
    d.AddToUserDictionary("wrongg");
    // The added word counts at once, with no reload in between.
    EXPECT_FALSE(d.IsMisspelled("wrongg")) << "added";
    d.PauseLiveSpell();
    EXPECT_TRUE(debugLog->errors.isEmpty()) << debugLog->errors.join('\n').toStdString();
}

// With views, each change of the active set, each focus change and each spelling-menu
// action reaches them as the live spelling's calls, with the dictionaries' own check.
TEST_F(DictionariesWorld, ViewsGetTheLiveSpellingCalls)
{
    Describe(systemFolder(), "en_US", "[dictionary]\nlocale=1033\n");
    Describe(systemFolder(), "de_DE", "[dictionary]\nlocale=1031\n", "de_DE");
    TMlrDictionaries& d = Load();
    // The test shares ownership, so the recorder is still there after the dictionaries are
    // destroyed at the end.
    auto views = std::make_shared<RecordingViews>();
    d.SetLiveSpellViews(views);
    // The focus is watched from the moment the views are set, before any dictionary is active.
    EXPECT_EQ(views->calls, QStringList{"watch"});
    ASSERT_TRUE(views->focusHandler);
    // Plain objects will do: the dictionaries hand controls on to the views and need nothing of a
    // rich-text editor themselves.
    QObject editor, other;
    editor.setObjectName("editor");
    other.setObjectName("other");
    d.Hooks.actionModuleExists = [] { return true; };
    d.Hooks.currentRichEditor = [&editor] { return &editor; };
    views->focused = &editor;

    // The steps build on one another: focus, active set and hooks carry over, so they can't be
    // reordered or run alone. For example, the added word is revalidated in the current editor
    // although the step before left the focus on the other control.
    struct Step {
        const char* name;
        // A failed ASSERT inside ends only this function, not the test; the comparison of the
        // calls still follows.
        std::function<void()> act;
        QStringList calls;
    } steps[] = {
        // Paused for the change, started at once and again once the load is back.
        {"English activated while the current editor has the focus", [&] { ASSERT_TRUE(d.EnableDictionary(1033, true)); WaitLoaded(d); },
         {"clear editor", "start editor", "start editor"}},
        {"the focus left the current editor", [&] { views->focused = &other; d.UpdateLiveSpell(); }, {"clear editor"}},
        {"the focus entered another control", [&] { views->focusHandler(&editor, &other); }, {"start other"}},
        {"the focus stayed in the control", [&] { views->focusHandler(&other, &other); }, {}},
        {"the focus left the other control", [&] { views->focusHandler(&other, nullptr); }, {"clear other"}},
        {"German switched on, the focus elsewhere: the other control left is cleared", [&] { views->focused = &other; d.SwitchDictionaryStatus(1031); WaitLoaded(d); },
         {"clear editor", "clear other", "clear editor", "clear editor"}},
        {"a word added from the current editor's menu", [&] { d.AddToUserDictionary("Hauss"); }, {"revalidate editor Hauss"}},
        {"a control's marks dropped", [&] { d.ClearLiveSpell(&other); }, {"clear other"}},
        {"every dictionary off", [&] { views->focused = &editor; d.DisableAllDictionaries(); }, {"clear editor"}},
        {"no action module", [&] { d.Hooks.actionModuleExists = [] { return false; }; d.UpdateLiveSpell(); d.PauseLiveSpell(); }, {}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Each step is compared with its own calls only.
        views->calls.clear();
        s.act();
        EXPECT_EQ(views->calls, s.calls);
    }
    // The check the controls got answers from the active dictionaries...
    ASSERT_TRUE(views->check);
    // The last step left this hook answering false.
    d.Hooks.actionModuleExists = [] { return true; };
    // German alone becomes active, so "Haus" is right and "wrongg" is wrong by its word list,
    // while "Hauss" passes only as an added word.
    ASSERT_TRUE(d.EnableDictionary(1031, true));
    WaitLoaded(d);
    EXPECT_FALSE(views->check("Hauss")) << "added to the user dictionary";
    EXPECT_TRUE(views->check("wrongg"));
    EXPECT_FALSE(views->check("Haus"));
    // ... and, like the focus handler, outlives them harmlessly.
    views->calls.clear();
    // A copy, since ending the watch empties the recorder's own handler.
    const auto handler = views->focusHandler;
    // Destroys the object that d refers to; from here on d must not be used.
    dictionaries.reset();
    EXPECT_EQ(views->calls, QStringList{"unwatch"});
    // The same check called this word misspelled before; with the dictionaries gone it answers
    // false, so a control still holding it marks nothing.
    EXPECT_FALSE(views->check("wrongg"));
    // Earlier this focus change gave "start other"; now it must reach neither the destroyed object
    // nor the views.
    handler(&editor, &other);
    EXPECT_EQ(views->calls, QStringList{"unwatch"});
    EXPECT_TRUE(debugLog->errors.isEmpty()) << debugLog->errors.join('\n').toStdString();
}
