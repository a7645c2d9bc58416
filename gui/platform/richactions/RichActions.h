#pragma once
// The ready-made rich-text actions: commands that act on one rich-text edit control on
// their own, and the panel of settings they share.
//
// TMlrRichActionPanel holds the settings and the default control, the editor every action
// of the panel acts on. No control means every action is disabled. The panel refreshes its
// actions' enabled and checked states when the control changes, moves its caret or
// selection, or changes its undo state; UpdateActions() refreshes them at once (the
// program's idle pass calls it, so a control turned read-only is seen too).
//
// Every action (TrvAction) is a QAction of its own class:
// - enabled from the control's state: a control that can't change (read-only, refused
//   content) disables every action that changes it; the table actions need the caret in a
//   table; undo and redo need a step to take;
// - checked from the format at the caret (the text style of the typing format, the
//   paragraph style and list of the caret's paragraph);
// - triggered, it changes the control as one undo step, through the rich-text layer's style
//   conversions, so that runs and paragraphs keep carrying style numbers.
// CreateRichAction makes an action from its class name ("TrvActionFontBold"), the way the
// program's action table names them.
//
// Texts: every action's caption and hint go through tr() in the context of its class.
// SetLanguage loads the German or French translation (":/richactions/richactions_de.qm",
// compiled into the library) or none (English), and Localize makes every action re-read
// its texts.
#include "gui/platform/richtext/RichControls.h"

#include <QAction>
#include <QFont>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QTranslator;
class QWidget;

namespace mlr::forms {
class TMlrColorDialog;
}

namespace mlr::richactions {

class TrvAction;

enum class RichActionLanguage { English, German, French };

class TMlrRichActionPanel : public QObject {
    Q_OBJECT
public:
    explicit TMlrRichActionPanel(QObject* parent = nullptr);
    ~TMlrRichActionPanel() override;

    // The control the actions act on; null detaches it.
    richtext::MlrRichView* DefaultControl() const { return m_control; }
    void SetDefaultControl(richtext::MlrRichView* control);

    // Shared settings.
    QString DialogFontName = QStringLiteral("Tahoma");
    int DefaultMargin = 10;
    QString Header = QStringLiteral("- &p -");
    QString HeaderFontName = QStringLiteral("Arial");
    int HeaderFontSize = 10;
    // The native document type.
    QString DefaultExt = QStringLiteral("mlc");
    bool NativeFormatLocalized = false;
    QString DefaultFilter = QStringLiteral("Manulore content file  (*.mlc)|*.mlc");
    QString FormatTitle = QStringLiteral("Manulore Format");
    QString StyleFileExt = QStringLiteral("mls");
    QString StyleFilter = QStringLiteral("Manulore style file  (*.mls)|*.mls");
    // The colour dialog of the colour actions (the program's, with its custom colours);
    // null uses a private one.
    forms::TMlrColorDialog* ColorDialog = nullptr;
    // The project's style set, which the Styles dialog changes with the control's; null: the
    // control's only.
    richtext::RichStyle* ProjectStyles = nullptr;
    // The spell interface: checks a word (true when it is spelled right); unset, none.
    std::function<bool(const QString& word)> SpellCheckWord;

    // The dialog font: DialogFontName, Qt falling back when the family is missing.
    QFont DialogFont() const;
    // Every dialog an action makes passes through here (font, margins), then through
    // OnCreateForm, which may adjust it (the program renames the anchors dialog's texts).
    void PrepareForm(QDialog& form, const QString& kind);
    std::function<void(QDialog& form, const QString& kind)> OnCreateForm;
    // What an action can't do and the user must know (a file that can't be inserted);
    // unset, a warning box.
    std::function<void(const QString& message)> OnError;
    void ReportError(const QString& message);

    RichActionLanguage Language() const { return m_language; }
    // Switches the translation of the actions' texts; Localize follows.
    void SetLanguage(RichActionLanguage language);
    // Every action of the panel re-reads its texts.
    void Localize();
    // Refreshes every action's enabled and checked state.
    void UpdateActions();

