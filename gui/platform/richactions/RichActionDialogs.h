#pragma once
// The ready-made actions that ask something first, and their dialogs. Each dialog is a
// QDialog of its own class whose fields tests fill before accepting it (the panel's
// Runner); the panel prepares every dialog (font, margins, OnCreateForm with its kind:
// "InsertTable", "Bookmarks", ...).
#include "gui/platform/richactions/RichActions.h"

#include <QDialog>

class QLabel;
class QMimeData;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace mlr::richactions {

// Rows and columns of a new table.
class TrvInsertTableForm : public QDialog {
    Q_OBJECT
public:
    explicit TrvInsertTableForm(QWidget* parent = nullptr);
    QSpinBox* seRows;
    QSpinBox* seColumns;
};

class TrvActionInsertTable : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionInsertTable, TrvAction)
public:
    int RowCount = 2, ColCount = 2;
protected:
    void Run(richtext::MlrRichView& control) override;
};

// The checkpoints of the document by name: add one at the caret, delete, go to.
class TrvBookmarksForm : public QDialog {
    Q_OBJECT
public:
    TrvBookmarksForm(richtext::MlrRichView& control, QWidget* parent = nullptr);
    QLabel* lblName;
    QLineEdit* txtName;
    QListWidget* lstBookmarks;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QPushButton* btnGoTo;
    // The named checkpoint at the caret's item; false when the caret's item has one
    // already or the name is empty or taken.
    bool AddBookmark(const QString& name);
    void DeleteBookmark(const QString& name);
    void GoToBookmark(const QString& name);
    QStringList Names() const;

private:
    void Fill();
    richtext::MlrRichView& m_control;
};

class TrvActionBookmarks : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionBookmarks, TrvAction)
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

// Inserts an equation item at the caret, starting with Expression.
class TrvActionInsertEquation : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionInsertEquation, TrvAction)
public:
    QString Expression = QStringLiteral("a=b+c");
protected:
    void Run(richtext::MlrRichView& control) override;
};

// The clipboard's formats the control can paste, one to choose; the first is chosen at the
// start.
class TrvPasteSpecialForm : public QDialog {
    Q_OBJECT
public:
    explicit TrvPasteSpecialForm(const QStringList& formats, QWidget* parent = nullptr);
    QListWidget* lstFormats;
    // Makes the format of that caption the chosen one; false when the list has none such.
    bool ChooseFormat(const QString& caption);
};

// Pastes the Clipboard in the one format chosen from those it offers; Cancel pastes nothing.
class TrvActionPasteSpecial : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionPasteSpecial, TrvAction)
public:
    // One format the control reads: its caption and the clipboard types that carry it.
    struct PasteFormat {
        QString caption;
        QStringList types;
    };
    // The formats data offers, in the order the control's own paste tries them.
    std::vector<PasteFormat> OfferedFormats(const QMimeData* data) const;
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

} // namespace mlr::richactions
