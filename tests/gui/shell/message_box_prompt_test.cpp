/*
 * Clicks buttons in real message boxes and checks the number that Ask returns for them. Ask blocks
 * in the box's own event loop, so a zero-delay timer is queued before each call; it fires inside
 * that loop, finds the active modal box and clicks it.
 */
#include "gui/shell/TMlrMessageBoxPrompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

TEST(MessageBoxPrompt, AnswersWithTheButtonNumbers)
{
    const struct {
        QMessageBox::StandardButton press;
        TMlrMsgDlgButtons buttons;
        int result;
    } cases[] = {
        {QMessageBox::No, MlrButton(mbYes) | MlrButton(mbNo), mrNo},
        {QMessageBox::Yes, MlrButton(mbYes) | MlrButton(mbNo), mrYes},
        {QMessageBox::Cancel, MlrButton(mbOK) | MlrButton(mbCancel), mrCancel},
        {QMessageBox::Ok, 0, mrOk}, // no buttons asked: OK alone
    };
    TMlrMessageBoxPrompt prompt;
    for (const auto& c : cases) {
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            box->button(c.press)->click();
        });
        EXPECT_EQ(prompt.Ask(QStringLiteral("?"), mtConfirmation, c.buttons, -1), c.result);
    }
}

TEST(MessageBoxPrompt, AllIsAButtonOfItsOwnAndTheTypeGivesTheTitle)
{
    TMlrMessageBoxPrompt prompt;
    QString title;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Read before the click, because Ask closes the box and returns after it.
        title = box->windowTitle();
        // QMessageBox has no standard button for "All", so the button is found by its text, where
        // "&" marks the shortcut letter.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QLatin1String("&All"))
                b->click();
    });
    EXPECT_EQ(prompt.Ask(QStringLiteral("Replace?"), mtWarning, MlrButton(mbAll) | MlrButton(mbCancel), -1), mrAll);
    EXPECT_EQ(title, QStringLiteral("Warning"));
}
