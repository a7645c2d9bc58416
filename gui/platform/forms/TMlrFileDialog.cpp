#include "gui/platform/forms/TMlrFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace mlr::forms {

TMlrFileDialog::TRunner& TMlrFileDialog::Runner()
{
    static TRunner runner;
    return runner;
}

QStringList TMlrFileDialog::QtNameFilters(const QString& aFilter)
{
    const QStringList parts = aFilter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns) {
            p = p.trimmed();
            // "*.*" means every file; on Linux many have no dot.
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        }
        // Qt matches by what is in the last parentheses: a description that names its
        // patterns already ("Word document (*.doc;*.docx)") gets them in Qt's form instead.
        QString shown = description;
        if (shown.endsWith(QLatin1Char(')')) && shown.lastIndexOf(QLatin1String("(*")) > 0)
            shown = shown.left(shown.lastIndexOf(QLatin1String("(*"))).simplified();
        out << QStringLiteral("%1 (%2)").arg(shown, patterns.join(QLatin1Char(' ')));
    }
    return out;
}

bool TMlrFileDialog::Execute(QWidget* aParent)
{
    QFileDialog dialog(aParent, Title);
    // Qt's own dialog: a native one shows no widget, and the program must see every modal
    // window open (the edited topic is written first).
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(FKind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(FKind == Kind::Save ? QFileDialog::AnyFile
                                           : (AllowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile));
    const QStringList filters = QtNameFilters(Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        if (FilterIndex >= 1 && FilterIndex <= filters.size())
            dialog.selectNameFilter(filters[FilterIndex - 1]);
    }
    if (!DefaultExt.isEmpty())
        dialog.setDefaultSuffix(DefaultExt);
    if (!InitialDir.isEmpty())
        dialog.setDirectory(InitialDir);
    if (!FileName.isEmpty())
        dialog.selectFile(QFileInfo(FileName).fileName());

    const bool accepted = Runner() ? Runner()(dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return false;
    Files = dialog.selectedFiles();
    if (Files.isEmpty())
        return false;
    if (FKind == Kind::Save && !DefaultExt.isEmpty() && QFileInfo(Files.first()).suffix().isEmpty())
        Files.first() += QLatin1Char('.') + DefaultExt;
    FileName = Files.first();
    const int chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0)
        FilterIndex = chosen + 1;
    return true;
}

TMlrFileDialogState::TMlrFileDialogState(TMlrFileDialog& aDialog)
    : FDialog(aDialog), FFilter(aDialog.Filter), FFilterIndex(aDialog.FilterIndex), FDefaultExt(aDialog.DefaultExt),
      FInitialDir(aDialog.InitialDir)
{
}

TMlrFileDialogState::~TMlrFileDialogState()
{
    FDialog.Filter = FFilter;
    FDialog.FilterIndex = FFilterIndex;
    FDialog.DefaultExt = FDefaultExt;
    FDialog.InitialDir = FInitialDir;
}

} // namespace mlr::forms