    const std::vector<QPointer<TrvAction>>& Actions() const { return m_actions; }

    // A double click on an equation of the control edits it (EditEquation): the equation
    // dialog with a live preview; accepted, the new expression is one undo step.
    bool EditEquation(const richtext::RichItemRef& ref);

    // Runs a modal dialog; tests replace it to fill and accept dialogs without showing
    // them (true: accepted).
    using DialogRunner = std::function<bool(QDialog& dialog)>;
    static DialogRunner& Runner();
    bool RunDialog(QDialog& dialog) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TrvAction;
    void Register(TrvAction* action);
    void ConnectControl();

    QPointer<richtext::MlrRichView> m_control;
    QPointer<QWidget> m_filtered;
    std::vector<QMetaObject::Connection> m_connections;
    std::vector<QPointer<TrvAction>> m_actions;
    RichActionLanguage m_language = RichActionLanguage::English;
    std::unique_ptr<QTranslator> m_translator;
};

// One ready-made action. Subclasses say when they apply and what they do to the control.
class TrvAction : public QAction {
    Q_OBJECT
public:
    // A checkable action shows whether its format (or pane) is on.
    TrvAction(TMlrRichActionPanel& panel, QObject* parent, bool checkable = false);

    TMlrRichActionPanel& Panel() const { return m_panel; }
    richtext::MlrRichView* Control() const { return m_panel.DefaultControl(); }
    // Reads caption and hint through tr() in the class's context.
    virtual void LocalizeTexts() = 0;
    void UpdateTarget();
    // Runs on the default control; nothing when the action is disabled there.
    void ExecuteTarget();

protected:
    virtual bool IsEnabledOn(richtext::MlrRichView& control) const { return control.CanChange(); }
    virtual bool IsCheckedOn(richtext::MlrRichView& control) const
    {
        (void)control;
        return false;
    }
    virtual void Run(richtext::MlrRichView& control) = 0;
    void SetTexts(const QString& caption, const QString& hint);

private:
    TMlrRichActionPanel& m_panel;
};

// Makes the action of a class name with its texts read and its state updated; null for a
// name this pack has no class of.
TrvAction* CreateRichAction(const QString& className, TMlrRichActionPanel& panel, QObject* parent = nullptr);
// The class names CreateRichAction knows.
QStringList RichActionClassNames();

// ------------------------------------------------------------------ families

enum class TextFlag { Bold, Italic, Underline, Strike, Subscript, Superscript };

class TrvActionTextToggle : public TrvAction {
    Q_OBJECT
public:
    TrvActionTextToggle(TMlrRichActionPanel& panel, QObject* parent, TextFlag flag);

protected:
    bool IsCheckedOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    TextFlag m_flag;
};

class TrvActionFontSizeStep : public TrvAction {
    Q_OBJECT
public:
    TrvActionFontSizeStep(TMlrRichActionPanel& panel, QObject* parent, int halfPoints);

protected:
    void Run(richtext::MlrRichView& control) override;

private:
    int m_step;
};

class TrvActionAlignBase : public TrvAction {
    Q_OBJECT
public:
    TrvActionAlignBase(TMlrRichActionPanel& panel, QObject* parent, richtext::ParaAlignment alignment);

protected:
    bool IsCheckedOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    richtext::ParaAlignment m_alignment;
};

class TrvActionIndentStep : public TrvAction {
    Q_OBJECT
public:
    TrvActionIndentStep(TMlrRichActionPanel& panel, QObject* parent, int step);
    int IndentMax = 200;

protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    int m_step;
};

class TrvActionLineSpacingBase : public TrvAction {
    Q_OBJECT
public:
    TrvActionLineSpacingBase(TMlrRichActionPanel& panel, QObject* parent, int percent);

protected:
    bool IsCheckedOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    int m_percent;
};

// Floats cleared before the paragraph (or not): the paragraph's clear-floats flag, kept
// in the native stream and written as CSS `clear` by the HTML writer. The layer keeps one
// flag, not a side, so clearing at the left or the right side clears both. Qt's layout
// draws no effect of it: on screen the paragraph still flows around a float above it.
class TrvActionClearBase : public TrvAction {
    Q_OBJECT
public:
    TrvActionClearBase(TMlrRichActionPanel& panel, QObject* parent, bool clear);

protected:
    bool IsCheckedOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    bool m_clear;
};

class TrvActionListToggle : public TrvAction {
    Q_OBJECT
public:
    TrvActionListToggle(TMlrRichActionPanel& panel, QObject* parent, bool numbered);

protected:
    bool IsCheckedOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    bool m_numbered;
};

// The table actions: enabled only with the caret in a table of a control that can change.
class TrvActionTableBase : public TrvAction {
    Q_OBJECT
public:
    using TrvAction::TrvAction;

protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
};

enum class TableOp {
    InsertRowsBelow, InsertRowsAbove, InsertColLeft, InsertColRight,
    DeleteRows, DeleteCols, DeleteTable,
    SelectTable, SelectRows, SelectCols, SelectCell,
    MergeCells, SplitCells, SplitTable, ToText,
};

class TrvActionTableOp : public TrvActionTableBase {
    Q_OBJECT
public:
    TrvActionTableOp(TMlrRichActionPanel& panel, QObject* parent, TableOp op);

protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    TableOp m_op;
};

enum class CellSides { Left = 1, Top = 2, Right = 4, Bottom = 8, All = 15, None = 16 };

class TrvActionTableCellBorder : public TrvActionTableBase {
    Q_OBJECT
public:
    TrvActionTableCellBorder(TMlrRichActionPanel& panel, QObject* parent, CellSides sides);

protected:
    bool IsCheckedOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    CellSides m_sides;
};

class TrvActionTableCellVAlign : public TrvActionTableBase {
    Q_OBJECT
public:
    TrvActionTableCellVAlign(TMlrRichActionPanel& panel, QObject* parent, richtext::CellVAlign align);

protected:
    bool IsCheckedOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;

private:
    richtext::CellVAlign m_align;
};

// ------------------------------------------------------------------ the classes

// The constructor and texts of a class whose family does the work.
#define MLR_RV_ACTION(Cls, Base, ...)                                                            \
public:                                                                                          \
    explicit Cls(TMlrRichActionPanel& panel, QObject* parent = nullptr) : Base(panel, parent __VA_OPT__(,) __VA_ARGS__) {} \
    void LocalizeTexts() override;

class TrvActionFontBold : public TrvActionTextToggle { Q_OBJECT MLR_RV_ACTION(TrvActionFontBold, TrvActionTextToggle, TextFlag::Bold) };
class TrvActionFontItalic : public TrvActionTextToggle { Q_OBJECT MLR_RV_ACTION(TrvActionFontItalic, TrvActionTextToggle, TextFlag::Italic) };
class TrvActionFontUnderline : public TrvActionTextToggle { Q_OBJECT MLR_RV_ACTION(TrvActionFontUnderline, TrvActionTextToggle, TextFlag::Underline) };
class TrvActionFontStrikeout : public TrvActionTextToggle { Q_OBJECT MLR_RV_ACTION(TrvActionFontStrikeout, TrvActionTextToggle, TextFlag::Strike) };
class TrvActionSubscript : public TrvActionTextToggle { Q_OBJECT MLR_RV_ACTION(TrvActionSubscript, TrvActionTextToggle, TextFlag::Subscript) };
class TrvActionSuperscript : public TrvActionTextToggle { Q_OBJECT MLR_RV_ACTION(TrvActionSuperscript, TrvActionTextToggle, TextFlag::Superscript) };
class TrvActionFontGrowOnePoint : public TrvActionFontSizeStep { Q_OBJECT MLR_RV_ACTION(TrvActionFontGrowOnePoint, TrvActionFontSizeStep, 2) };
class TrvActionFontShrinkOnePoint : public TrvActionFontSizeStep { Q_OBJECT MLR_RV_ACTION(TrvActionFontShrinkOnePoint, TrvActionFontSizeStep, -2) };

// Cycles the selection (else the word at the caret) through lower, upper and title case.
class TrvActionCharCase : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionCharCase, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionAlignLeft : public TrvActionAlignBase { Q_OBJECT MLR_RV_ACTION(TrvActionAlignLeft, TrvActionAlignBase, richtext::ParaAlignment::Left) };
class TrvActionAlignRight : public TrvActionAlignBase { Q_OBJECT MLR_RV_ACTION(TrvActionAlignRight, TrvActionAlignBase, richtext::ParaAlignment::Right) };
class TrvActionAlignCenter : public TrvActionAlignBase { Q_OBJECT MLR_RV_ACTION(TrvActionAlignCenter, TrvActionAlignBase, richtext::ParaAlignment::Center) };
class TrvActionAlignJustify : public TrvActionAlignBase { Q_OBJECT MLR_RV_ACTION(TrvActionAlignJustify, TrvActionAlignBase, richtext::ParaAlignment::Justify) };
class TrvActionIndentInc : public TrvActionIndentStep { Q_OBJECT MLR_RV_ACTION(TrvActionIndentInc, TrvActionIndentStep, 24) };
class TrvActionIndentDec : public TrvActionIndentStep { Q_OBJECT MLR_RV_ACTION(TrvActionIndentDec, TrvActionIndentStep, -24) };
class TrvActionLineSpacing100 : public TrvActionLineSpacingBase { Q_OBJECT MLR_RV_ACTION(TrvActionLineSpacing100, TrvActionLineSpacingBase, 100) };
class TrvActionLineSpacing150 : public TrvActionLineSpacingBase { Q_OBJECT MLR_RV_ACTION(TrvActionLineSpacing150, TrvActionLineSpacingBase, 150) };
class TrvActionLineSpacing200 : public TrvActionLineSpacingBase { Q_OBJECT MLR_RV_ACTION(TrvActionLineSpacing200, TrvActionLineSpacingBase, 200) };
class TrvActionClearBoth : public TrvActionClearBase { Q_OBJECT MLR_RV_ACTION(TrvActionClearBoth, TrvActionClearBase, true) };
class TrvActionClearLeft : public TrvActionClearBase { Q_OBJECT MLR_RV_ACTION(TrvActionClearLeft, TrvActionClearBase, true) };
class TrvActionClearRight : public TrvActionClearBase { Q_OBJECT MLR_RV_ACTION(TrvActionClearRight, TrvActionClearBase, true) };
class TrvActionClearNone : public TrvActionClearBase { Q_OBJECT MLR_RV_ACTION(TrvActionClearNone, TrvActionClearBase, false) };

class TrvActionParaBullets : public TrvActionListToggle { Q_OBJECT MLR_RV_ACTION(TrvActionParaBullets, TrvActionListToggle, false) };
class TrvActionParaNumbering : public TrvActionListToggle { Q_OBJECT MLR_RV_ACTION(TrvActionParaNumbering, TrvActionListToggle, true) };

// Drops the local changes of the selection's runs and paragraphs: they look as their
// templates (or the defaults) say.
class TrvActionClearFormat : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionClearFormat, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionInsertHLine : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionInsertHLine, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionUndo : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionUndo, TrvAction)
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionRedo : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionRedo, TrvAction)
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

