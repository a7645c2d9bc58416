// The dictionaries' windows and menus in the main window on the sample project: the
// installation window with its open dialog, its messages and its link, the spelling
// options with their check boxes, and the ribbon's dictionary menu.
#include "DialogsWorld.h"

#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/editor/TMlrDictionaries.h"
#include "gui/editor/dialogs/TwinInstallDictionaries.h"
#include "gui/editor/dialogs/TwinSpellingOptions.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/platform/ribbon/TMlrRibbonMenu.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TMlrMainRibbon.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"
#include "tests/gui/editor/DictionariesWorld.h"
#include "tests/support/TestArtifacts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>

using namespace dialogstest;

namespace {

// Drives the dictionary windows by calling their methods directly and checks the effect on the
// shared dictionaries object, the notifications and the main window's actions. One test packs an
// extension, picks it through a replaced file dialog, and installs it after a failed attempt with
// a missing file. The other switches a dictionary on in the spelling options and off again in the
// ribbon's menu, so its second half depends on the state the first half leaves. Messages arrive by
// two ways: failures through the notification service, the success text through the dialogs' hook.
QStringList Notified()
{
    QStringList out;
    // Prepending reverses the service's order, so the last element of the result is the service's
    // first entry.
    for (const auto& n : mlr::di::GlobalContainer().Resolve<IMlrCliServiceUserNotification>()->GetPastNotifications())
        out.prepend(n.Msg);
    return out;
}

// Packs the system's en_US Hunspell files but declares them as en-GB in dictionaries.xcu. The
// installed dictionary thus has a locale of its own and can't be mistaken for the program's en_US.
// The script gets the target path as argv[1] and the xcu text as argv[2]; python3 and the files
// under /usr/share/hunspell must be present.
QString MakeEnglishExtension(const QString& aPath)
{
    const QString script = QStringLiteral("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                          "z.write('/usr/share/hunspell/en_US.aff', 'en_US.aff')\nz.write('/usr/share/hunspell/en_US.dic', 'en_US.dic')\n"
                                          "z.writestr('dictionaries.xcu', sys.argv[2])\nz.close()\n");
    const auto r = mlrtest::RunProgram("python3", {"-c", script, aPath, dictionariestest::Xcu("%origin%/en_US.aff %origin%/en_US.dic", "en-GB")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return aPath;
}

} // namespace

class DictionaryWindows : public DialogsTest {};

TEST_F(DictionaryWindows, InstallWindow)
{
    const QString oxt = MakeEnglishExtension(dir.filePath("british.oxt"));
    TwinInstallDictionaries window(winMain);
    EXPECT_EQ(window.windowTitle(), "Install dictionaries...");
    EXPECT_EQ(window.HeaderTitle(), "Install new OpenOffice.org dictionaries");
    EXPECT_EQ(window.HeaderSubtitle(), "Specify a valid local OpenOffice.org dictionary file to install.");
    EXPECT_EQ(window.btnCreateProject->text(), "Install dictionary");
    EXPECT_TRUE(window.lblInformation->text().contains("Click here to download dictionaries..."));

    // The path box's button: the shared open dialog with the dictionary filter, put back after.
    modGeneral->OpenDialog.Filter = "Before|*.x";
    QStringList filters;
    QString filter, suffix;
    // Stands in for showing the dialog: it gets the prepared QFileDialog, chooses the extension
    // and returns true as if the user had confirmed. The shared filter has to be read in here,
    // since it is back to "Before|*.x" once BrowseDictionary returns.
    mlr::forms::TMlrFileDialog::Runner() = [&](QFileDialog& d) {
        filters = d.nameFilters();
        filter = modGeneral->OpenDialog.Filter;
        suffix = d.defaultSuffix();
        d.selectFile(oxt);
        return true;
    };
    // The runner is global and refers to this test's locals, so the guard clears it on every way
    // out, an early return from a failed ASSERT included.
    const auto unset = qScopeGuard([] { mlr::forms::TMlrFileDialog::Runner() = nullptr; });
    window.BrowseDictionary();
    EXPECT_EQ(filter, "OpenOffice.org dictionary file  (*.oxt)|*.oxt|All Files  (*.*)|*.*");
    // The filter string alternates description and pattern, so its four parts make two name
    // filters.
    EXPECT_EQ(filters.size(), 2);
    EXPECT_EQ(suffix, "oxt");
    EXPECT_EQ(window.edDictionaryPath->text(), oxt);
    EXPECT_EQ(modGeneral->OpenDialog.Filter, "Before|*.x");
    window.show();
    Shot(window, "install-dictionaries");

    // A failure keeps the window open with the installation's own message.
    window.edDictionaryPath->setText(dir.filePath("none.oxt"));
    EXPECT_FALSE(window.InstallDictionary());
    EXPECT_TRUE(window.isVisible());
    // For an empty list the index is -1 and value() gives an empty string, so a missing
    // notification fails the comparison instead of reading out of range.
    EXPECT_EQ(Notified().value(Notified().size() - 1),
              "The specified dictionary can't be found. Please make sure the dictionary file exists and is readable.");
    EXPECT_TRUE(messages.isEmpty());

    window.edDictionaryPath->setText(oxt);
    EXPECT_TRUE(window.InstallDictionary());
    EXPECT_EQ(messages, QStringList{"The specified dictionary has been installed."});
    EXPECT_EQ(window.result(), QDialog::Accepted);
    // The locale declared as en-GB is stored under 2057, while the program's English (United
    // States) is 1033 in the next test.
    EXPECT_EQ(MlrDictionaries->GetDictionaryInfo(2057).localeid, 2057u);

    // The link opens the extension site's search in the browser.
    frametest::UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    // Declared after the catcher and so destroyed before it: the handler is removed while its
    // receiver still exists.
    const auto unhandle = qScopeGuard([] { QDesktopServices::unsetUrlHandler("https"); });
    window.OpenDownloadPage();
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first().host(), "extensions.openoffice.org");
    EXPECT_EQ(catcher.urls.first().path(), "/search");
    // FullyEncoded keeps the escapes as they are sent; %5B, %5D and %3A stand for "[", "]" and
    // ":".
    EXPECT_EQ(catcher.urls.first().query(QUrl::FullyEncoded), "f%5B0%5D=field_project_tags%3A157");
    QFile::remove(mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>()->GetDictionariesUserPath() + "british.info");
}

TEST_F(DictionaryWindows, SpellingOptionsAndTheRibbonMenuSwitchDictionaries)
{
    ASSERT_GE(MlrDictionaries->GetDictionariesCount(), 1) << "the program's en_US";
    // Gives a known start: the check box must be clear, and the action's text later depends on
    // this one dictionary alone.
    MlrDictionaries->DisableAllDictionaries();
    // The spelling options list the dictionaries with their state; OK switches the changed.
    {
        TwinSpellingOptions window(winMain);
        ASSERT_GE(window.lbDictionaries->count(), 1);
        QListWidgetItem* english = window.lbDictionaries->findItems("English (United States)", Qt::MatchExactly).value(0);
        ASSERT_TRUE(english);
        EXPECT_EQ(english->checkState(), Qt::Unchecked);
        // Ticking the box only changes the list; the dictionary is switched when accept() runs,
        // after the picture is taken.
        english->setCheckState(Qt::Checked);
        window.show();
        Shot(window, "spelling-options");
        window.accept();
    }
    EXPECT_TRUE(MlrDictionaries->GetDictionaryInfo(1033).active);
    EXPECT_EQ(modGeneral->Action("actnSpellLanguage")->text(), "English (United States)");

    // The ribbon's menu: a checked entry per dictionary above the two commands; a click
    // switches it.
    mlr::ribbon::TMlrRibbonMenu menu;
    // The two commands go in first so that the fill has something to insert above; "Spelling
    // options" must still be the last entry afterwards.
    menu.addAction("Install more dictionaries...");
    menu.addAction("Spelling options");
    winMain->Ribbon()->FillDictionariesMenu(menu);
    QAction* entry = nullptr;
    for (QAction* a : menu.actions())
        if (a->text() == "English (United States)")
            entry = a;
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->isChecked());
    EXPECT_EQ(menu.actions().back()->text(), "Spelling options");
    // trigger() acts like a click: the checked entry is switched off, and with no dictionary left
    // active the action shows its fallback text.
    entry->trigger();
    EXPECT_FALSE(MlrDictionaries->GetDictionaryInfo(1033).active);
    EXPECT_EQ(modGeneral->Action("actnSpellLanguage")->text(), "No dictionaries enabled");
}
