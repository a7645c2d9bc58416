#pragma once
// "Syntax highlighting editor": per language, the colours and font styles of each
// attribute of its highlighter, over TwinSyntaxHighlighterEditModel. OK saves the changed
// languages into the user folder; Cancel after a change asks whether to save them.
#include "libs/editor/TwinSyntaxHighlighterEditModel.h"
#include "gui/platform/forms/TMlrForm.h"

#include <QIcon>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QToolButton;

namespace mlr::forms { class TMlrColorDialog; }

// A colour box of the style editor: the listed colours and the custom ones chosen, each
// named "#BBGGRR" (the Windows colour value), "Custom..." for the colour dialog, and a
// button that empties the box (no colour; the box then shows its empty text).
class TMlrSyntaxColorBox : public QWidget {
    Q_OBJECT
public:
    TMlrSyntaxColorBox(const QString& anEmptyText, const QIcon& aClearGlyph, QWidget* aParent = nullptr);
    // kSyntaxColorNone when empty.
    int Color() const;
    // Selects the colour, adding it as a custom colour when it isn't listed; tells nobody.
    void SetColor(int aColor);
    // The dialog of "Custom..." (a temporary one when none is set).
    mlr::forms::TMlrColorDialog* ColorDialog = nullptr;
    QComboBox* Combo() const { return FCombo; }
    QToolButton* ClearButton() const { return FClear; }
    void Clear();

signals:
    // The user chose a colour or emptied the box.
    void ColorChanged();

private:
    int IndexOf(int aColor) const;
    int AddColor(int aColor);
    void Chosen(int anIndex);

    QComboBox* FCombo;
    QToolButton* FClear;
    int FCustomIndex = -1;
    int FLastIndex = -1;
};

class TwinSyntaxHighlighterEdit : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    // aClearGlyph: the picture of the boxes' empty buttons; aColorDialog: the dialog of
    // their custom colours (may be null).
    TwinSyntaxHighlighterEdit(QWidget* anOwner, std::shared_ptr<IMlrCliServiceSyntaxHighlighter> aHighlighters,
                              TwinSyntaxHighlighterEditModel::TFolder aUserFolder, TwinSyntaxHighlighterEditModel::TFolder aSystemFolder,
                              TwinSyntaxHighlighterEditModel::TNotify aNotify, const QIcon& aClearGlyph,
                              mlr::forms::TMlrColorDialog* aColorDialog);
    // Opens the window on the container's settings and highlighter service.
    static void Execute(QWidget* anOwner, TwinSyntaxHighlighterEditModel::TNotify aNotify, const QIcon& aClearGlyph,
                        mlr::forms::TMlrColorDialog* aColorDialog);

    // Loads the languages, as showing the window does.
    void LoadHighlighters();

    std::shared_ptr<IMlrCliServiceSyntaxHighlighter> FSvcSyntaxHighlighter;
    TwinSyntaxHighlighterEditModel model;
    QListWidget* lbLanguages = nullptr;
    QListWidget* lbAttributes = nullptr;
    QGroupBox* grpStyle = nullptr;
    TMlrSyntaxColorBox* cmbColorForeground = nullptr;
    TMlrSyntaxColorBox* cmbColorBackground = nullptr;
    QCheckBox* cbBold = nullptr;
    QCheckBox* cbItalic = nullptr;
    QCheckBox* cbUnderline = nullptr;
    QCheckBox* cbStrikethrough = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    bool CanClose() override;
    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowAttributes();
    void ShowStyle();
    void StyleChanged();

    int FClosingWith = Rejected;
    bool FCloseAllowed = false;
    bool FShowing = false;
};
