#pragma once
// "Merge library items": the user picks, among the library items selected in the project
// analyzer, the one every other is merged into. One radio row per item (its kind's
// picture and caption, sorted by caption); "Cancel" is the default button, so Enter
// cancels. "Merge items" checks the choice, runs the merge (MlrMergeLibraryItems) with both
// buttons disabled, has the topic editor reload its content and closes; a failed merge
// keeps the dialog open with the error. The merge shows the program's wait window
// (installed when none is).
#include "gui/platform/forms/TMlrForm.h"

#include <QStringList>
#include <memory>

class IMlrCliServiceUserNotification;
class IMlrImportHost;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TwinAnalyzerMerge : public mlr::forms::TMlrForm {
    Q_OBJECT
public:
    explicit TwinAnalyzerMerge(QWidget* anOwner = nullptr, IMlrImportHost* aHost = nullptr);
    ~TwinAnalyzerMerge() override;

    // Fills the list with the ids (sorted, each once) and shows the dialog modally; answers
    // its result (QDialog::Accepted once the merge was done).
    int MergeItems(const QStringList& anIdList);
    // Fills the list without showing the dialog.
    void Fill(const QStringList& anIdList);
    const QStringList& MergedItems() const { return FMergedItems; }
    const QString& SelectedItem() const { return FSelectedItem; }

    // The close query of "Merge items": true when the merge was done.
    bool MergeQuery();

    QLabel* lblSelect = nullptr;
    QTreeWidget* tlItems = nullptr;
    QLabel* imgWarning = nullptr;
    QLabel* lblWarning = nullptr;
    QPushButton* btnMerge = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* anEvent) override;

private:
    void ItemChanged(QTreeWidgetItem* anItem, int aColumn);
    void FitCaptionColumn();
    void Notify(const QString& aText, int aType);

    std::shared_ptr<IMlrCliServiceUserNotification> FSvcUserNotification;
    QStringList FMergedItems;
    QString FSelectedItem;
    bool FChecking = false;
};
