/*
 * Provides the fixture for tests of the rich-text actions: an edit, a panel acting on it and one
 * action for each registered class name. A test fills the edit with Type, places the selection,
 * prepares the answer to a dialog with Answering if the action opens one, and then calls Run. The
 * result is read from the edit itself or written to a DOCX file and examined by a Python script.
 */
#pragma once
// A rich-text edit on a panel that holds every ready-made action, and the readers the
// tests judge its output with.
#include "gui/platform/richactions/RichActionDialogs.h"
#include "gui/platform/richactions/RichActions.h"
#include "libs/platform/richtext/RichDocxWriter.h"
#include "libs/platform/richtext/RichTextFormats.h"
#include "gui/platform/forms/TMlrColorDialog.h"
#include "tests/support/TestArtifacts.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QApplication>
#include <QMouseEvent>
#include <QSpinBox>
#include <QJsonArray>
#include <QUrl>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace richactionstest {

using namespace mlr::richactions;
using mlr::richtext::MlrRichEdit;

class RichActionsWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit = std::make_unique<MlrRichEdit>();
        edit->resize(500, 300);
        panel = std::make_unique<TMlrRichActionPanel>();
        // Every action is built from its class name and kept under it, which is how A() and Run()
        // find it.
        for (const QString& name : RichActionClassNames())
            actions[name] = CreateRichAction(name, *panel, panel.get());
        panel->SetDefaultControl(edit.get());
    }
    void TearDown() override
    {
        // The runners are shared by all panels and may hold references to a finished test's
        // locals, so they are emptied after each test.
        TMlrRichActionPanel::Runner() = {};
        mlr::forms::TMlrColorDialog::Runner() = {};
    }

    // The next dialog an action runs is shown, its picture kept as the artifact, filled by
    // fill and then accepted (or not).
    template <class Form>
    void Answering(const char* artifact, std::function<void(Form&)> fill, bool accept = true)
    {
        // Captures by copy, because the runner is called after Answering has returned. Nothing
        // here removes it before TearDown, so a later dialog meets the same answer unless
        // Answering is called again.
        TMlrRichActionPanel::Runner() = [=](QDialog& d) {
            auto* form = dynamic_cast<Form*>(&d);
            EXPECT_NE(form, nullptr) << artifact;
            // A dialog of another class fails the test and is answered as cancelled, so fill never
            // receives a null form.
            if (!form)
                return false;
            d.adjustSize();
            d.show();
            // The picture is taken before fill runs and shows the dialog as the action opened it.
            EXPECT_FALSE(mlrtest::SaveArtifact(d.grab().toImage(), QString::fromLatin1(artifact)).isEmpty());
            fill(*form);
            d.hide();
            return accept;
        };
    }

    TrvAction* A(const char* name) { return actions.at(QString::fromLatin1(name)); }
    void Run(const char* name)
    {
        // Brings the enabled states up to date with the current text and selection; a disabled
        // action would ignore trigger().
        panel->UpdateActions();
        ASSERT_TRUE(A(name)->isEnabled()) << name;
        A(name)->trigger();
    }
    // Paragraphs of plain text, the caret at the start.
    void Type(const QStringList& paragraphs)
    {
        QTextCursor c = edit->textCursor();
        for (int i = 0; i < paragraphs.size(); ++i) {
            // Breaks go between paragraphs only: three texts make two breaks and no empty
            // paragraph at the end.
            if (i > 0)
                c.insertBlock();
            mlr::richtext::InsertTypedText(c, paragraphs[i]);
        }
        c.setPosition(0);
        edit->setTextCursor(c);
    }
    void Select(int from, int to)
    {
        QTextCursor c = edit->textCursor();
        c.setPosition(from);
        // The caret ends at to and the anchor stays at from; equal positions give a bare caret,
        // which CaretAt relies on.
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit->setTextCursor(c);
    }
    // The range of a text's first occurrence.
    void SelectText(const QString& text)
    {
        // The index serves as a document position because a paragraph break counts as one
        // character in both: after the paragraphs ab and cd, cd is found at 3.
        const int at = edit->Document().toPlainText().indexOf(text);
        ASSERT_GE(at, 0) << text.toStdString();
        Select(at, at + static_cast<int>(text.size()));
    }
    void CaretAt(int position) { Select(position, position); }

    QString WriteDocx()
    {
        const QString path = dir.filePath(QStringLiteral("topic.docx"));
        mlr::richtext::DocxWriter w(edit->Document(), edit->Style(), edit->hooks);
        EXPECT_TRUE(w.Write(path)) << w.ErrorString().toStdString();
        return path;
    }

    // Python reads word/document.xml and answers the script's JSON.
    QJsonObject Python(const QString& script, const QStringList& args)
    {
        // The arguments follow the script text, so the script sees them from sys.argv[1] on.
        const auto r = mlrtest::RunProgram(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), script} + args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Output that isn't a JSON object gives an empty object, not an error.
        return QJsonDocument::fromJson(r.out).object();
    }

    QStringList errors;
    QTemporaryDir dir;
    std::unique_ptr<MlrRichEdit> edit;
    // Declared after the edit and so destroyed before it; the panel never outlives the control it
    // was given.
    std::unique_ptr<TMlrRichActionPanel> panel;
    std::map<QString, TrvAction*> actions;
};

} // namespace richactionstest
