// The customize-syntax-highlighters command in the main window: it opens the style editor
// with the action module's colour dialog and picture 27 on the boxes' empty buttons, on
// the settings' syntax folders.
#include "DialogsWorld.h"

#include "libs/core/IMlrCliOptionsSettings.h"
#include "gui/editor/TwinSyntaxHighlighterEdit.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TmodGeneral.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using namespace dialogstest;

class SyntaxWindowCommand : public DialogsTest {};

TEST_F(SyntaxWindowCommand, OpensTheStyleEditorWithTheModulesDialogAndPicture)
{
    auto settings = mlr::di::GlobalContainer().Resolve<IMlrCliOptionsSettings>();
    settings->SetSyntaxHighlightersUserPath(dir.filePath("syntax"));
    QAction* command = modGeneral->FindAction("actnTextSyntaxHighlightCustomize");
    ASSERT_TRUE(command);
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* window = qobject_cast<TwinSyntaxHighlighterEdit*>(QApplication::activeModalWidget());
        ASSERT_TRUE(window);
        seen = true;
        EXPECT_GT(window->lbLanguages->count(), 10);
        EXPECT_EQ(window->cmbColorForeground->ColorDialog, &modGeneral->ColorDialog);
        EXPECT_EQ(window->cmbColorBackground->ClearButton()->icon().pixmap(16, 16).toImage(),
                  modGeneral->ilSmallImages.Pixmap(27).toImage());
        window->btnCancel->click();
    });
    command->trigger();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("syntax")));
}
