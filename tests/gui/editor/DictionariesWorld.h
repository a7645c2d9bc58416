/*
 * Runs the real TMlrDictionaries against throwaway folders and reads back what it loaded, reported
 * and left on disk. SetUp points the program folder at a temporary root and registers fake logging
 * and notification with the settings. A test then lays out files with Describe or MakeExtensions
 * and calls Load, which returns after the background loading ends or its wait times out. Messages
 * and UserListing show the outcome. The folders come into being only when something is written to
 * them.
 */
#pragma once
// The spell-check dictionaries on folders of their own: a program folder whose
// "Dictionaries/" is the system folder, a user folder, recorded notifications and debug
// log, and the extensions the tests build with Python's zipfile.
#include "libs/core/TMlrCliOptionsSettings.h"
#include "libs/common/MlrUtils.h"
#include "libs/editor/TMlrDictionaries.h"
#include "libs/platform/container/MlrContainer.h"
#include "tests/support/CoreTestServices.h"
#include "tests/support/FakeServices.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace dictionariestest {

// Ends in a slash because file names are appended directly. Describe fails its test where the
// asked-for dictionary isn't installed here.
inline const QString kDebian = QStringLiteral("/usr/share/hunspell/");

inline void WriteText(const QString& aPath, const QByteArray& aText)
{
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    // A failed ASSERT leaves only this helper: the failure is recorded, but the caller runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << aPath.toStdString();
    f.write(aText);
}

// Lets the worker's loads come back.
inline void WaitLoaded(TMlrDictionaries& aDictionaries)
{
    // Loading gets 60 seconds. Events are pumped rather than slept through, so that work queued
    // for this thread can run while it waits.
    QDeadlineTimer deadline(60000);
    while (aDictionaries.SpellChecker().IsLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(aDictionaries.SpellChecker().IsLoading());
}

class DictionariesWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before InitializeUtils and before any TMlrDictionaries exists, so that neither can
        // see another program folder.
        qputenv("MLR_PROGRAM_FOLDER", root.filePath("program").toUtf8());
        mlr::InitializeUtils();
        debugLog = std::make_shared<mlrtest::FakeDebugLogging>();
        notification = std::make_shared<mlrtest::FakeNotification>();
        auto& c = mlrtest::ResetWithCoreServices(debugLog, notification);
        settings = std::make_shared<TMlrCliOptionsSettings>(nullptr, nullptr);
        settings->SetDictionariesUserPath(userFolder());
        // The lambda holds its own shared pointer to the same object, so a later change through
        // the settings member also reaches code that resolves the interface.
        auto s = settings;
        c.RegisterType<IMlrCliOptionsSettings>(mlr::di::Lifetime::Singleton, [s](mlr::di::Container&) { return s; });
        c.Build();
    }
    void TearDown() override
    {
        // Destroyed while the services are still registered; left to the fixture's destructor, it
        // would outlive the container's content.
        dictionaries.reset();
        qunsetenv("MLR_PROGRAM_FOLDER");
        mlr::di::GlobalContainer().Reset();
    }
    QString systemFolder() const { return root.filePath("program/Dictionaries") + "/"; }
    QString userFolder() const { return root.filePath("user") + "/"; }
    // A description beside a copy of Debian's word list and affix file of that language.
    void Describe(const QString& aFolder, const QString& aName, const QByteArray& anInfo, const QString& aDebian = "en_US")
    {
        // Goes first because it also creates the folder, which QFile::copy doesn't do.
        WriteText(aFolder + aName + ".info", anInfo);
        for (const char* ext : {".aff", ".dic"}) {
            // QFile::copy refuses to overwrite, so describing the same name twice needs the old
            // copy gone.
            QFile::remove(aFolder + aName + ext);
            ASSERT_TRUE(QFile::copy(kDebian + aDebian + ext, aFolder + aName + ext));
        }
    }
    TMlrDictionaries& Load()
    {
        // On a second call the new object is built before the old one is destroyed, and references
        // from the earlier Load then dangle.
        dictionaries = std::make_unique<TMlrDictionaries>();
        dictionaries->ReloadDictionaries();
        WaitLoaded(*dictionaries);
        return *dictionaries;
    }
    // The notifications' texts, oldest first.
    QStringList Messages() const
    {
        QStringList out;
        // Prepending reverses the history: entries c, b, a come out as a, b, c.
        for (const auto& n : notification->history)
            out.prepend(n.Msg);
        return out;
    }
    // Hidden entries are included so that leftovers show up too; sorting by name gives a stable
    // order to compare.
    QStringList UserListing() const { return QDir(userFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name); }

    // Builds extensions with Python's zipfile, all in one run of it: each body is Python
    // working on `z` (an open ZipFile) whose file is `path`, with `debian` the folder of
    // Debian's dictionaries. The paths, in order.
    QStringList MakeExtensions(const QList<std::pair<QString, QString>>& aNamesAndBodies)
    {
        QString script = QStringLiteral("import zipfile, struct\ndebian = '%1'\n").arg(kDebian);
        QStringList paths;
        for (const auto& [name, body] : aNamesAndBodies) {
            paths << root.filePath(name);
            // Both values go in with one arg call, so a "%1" inside a body stays as it is. Bodies
            // start at column zero, and a name can't contain a single quote. Closing writes the
            // zip's directory.
            script += QStringLiteral("path = '%1'\nz = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)\n%2\nz.close()\n").arg(paths.back(), body);
        }
        const auto r = mlrtest::RunProgram("python3", {"-c", script});
        // An exception in one body ends the whole run, so later archives are missing though their
        // paths are still returned.
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return paths;
    }
    QString MakeExtension(const QString& aName, const QString& aBody) { return MakeExtensions({{aName, aBody}}).first(); }

    QTemporaryDir root;
    std::shared_ptr<mlrtest::FakeDebugLogging> debugLog;
    std::shared_ptr<mlrtest::FakeNotification> notification;
    std::shared_ptr<TMlrCliOptionsSettings> settings;
    std::unique_ptr<TMlrDictionaries> dictionaries;
};

