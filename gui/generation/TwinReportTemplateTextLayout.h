#pragma once
// "Text layout": the font, paragraph and border layout of one level of a report template,
// with a preview of one paragraph. Its logic is TwinReportTemplateTextLayoutModel: the
// dialog edits a private copy that goes back to the caller's level only on OK; Esc and
// "Cancel" leave the level as it was. In the title mode it shows the alignment and
// "Page break before", in the table-of-contents mode the page-number group instead.
#include "gui/generation/TwinReportTemplateTextLayoutModel.h"
#include "gui/platform/forms/TMlrForm.h"

#include <QToolButton>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMlrReportLevelPreview;

// A colour picker: the colour's swatch and "#RRGGBB"; a click opens the colour dialog.
// Where no colour is allowed, its menu has "No color".
class TMlrReportColorPicker : public QToolButton {
    Q_OBJECT
public:
    TMlrReportColorPicker(bool anAllowNone, QWidget* aParent = nullptr);
    void SetColor(const TMlrReportColor& aColor);
    TMlrReportColor Color() const { return FColor; }
    // The colour dialog on the current colour (what a click does).
    void Choose();

signals:
    void ColorChanged(const TMlrReportColor& aColor);

private:
    void Show();
    TMlrReportColor FColor;
};

class TwinReportTemplateTextLayout : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinReportTemplateTextLayout(QWidget* anOwner = nullptr);

    // Shows the dialog on a copy of the level; on OK the level receives the copy. The modal
    // result.
    int EditFontInfo(TMlrReportTemplateFontInfo& aFontInfo, TTextLayoutMode aTextLayoutMode);
    // Loads the level and the mode into the controls without showing (EditFontInfo does
    // this first).
    void Load(const TMlrReportTemplateFontInfo& aFontInfo, TTextLayoutMode aTextLayoutMode);

    TwinReportTemplateTextLayoutModel model;
    QFontComboBox* cmbFont = nullptr;
    QComboBox* cmbSize = nullptr;
    QToolButton* btnBold = nullptr;
    QToolButton* btnItalic = nullptr;
    QToolButton* btnUnderline = nullptr;
    QLabel* lblAlignment = nullptr;
    QWidget* pnlAlignment = nullptr;
    QToolButton* btnAlignLeft = nullptr;
    QToolButton* btnAlignCenter = nullptr;
    QToolButton* btnAlignRight = nullptr;
    QToolButton* btnAlignJustify = nullptr;
    TMlrReportColorPicker* btnColor = nullptr;
    TMlrReportColorPicker* btnBackgroundColor = nullptr;
    QLineEdit* edIndentLeft = nullptr;
    QLineEdit* edIndentRight = nullptr;
    QLineEdit* edSpaceBefore = nullptr;
    QLineEdit* edSpaceAfter = nullptr;
    QCheckBox* chkPageBreakBefore = nullptr;
    QComboBox* cmbNumberingFormat = nullptr;
    QGroupBox* grpPageNumber = nullptr;
    QCheckBox* chkShowPageNumber = nullptr;
    QLineEdit* edLeaderChar = nullptr;
    QToolButton* btnBorderTop = nullptr;
    QToolButton* btnBorderBottom = nullptr;
    QToolButton* btnBorderLeft = nullptr;
    QToolButton* btnBorderRight = nullptr;
    TMlrReportColorPicker* btnBorderColor = nullptr;
    QLineEdit* edBorderSize = nullptr;
    QLineEdit* edBorderOffsetTop = nullptr;
    QLineEdit* edBorderOffsetBottom = nullptr;
    QLineEdit* edBorderOffsetLeft = nullptr;
    QLineEdit* edBorderOffsetRight = nullptr;
    TMlrReportLevelPreview* pbPreview = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    QLineEdit* PixelBox(const char* aName, TMlrReportPixelField aField);
    QToolButton* Toggle(const char* aName, const QString& aCaption, void (TwinReportTemplateTextLayoutModel::*aSetter)(bool));
    void UpdatePreview();

    QButtonGroup* FAlignGroup = nullptr;
    std::vector<std::pair<QLineEdit*, TMlrReportPixelField>> FPixelBoxes;
    bool FLoading = false;
};
