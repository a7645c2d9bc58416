#pragma once
// The property dialogs of the ready-made actions: font, paragraph, paragraph borders,
// bullets and numbering, table properties, table sort, symbols, and the colour actions.
// Each dialog starts from the format at the caret; accepted, its values become one undo
// step on the selection (what is unchanged stays as it was, since a conversion only marks
// what it changed).
#include "gui/platform/richactions/RichActions.h"
#include "libs/platform/richtext/RichLists.h"

#include <QDialog>
#include <QPushButton>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QSpinBox;
class QTableWidget;

namespace mlr::richactions {

// A colour button: shows its colour, picks a new one through the panel's colour dialog;
// with allowNone a check box beside it stands for "no colour".
class TrvColorButton : public QPushButton {
    Q_OBJECT
public:
    TrvColorButton(TMlrRichActionPanel& panel, QWidget* parent);
    richtext::RichColor Color() const { return m_color; }
    void SetColor(richtext::RichColor color);

private:
    void Pick();
    TMlrRichActionPanel& m_panel;
    richtext::RichColor m_color;
};

class TrvFontForm : public QDialog {
    Q_OBJECT
public:
    TrvFontForm(TMlrRichActionPanel& panel, QWidget* parent);
    void Load(const richtext::TextStyle& s);
    void Save(richtext::TextStyle& s) const;
    QFontComboBox* cmbFont;
    QDoubleSpinBox* seSize;
    QCheckBox *cbBold, *cbItalic, *cbUnderline, *cbStrike;
    QComboBox* cmbVShift;
    TrvColorButton* btnColor;
    QCheckBox* cbBack;
    TrvColorButton* btnBack;

private:
    QString m_family, m_shownFamily;
};

class TrvParagraphForm : public QDialog {
    Q_OBJECT
public:
    explicit TrvParagraphForm(QWidget* parent);
    void Load(const richtext::ParaStyle& s);
    void Save(richtext::ParaStyle& s) const;
    QComboBox* cmbAlignment;
    QSpinBox *seLeft, *seRight, *seFirst, *seBefore, *seAfter, *seLineSpacing;
};

class TrvParaBorderForm : public QDialog {
    Q_OBJECT
public:
    TrvParaBorderForm(TMlrRichActionPanel& panel, QWidget* parent);
    void Load(const richtext::ParaStyle& s);
    void Save(richtext::ParaStyle& s) const;
    QComboBox* cmbStyle;
    QSpinBox* seWidth;
    TrvColorButton* btnColor;
    QCheckBox *cbLeft, *cbTop, *cbRight, *cbBottom;
    QSpinBox* sePadding;
    QCheckBox* cbBack;
    TrvColorButton* btnBack;
};

class TrvListForm : public QDialog {
    Q_OBJECT
public:
    explicit TrvListForm(QWidget* parent);
    // The list whose levels the form shows, at a level (0 to 8).
    void SetList(const richtext::ListStyle& list, int level);
    QSize sizeHint() const override;
    // Index 0: no list; then ListType's values in order.
    QComboBox* cmbStyle;
    QSpinBox* seLevel; // 1 to 9
    QSpinBox* seStart;
    QCheckBox* cbRestart;
    QSpinBox* seIndent;

private:
    // The level's type, start and indent into the fields.
    void ShowLevel();
    richtext::ListStyle m_list = richtext::DefaultListStyle(false);
};

class TrvTablePropsForm : public QDialog {
    Q_OBJECT
public:
    TrvTablePropsForm(TMlrRichActionPanel& panel, QWidget* parent);
    void Load(const richtext::RichTableProps& t);
    void Save(richtext::RichTableProps& t) const;
    QSpinBox* seWidth; // 0: as the content needs; negative: percent
    QSpinBox *seBorder, *seCellBorder, *sePadding, *seSpacing;
    QCheckBox* cbBack;
    TrvColorButton* btnBack;
};

class TrvSortForm : public QDialog {
    Q_OBJECT
public:
    TrvSortForm(int columns, QWidget* parent);
    QComboBox* cmbColumn;
    QComboBox* cmbOrder; // 0 ascending, 1 descending
    QCheckBox* cbHeader; // the first row stays first
};

// The character map: a font, a Unicode block, a grid of its characters.
class TrvSymbolForm : public QDialog {
    Q_OBJECT
public:
    explicit TrvSymbolForm(QWidget* parent);
    QFontComboBox* cmbFont;
    QComboBox* cmbBlock;
    QTableWidget* grid;
    QChar Selected() const;
    void SelectChar(QChar c);

private:
    void Fill();
};

class TrvActionFontEx : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionFontEx, TrvAction)
public:
    // The command without its dialog: only the properties in `valid` take their values
    // from `values` (a font name box, a size box); nothing when the action is disabled.
    void ApplyWithoutDialog(const richtext::TextStyle& values, richtext::RichProps valid);

protected:
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionFontColor : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionFontColor, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionFontBackColor : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionFontBackColor, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionParagraph : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionParagraph, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionParaBorder : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionParaBorder, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionParaList : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionParaList, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionTableProperties : public TrvActionTableBase {
    Q_OBJECT MLR_RV_ACTION(TrvActionTableProperties, TrvActionTableBase)
protected:
    void Run(richtext::MlrRichView& control) override;
};

// Sorts the rows by one column's text (numbers by value); tables with merged cells can't
// be sorted.
class TrvActionTableSort : public TrvActionTableBase {
    Q_OBJECT MLR_RV_ACTION(TrvActionTableSort, TrvActionTableBase)
protected:
    bool IsEnabledOn(richtext::MlrRichView& control) const override;
    void Run(richtext::MlrRichView& control) override;
};

class TrvActionInsertSymbol : public TrvAction {
    Q_OBJECT MLR_RV_ACTION(TrvActionInsertSymbol, TrvAction)
protected:
    void Run(richtext::MlrRichView& control) override;
};

} // namespace mlr::richactions