// The "dictionaries.xcu" of an extension: a hyphenation entry, then the spelling entry.
inline QString Xcu(const QString& aLocations, const QString& aLocales, bool aHyphenationFirst = true)
{
    QString nodes;
    if (aHyphenationFirst)
        nodes += "<node oor:name=\"HyphDic_en_US\" oor:op=\"fuse\"><prop oor:name=\"Locations\" oor:type=\"oor:string-list\"><value>%origin%/hyph_en_US.dic</value></prop>"
                 "<prop oor:name=\"Format\" oor:type=\"xs:string\"><value>DICT_HYPH</value></prop>"
                 "<prop oor:name=\"Locales\" oor:type=\"oor:string-list\"><value>en-US</value></prop></node>";
    // A null string leaves the spelling entry out, and aLocales with it; an empty but non-null one
    // keeps the entry with an empty value. Values go in unescaped, so they must already be valid
    // XML text.
    if (!aLocations.isNull())
        nodes += QStringLiteral("<node oor:name=\"HunSpellDic_en\" oor:op=\"fuse\"><prop oor:name=\"Locations\" oor:type=\"oor:string-list\"><value>%1</value></prop>"
                                "<prop oor:name=\"Format\" oor:type=\"xs:string\"><value>DICT_SPELL</value></prop>"
                                "<prop oor:name=\"Locales\" oor:type=\"oor:string-list\"><value>%2</value></prop></node>")
                     .arg(aLocations, aLocales);
    // The leading U+FEFF becomes a byte order mark, EF BB BF, once the text is encoded as UTF-8.
    return QString(QChar(0xFEFF)) + QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<oor:component-data xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                          "oor:name=\"Linguistic\" oor:package=\"org.openoffice.Office\"><node oor:name=\"ServiceManager\">"
                          "<node oor:name=\"Dictionaries\">%1</node></node></oor:component-data>\n")
        .arg(nodes);
}

} // namespace dictionariestest
