// The template editor as the program opens it: from the generate window's "Edit" on the
// selected build's template, and from the "Templates Editor" command with no template.
#include "GenWindowWorld.h"

#include "gui/editor/dialogs/TwinEditorPopup.h"
#include "gui/generation/TwinEditTemplate.h"
#include "gui/shell/TMlrAction.h"
#include "gui/shell/TmodGeneral.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Closes the template editor once it is shown and returns what it showed.
QString* CloseEditorWhenShown()
{
    static QString shown;
    shown.clear();
    QTimer::singleShot(0, [] {
        auto* editor = qobject_cast<TwinEditTemplate*>(QApplication::activeModalWidget());
        if (!editor)
            return;
        shown = editor->cmbTemplate->currentText();
        editor->btnCancel->click();
    });
    return &shown;
}

class TemplateEditorInProgramTest : public genwintest::SampleWindowTest {};

TEST_F(TemplateEditorInProgramTest, TheGenerateWindowAndTheCommandOpenIt)
{
    w.Select("CHM");
    shelltest::ShellWorld::Flush();
    ASSERT_TRUE(w.win->lnkEdit->isVisibleTo(w.win.get()));
    // A command-line world makes no generate window of its own: the hook is the program's.
    GeneratorHooks().editTemplate = [](const QString& aName, const QString& aKind) { TwinEditTemplate().EditTemplates(aName, aKind); };
    QString* shown = CloseEditorWhenShown();
    emit w.win->lnkEdit->linkActivated(QStringLiteral("#"));
    GeneratorHooks().editTemplate = nullptr;
    EXPECT_EQ(*shown, "[chm] " + w.win->Presenter.TemplateName() + " (Standard)") << "the build's template";

    TMlrAction* command = modGeneral->Action("actnReportTemplateEditor");
    ASSERT_TRUE(command && command->OnExecute);
    shown = CloseEditorWhenShown();
    command->OnExecute(*command);
    EXPECT_FALSE(shown->isEmpty()) << "the first template of the list";

    // The report pages' documents open in the content editor, not in snippet mode; an
    // empty part (a missing file) is an empty document.
    ASSERT_TRUE(EditTemplateHooks().editDocument);
    QByteArray document;
    bool snippet = true;
    QTimer::singleShot(0, [&] {
        auto* popup = qobject_cast<TwinEditorPopup*>(QApplication::activeModalWidget());
        if (!popup)
            return;
        snippet = popup->SnippetMode();
        popup->btnOk->click();
    });
    EXPECT_EQ(EditTemplateHooks().editDocument(nullptr, document), mrOk);
    EXPECT_FALSE(snippet);
    EXPECT_FALSE(document.isEmpty()) << "OK stores the edited document";
}

} // namespace
