/*
 * Collects the title, language and first table of contents for a new project and hands them back
 * as one TMlrNewProjectAnswer. The constructor only builds and wires the controls; ResetControls
 * fills them when the window is shown. Defaults, indenting and import rules come from
 * TMlrNewProjectPresenter, and the code here moves text between it and the widgets. The widgets
 * are the only store: Run waits for the window to close, then Answer reads them together with the
 * dialog result.
 */
#include "gui/shell/TwinNewProject.h"
#include "libs/core/IMlrCliServiceUserNotification.h"
#include "libs/common/MlrTables.h"
#include "libs/platform/container/MlrContainer.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "gui/shell/MlrErrorDisplay.h"
#include "gui/shell/TMlrNewProjectPresenter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The modal result of "Create empty project" (QDialog has no Ignore of its own).
constexpr int kIgnore = 2;

} // namespace

TwinNewProject::TwinNewProject(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winNewProject"))
{
    setWindowTitle(QStringLiteral("New project..."));
    SetHeader(QStringLiteral("Create a new Manulore project"),
              QStringLiteral("Specify the project title and initial table of content or create an empty new project."), 26);

    Body()->addWidget(new QLabel(QStringLiteral("Project title :"), this));
    edNewProjectTitle = new QLineEdit(this);
    edNewProjectTitle->setObjectName(QStringLiteral("edNewProjectTitle"));
    Body()->addWidget(edNewProjectTitle);

    Body()->addWidget(new QLabel(QStringLiteral("Project language :"), this));
    cbNewProjectLanguage = new QComboBox(this);
    cbNewProjectLanguage->setObjectName(QStringLiteral("cbNewProjectLanguage"));
    cbNewProjectLanguage->setMaxVisibleItems(12);
    {
        // Adding to an empty combo box selects the first entry, and that goes unannounced here.
        // ResetControls therefore cannot count on LanguageChosen having been called for the entry
        // it finds selected.
        const QSignalBlocker quiet(cbNewProjectLanguage);
        mlr::BuildLanguageList();
        auto languages = mlr::LanguageList();
        // Sorts a copy by the user's locale; names that compare equal keep the order they had in
        // LanguageList.
        std::stable_sort(languages.begin(), languages.end(),
                         [](const auto& a, const auto& b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
        for (const auto& [name, lcid] : languages)
            cbNewProjectLanguage->addItem(name, lcid);
    }
    Body()->addWidget(cbNewProjectLanguage);
    connect(cbNewProjectLanguage, &QComboBox::currentIndexChanged, this, [this](int anIndex) {
        MlrGuarded(QStringLiteral("TwinNewProject.cbNewProjectLanguagePropertiesChange"), [this, anIndex] {
            if (anIndex >= 0)
                TMlrNewProjectPresenter::LanguageChosen(cbNewProjectLanguage->itemData(anIndex).toInt());
        });
    });

    auto* tocHeader = new QHBoxLayout();
    tocHeader->addWidget(new QLabel(QStringLiteral("Table of contents :"), this));
    tocHeader->addStretch(1);
    lytLblImportExistingToc = new QLabel(QStringLiteral("<a href=\"#\">Import from existing project...</a>"), this);
    lytLblImportExistingToc->setObjectName(QStringLiteral("lytLblImportExistingToc"));
    tocHeader->addWidget(lytLblImportExistingToc);
    Body()->addLayout(tocHeader);
    connect(lytLblImportExistingToc, &QLabel::linkActivated, this,
            [this] { MlrGuarded(QStringLiteral("TwinNewProject.lytLblImportExistingTocClick"), [this] { ImportExistingToc(); }); });

    edNewProjectToc = new QPlainTextEdit(this);
    edNewProjectToc->setObjectName(QStringLiteral("edNewProjectToc"));
    edNewProjectToc->setLineWrapMode(QPlainTextEdit::NoWrap);
    edNewProjectToc->setTabChangesFocus(false);
    // A level is a short step, so deep trees stay readable.
    edNewProjectToc->setTabStopDistance(edNewProjectToc->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);
    edNewProjectToc->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edNewProjectToc->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edNewProjectToc->installEventFilter(this);
    Body()->addWidget(edNewProjectToc, 1);

    auto* buttons = new QHBoxLayout();
    btnEmptyProject = new QPushButton(QStringLiteral("Create empty project"), this);
    btnEmptyProject->setObjectName(QStringLiteral("btnEmptyProject"));
    btnCreateProject = new QPushButton(QStringLiteral("Create project"), this);
    btnCreateProject->setObjectName(QStringLiteral("btnCreateProject"));
    btnCreateProject->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnEmptyProject);
    buttons->addStretch(1);
    buttons->addWidget(btnCreateProject);
    buttons->addWidget(btnCancel);
    Body()->addLayout(buttons);
    connect(btnCreateProject, &QPushButton::clicked, this, &QDialog::accept);
    // The value 2 lies beside QDialog's Rejected (0) and Accepted (1), so Answer can tell the
    // three ways out apart.
    connect(btnEmptyProject, &QPushButton::clicked, this, [this] { done(kIgnore); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    resize(480, 520);
    setMinimumSize(size());
}

TwinNewProject::~TwinNewProject() = default;

TmodGeneral::TMlrNewProjectAnswer TwinNewProject::Run()
{
    exec();
    return Answer();
}

// Fills the fields whichever button closed the window, so callers must look at button before using
// the rest. A result other than Accepted or kIgnore counts as Cancel, Esc included.
TmodGeneral::TMlrNewProjectAnswer TwinNewProject::Answer() const
{
    using A = TmodGeneral::TMlrNewProjectAnswer;
    A a;
    a.button = result() == QDialog::Accepted ? A::CreateProject : result() == kIgnore ? A::CreateEmptyProject : A::Cancel;
    a.Title = edNewProjectTitle->text();
    a.LanguageId = cbNewProjectLanguage->currentIndex() >= 0 ? cbNewProjectLanguage->currentData().toInt() : -1;
    const QString toc = edNewProjectToc->toPlainText();
    // Splitting an empty text would give one empty topic, so Topics is left alone instead.
    // Otherwise each line becomes one entry with its leading tabs kept.
    if (!toc.isEmpty())
        a.Topics = toc.split(QLatin1Char('\n'));
    return a;
}

// The reset overwrites whatever the controls held, so values set on them before Run are lost.
void TwinNewProject::showEvent(QShowEvent* event)
{
    MlrGuarded(QStringLiteral("TwinNewProject.FormShow"), [this] { ResetControls(); });
    TMlrForm::showEvent(event);
}

void TwinNewProject::ResetControls()
{
    edNewProjectTitle->setText(TMlrNewProjectPresenter::DefaultTitle());
    const int index = cbNewProjectLanguage->findData(TMlrNewProjectPresenter::DefaultLcid);
    // setCurrentIndex emits nothing when the index stays the same, so LanguageChosen is called
    // directly in that case; otherwise the change handler calls it. A default missing from a
    // filled list gives -1, which clears the selection and makes Answer return -1 as LanguageId.
    if (index == cbNewProjectLanguage->currentIndex())
        TMlrNewProjectPresenter::LanguageChosen(TMlrNewProjectPresenter::DefaultLcid);
    else
        cbNewProjectLanguage->setCurrentIndex(index);
    edNewProjectToc->setPlainText(TMlrNewProjectPresenter::DefaultTocLines().join(QLatin1Char('\n')));
}

bool TwinNewProject::eventFilter(QObject* aWatched, QEvent* anEvent)
{
    if (aWatched == edNewProjectToc && anEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(anEvent)->key();
        // Qt delivers Shift+Tab as Backtab.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            MlrGuarded(QStringLiteral("TwinNewProject.edNewProjectTocKeyDown"),
                       [this, key] { IndentCaretLine(key == Qt::Key_Backtab); });
            // Consumed even when IndentLine declines, so the key neither types a tab nor moves the
            // focus.
            return true;
        }
    }
    return TMlrForm::eventFilter(aWatched, anEvent);
}

// Works only on the line that holds the caret, even when a selection spans several. IndentLine
// changes line and column in place; when it returns false the document is left untouched.
void TwinNewProject::IndentCaretLine(bool anUnindent)
{
    QTextCursor caret = edNewProjectToc->textCursor();
    const QTextBlock block = caret.block();
    if (!block.isValid())
        return;
    QString line = block.text();
    int column = caret.positionInBlock();
    if (!TMlrNewProjectPresenter::IndentLine(line, column, anUnindent))
        return;
    // A second cursor selects from the start of the block to its end without the line break, so
    // the insertion replaces just this line's text and doesn't join it to the next.
    QTextCursor edit(block);
    edit.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit.insertText(line);
    // Nothing before the block changed, so its start still holds: for a block starting at 10 and a
    // column moved from 3 to 4, the caret lands at 14. textCursor() gave a copy, hence the
    // setTextCursor afterwards.
    caret.setPosition(block.position() + column);
    edNewProjectToc->setTextCursor(caret);
}

void TwinNewProject::ImportExistingToc()
{
    if (!modGeneral)
        return;
    QString file;
    {
        mlr::forms::TMlrFileDialog& dialog = modGeneral->OpenDialog;
        const mlr::forms::TMlrFileDialogState keep(dialog);
        dialog.Filter = TMlrNewProjectPresenter::ImportDialogFilter();
        dialog.FilterIndex = 1;
        if (!dialog.Execute(this))
            return;
        file = dialog.FileName;
    }
    QStringList lines;
    // Success replaces the whole text, including lines already typed; a failed import leaves it as
    // it was.
    if (TMlrNewProjectPresenter::ImportToc(file, lines)) {
        edNewProjectToc->setPlainText(lines.join(QLatin1Char('\n')));
        return;
    }
    if (auto notify = mlr::di::GlobalContainer().TryResolve<IMlrCliServiceUserNotification>())
        notify->NotifyUser(TMlrNewProjectPresenter::ImportFailedMessage(), mtError, MlrButton(mbOK));
}
