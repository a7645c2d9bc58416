// The project options' "Update Dictionary" against the spell-check dictionaries: shown while
// the project language has no active dictionary, activating an installed one on Yes, and
// offering the download page for a language without one.
#include "LifeWorld.h"

#include "libs/content/MlrContentObjects.h"
#include "libs/content/TMlrProjects.h"
#include "libs/editor/TMlrDictionaries.h"
#include "libs/server/MlrProjectIds.h"
#include "gui/shell/TMlrUI.h"
#include "gui/shell/TfrmProjectOptions.h"
#include "gui/shell/TmodGeneral.h"
#include "gui/shell/TwinMain.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QScopeGuard>

using namespace shelltest;


using ProjectDictionary = LifeWorldTest;

TEST_F(ProjectDictionary, UpdateDictionaryFollowsTheLanguagesDictionary)
{
    const QString file = MakeProject("lang.mlr");
    ASSERT_TRUE(modGeneral->OpenProject(file, true, false));
    MlrUI->SetCurrentTopic(mlr::server::ProjectTopicId);
    ShellWorld::Flush();
    auto* page = static_cast<TfrmProjectOptions*>(frmProjectOptions);
    ASSERT_EQ(winMain->CurrentFrame(), page);
    ASSERT_EQ(page->cbProjectLanguage->currentData().toInt(), 1033);
    ASSERT_TRUE(MlrDictionaries->GetDictionaryInfo(1033).localeid == 1033) << "the program's en_US";
    EXPECT_FALSE(MlrDictionaries->GetDictionaryInfo(1033).active);
    EXPECT_FALSE(page->lblUpdateDictionary->isHidden());

    // Installed, not active: Yes activates it alone and hides the label.
    const size_t mark = Mark();
    boxes->answers.push_back(QMessageBox::Yes);
    page->lblUpdateDictionaryClick();
    ASSERT_EQ(Since(mark).size(), 1u);
    EXPECT_EQ(Since(mark)[0].text, "The corresponding dictionary is not currently active for this project. Would you like to activate it now ?");
    EXPECT_TRUE(MlrDictionaries->GetDictionaryInfo(1033).active);
    EXPECT_TRUE(page->lblUpdateDictionary->isHidden());

    // A language without a dictionary shows the label again; Yes opens the download page.
    page->cbProjectLanguage->setCurrentIndex(page->cbProjectLanguage->findData(1036));
    EXPECT_FALSE(page->lblUpdateDictionary->isHidden());
    // (The address itself is the installation window's, checked with its window.)
    boxes->answers.push_back(QMessageBox::No);
    page->lblUpdateDictionaryClick();
    EXPECT_EQ(Since(mark).back().text, "The corresponding dictionary is not installed on this system. Would you like to download it now ?");
    page->cbProjectLanguage->setCurrentIndex(page->cbProjectLanguage->findData(1033));
    EXPECT_TRUE(page->lblUpdateDictionary->isHidden());
}
