/*
 * Answers a topic editor's requests to its surroundings from the globals winMain, MlrUI and
 * modGeneral. Where these are used for an answer they are tested at the time of the call, so a
 * host may exist before or after them. MakeMainWindowTopicEditorHost gives the caller sole
 * ownership of a new host, while the editor factories are one record shared by the whole process.
 */
#include "editor/frame/IMlrTopicEditorHost.h"

#include "shell/TMlrUI.h"
#include "shell/TmodGeneral.h"
#include "shell/TwinMain.h"
#include "shell/trees/TMlrContentTrees.h"

#include <QAction>
#include <QFileDialog>
#include <QMimeData>
#include <QPointer>

TMlrTopicEditorFactories& TopicEditorFactories()
{
    // Built on the first call, so code that runs during static initialisation can already use it.
    static TMlrTopicEditorFactories factories;
    return factories;
}

namespace {

// A "Description|*.a;*.b|..." filter as QFileDialog takes it: "Description (*.a *.b);;...".
QString QtFilter(const QString& aFilter, int anIndex, QString* aSelected)
{
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    QStringList out;
    // Takes description and patterns in pairs: "Text|*.txt;*.md" gives "Text (*.txt *.md)". A last
    // part without a partner is dropped, and an empty filter gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i].trimmed();
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the parentheses, so a description that already has some is
        // passed on unchanged.
        if (!text.contains(QLatin1Char('(')))
            text += QStringLiteral(" (") + patterns + QLatin1Char(')');
        out << text;
        // anIndex counts from 1: the second pair has i = 2 and matches index 2. An index out of
        // range leaves *aSelected as it was.
        if (aSelected && i / 2 + 1 == anIndex)
            *aSelected = text;
    }
    return out.join(QStringLiteral(";;"));
}

class TMainWindowHost : public IMlrTopicEditorHost {
public:
    QString CurrentTopicId() override
    {
        if (winMain)
            return winMain->CurrentIdTopic();
        return MlrUI ? MlrUI->GetCurrentTopic() : QString();
    }
    bool MainWindowExists() override { return winMain != nullptr; }
    bool ActionModuleExists() override { return modGeneral != nullptr; }
    // The font combos, the ribbon tools and galleries come with the ribbon.
    void ShowCurrentFont(const QString&, double) override {}
    void ShowTableTools(bool) override {}
    void ShowPictureTools(bool) override {}
    void UpdatePictureInfo() override {}
    void PopupGallery(Gallery, const QPoint&) override {}
    void PopupRVMenu(QWidget*, const QPoint&) override {}
    bool ExecuteAction(const QString& anActionName) override
    {
        QAction* a = modGeneral ? modGeneral->FindAction(anActionName) : nullptr;
        // False means that nothing ran: no action module, an unknown name or a disabled action.
        if (!a || !a->isEnabled())
            return false;
        a->trigger();
        return true;
    }
    void SetCurrentStyleTemplateId(int) override {}
    void SetRichCommandsEditor(QWidget* anEditor) override { FRichCommandsEditor = anEditor; }
    QWidget* RichCommandsEditor() override { return FRichCommandsEditor; }
    void SetStyleInspectorEditor(QWidget*) override {}
    QString ExecuteOpenDialog(const QString& aDefaultExt, const QString& aFilter, int aFilterIndex) override
    {
        QFileDialog dialog(winMain);
        QString selected;
        dialog.setNameFilter(QtFilter(aFilter, aFilterIndex, &selected));
        // The choice has to follow setNameFilter, since it picks one of the filters set there.
        if (!selected.isEmpty())
            dialog.selectNameFilter(selected);
        dialog.setDefaultSuffix(aDefaultExt);
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().first();
    }
    bool IsLibraryTreeDrag(const QMimeData* aMime) override
    {
        return aMime && aMime->hasFormat(TMlrContentTrees::LibraryItemsMimeType());
    }

private:
    // Becomes null by itself when the widget is destroyed, so RichCommandsEditor never returns a
    // dangling pointer.
    QPointer<QWidget> FRichCommandsEditor;
};

} // namespace

std::unique_ptr<IMlrTopicEditorHost> MakeMainWindowTopicEditorHost() { return std::make_unique<TMainWindowHost>(); }
