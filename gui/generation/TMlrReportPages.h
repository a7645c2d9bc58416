#pragma once
// The widgets of the report template pages of the template editor ("Page settings",
// "Cover page", "Headers / Footers", "Table of contents", "Topic titles"), bound to a
// TMlrReportPagesPresenter. The window places the pages by their ids, refills them when
// the template changes (Fill, which changes nothing in the model) and enables them
// (UpdateEnabled, after its own enabling of the pages).
#include "gui/generation/TMlrReportPagesPresenter.h"

#include <QObject>
#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;
class TMlrReportLevelPreview;

class TMlrReportPages : public QObject {
    Q_OBJECT
public:
    TMlrReportPages(TMlrReportPagesPresenter& aPresenter, QObject* aParent);

    // The page of that id; null for the pages of other template groups.
    QWidget* Page(TMlrTemplatePageId anId) const;
    void Fill();
    void UpdateEnabled(bool anEditable);
    void RedrawPreviews();
    // Runs a handler's work under the window's guard.
    std::function<void(const QString& aTitle, const std::function<void()>& aWork)> Guard;

    // Page settings.
    QComboBox* cmbPaperSize = nullptr;
    QWidget* pnlCustomSize = nullptr;
    QDoubleSpinBox* edCustomWidth = nullptr;
    QDoubleSpinBox* edCustomHeight = nullptr;
    QRadioButton* rbPortrait = nullptr;
    QRadioButton* rbLandscape = nullptr;
    std::map<TMlrReportPageValue, QSpinBox*> edMargins; // the four margins and the two distances
    // Cover page.
    QPushButton* btnEditCover = nullptr;
    // Headers / Footers, by part and case: the "Specific ..." box (none for the default),
    // "Edit..." and "Clear".
    struct PartControls {
        QCheckBox* chkSpecific = nullptr;
        QPushButton* btnEdit = nullptr;
        QPushButton* btnClear = nullptr;
    };
    std::map<std::pair<TMlrReportPart, TMlrReportPartCase>, PartControls> Parts;
    // Level previews.
    TMlrReportLevelPreview* pbTocPreview = nullptr;
    TMlrReportLevelPreview* pbTitlePreview = nullptr;

private:
    QWidget* BuildPageSettings();
    QWidget* BuildCoverPage();
    QWidget* BuildHeadersFooters();
    QWidget* BuildLevels(TTextLayoutMode aMode, TMlrReportLevelPreview*& aPreview, const char* aName);
    void UpdateStates();
    void Run(const char* aTitle, const std::function<void()>& aWork);

    TMlrReportPagesPresenter& FPresenter;
    std::map<TMlrTemplatePageId, QWidget*> FPages;
    bool FFilling = false;
    bool FEditable = false;
};