// The paragraph's page break, or inside a table the row's.
class TrvActionInsertPageBreak : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionInsertPageBreak, TrvAction)
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionRemovePageBreak : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionRemovePageBreak, TrvAction)
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

// Selecting changes nothing: enabled on any control.
class TrvActionSelectAll : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionSelectAll, TrvAction)
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

// The clipboard routing's temporary actions.
class TrvActionPaste : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionPaste, TrvAction)
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionPasteAsText : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionPasteAsText, TrvAction)
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionTableInsertRowsBelow : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableInsertRowsBelow, TrvActionTableOp, TableOp::InsertRowsBelow) };
class TrvActionTableInsertRowsAbove : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableInsertRowsAbove, TrvActionTableOp, TableOp::InsertRowsAbove) };
class TrvActionTableInsertColLeft : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableInsertColLeft, TrvActionTableOp, TableOp::InsertColLeft) };
class TrvActionTableInsertColRight : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableInsertColRight, TrvActionTableOp, TableOp::InsertColRight) };
class TrvActionTableDeleteRows : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableDeleteRows, TrvActionTableOp, TableOp::DeleteRows) };
class TrvActionTableDeleteCols : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableDeleteCols, TrvActionTableOp, TableOp::DeleteCols) };
class TrvActionTableDeleteTable : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableDeleteTable, TrvActionTableOp, TableOp::DeleteTable) };
class TrvActionTableSelectTable : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableSelectTable, TrvActionTableOp, TableOp::SelectTable) };
class TrvActionTableSelectRows : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableSelectRows, TrvActionTableOp, TableOp::SelectRows) };
class TrvActionTableSelectCols : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableSelectCols, TrvActionTableOp, TableOp::SelectCols) };
class TrvActionTableSelectCell : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableSelectCell, TrvActionTableOp, TableOp::SelectCell) };
class TrvActionTableMergeCells : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableMergeCells, TrvActionTableOp, TableOp::MergeCells) };
class TrvActionTableSplitCells : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableSplitCells, TrvActionTableOp, TableOp::SplitCells) };
class TrvActionTableSplit : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableSplit, TrvActionTableOp, TableOp::SplitTable) };
class TrvActionTableToText : public TrvActionTableOp { Q_OBJECT MLR_RV_ACTION(TrvActionTableToText, TrvActionTableOp, TableOp::ToText) };
class TrvActionTableCellLeftBorder : public TrvActionTableCellBorder { Q_OBJECT MLR_RV_ACTION(TrvActionTableCellLeftBorder, TrvActionTableCellBorder, CellSides::Left) };
class TrvActionTableCellRightBorder : public TrvActionTableCellBorder { Q_OBJECT MLR_RV_ACTION(TrvActionTableCellRightBorder, TrvActionTableCellBorder, CellSides::Right) };
class TrvActionTableCellTopBorder : public TrvActionTableCellBorder { Q_OBJECT MLR_RV_ACTION(TrvActionTableCellTopBorder, TrvActionTableCellBorder, CellSides::Top) };
class TrvActionTableCellBottomBorder : public TrvActionTableCellBorder { Q_OBJECT MLR_RV_ACTION(TrvActionTableCellBottomBorder, TrvActionTableCellBorder, CellSides::Bottom) };
class TrvActionTableCellAllBorders : public TrvActionTableCellBorder { Q_OBJECT MLR_RV_ACTION(TrvActionTableCellAllBorders, TrvActionTableCellBorder, CellSides::All) };
class TrvActionTableCellNoBorders : public TrvActionTableCellBorder { Q_OBJECT MLR_RV_ACTION(TrvActionTableCellNoBorders, TrvActionTableCellBorder, CellSides::None) };
class TrvActionTableCellVAlignTop : public TrvActionTableCellVAlign { Q_OBJECT MLR_RV_ACTION(TrvActionTableCellVAlignTop, TrvActionTableCellVAlign, richtext::CellVAlign::Top) };
class TrvActionTableCellVAlignMiddle : public TrvActionTableCellVAlign { Q_OBJECT MLR_RV_ACTION(TrvActionTableCellVAlignMiddle, TrvActionTableCellVAlign, richtext::CellVAlign::Middle) };
class TrvActionTableCellVAlignBottom : public TrvActionTableCellVAlign { Q_OBJECT MLR_RV_ACTION(TrvActionTableCellVAlignBottom, TrvActionTableCellVAlign, richtext::CellVAlign::Bottom) };

} // namespace mlr::richactions
