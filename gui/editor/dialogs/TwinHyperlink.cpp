/*
 * Lets the user build or change a hyperlink on four pages, with the displayed text and its style
 * below them. Process takes the caller's Text and Target into the model, PrepareDialog fills the
 * lists and shows the model, and exec runs the dialog. While it is open, signal handlers pass
 * input to the model and show the displayed text it answers with; an accepted close reads the
 * controls back and lets the model refuse. Only after that does Process hand Text, Target and the
 * style name to the caller. The host's table of contents stays locked while the dialog is visible.
 */
#include "gui/editor/dialogs/TwinHyperlink.h"

#include "libs/content/TMlrTopics.h"
#include "gui/editor/MlrRichViewEdit.h"
#include "gui/editor/dialogs/IMlrDialogHost.h"
#include "gui/editor/dialogs/MlrDialogNotify.h"
#include "gui/editor/dialogs/TMlrTreeCopyView.h"
#include "gui/platform/dataaware/TMlrDbTreeModel.h"
#include "gui/platform/forms/TMlrFileDialog.h"
#include "libs/platform/richtext/RichStyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

using namespace mlr::richtext;

namespace {

// The index ties these together: captions, hints, rbNavigation and the model's NavigationWords
// must keep the same order, and entries 4 and 5 are the two with a sibling box.
const char* const kNavigationCaptions[] = {"Default topic", "First topic", "Last topic", "Parent topic", "Previous topic", "Next topic"};
const char* const kNavigationHints[] = {
    "Link to the topic which is defined as being the default topic.", "Link to the first topic from the table of contents.",
    "Link to the last topic from the table of contents.",             "Link to the parent topic of the currently displayed one.",
    "Link to the previous topic of the currently displayed one.",    "Link to the next topic of the currently displayed one."};

// Adds a page with a bold title and hands back its layout through aLayout for the caller to fill.
// A page's index comes from the order of these calls, which must match the rows of galLinkTo and
// the values of TMlrHyperlinkModel::Page.
QWidget* Page(QStackedWidget* aStack, const QString& aTitle, QVBoxLayout*& aLayout)
{
    auto* page = new QWidget(aStack);
    aLayout = new QVBoxLayout(page);
    auto* title = new QLabel(aTitle, page);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    aLayout->addWidget(title);
    aStack->addWidget(page);
    return page;
}

} // namespace

TwinHyperlink::TwinHyperlink(QWidget* anOwner) : TMlrForm(anOwner, QStringLiteral("winHyperlink"))
{
    SetHeader(tr("Insert / Edit hyperlink settings"), tr("Specify the kind of hyperlinks and its associated properties."), 28);
    auto* middle = new QHBoxLayout();
    Body()->addLayout(middle, 1);

    galLinkTo = MlrGallery(this,
                           {{"Specific Topic", "Link to a specific topic in the current help file"},
                            {"Navigation", "Navigate to a topic relative to the current one"},
                            {"Internet / E-Mail", "Create an hyperlink to an online resource"},
                            {"File", "Link to a specific file available on the system"}},
                           "TwinHyperlink");
    galLinkTo->setObjectName(QStringLiteral("galLinkTo"));
    middle->addWidget(galLinkTo);

    pcHyperlink = new QStackedWidget(this);
    middle->addWidget(pcHyperlink, 1);
    QVBoxLayout* l = nullptr;

    // Topic page.
    Page(pcHyperlink, tr("Topic to link to..."), l);
    tvTopicLink = new TMlrTreeCopyView(this);
    tvTopicLink->setObjectName(QStringLiteral("tvTopicLink"));
    l->addWidget(tvTopicLink, 1);
    l->addWidget(new QLabel(tr("Anchor to link to..."), this));
    cmbAnchorLink = new QComboBox(this);
    l->addWidget(cmbAnchorLink);

    // Navigation page.
    Page(pcHyperlink, tr("Navigate to..."), l);
    for (int i = 0; i < 6; ++i) {
        rbNavigation[i] = new QRadioButton(tr(kNavigationCaptions[i]), this);
        rbNavigation[i]->setToolTip(tr(kNavigationHints[i]));
        if (i < 4) {
            l->addWidget(rbNavigation[i]);
            continue;
        }
        auto* row = new QHBoxLayout();
        row->addWidget(rbNavigation[i]);
        // A reference to the member pointer, so the one assignment below fills cbPreviousSibling
        // at 4 and cbNextSibling at 5.
        QCheckBox*& box = i == 4 ? cbPreviousSibling : cbNextSibling;
        box = new QCheckBox(tr("Sibling topic only"), this);
        row->addWidget(box);
        row->addStretch();
        l->addLayout(row);
    }
    // The layout has moved the buttons onto their page by now, so they exclude only one another
    // and not the Internet and e-mail pair.
    rbNavigation[0]->setChecked(true);
    l->addStretch();

    // Internet page.
    Page(pcHyperlink, tr("Internet / E-Mail link..."), l);
    rbInternet = new QRadioButton(tr("Internet link :"), this);
    rbInternet->setChecked(true);
    l->addWidget(rbInternet);
    edInternetUrl = new QLineEdit(this);
    l->addWidget(edInternetUrl);
    cbNewWindow = new QCheckBox(tr("Open link in a new window"), this);
    l->addWidget(cbNewWindow);
    rbEmail = new QRadioButton(tr("E-mail address :"), this);
    l->addWidget(rbEmail);
    edEmailAddress = new QLineEdit(this);
    l->addWidget(edEmailAddress);
    lblEmailSubject = new QLabel(tr("Subject :"), this);
    l->addWidget(lblEmailSubject);
    edEmailSubject = new QLineEdit(this);
    l->addWidget(edEmailSubject);
    l->addStretch();

    // File page.
    Page(pcHyperlink, tr("File link..."), l);
    l->addWidget(new QLabel(tr("File Path :"), this));
    auto* pathRow = new QHBoxLayout();
    edFilePath = new QLineEdit(this);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setFixedWidth(32);
    pathRow->addWidget(edFilePath, 1);
    pathRow->addWidget(btnBrowse);
    l->addLayout(pathRow);
    cbRelative = new QCheckBox(tr("Relative path"), this);
    l->addWidget(cbRelative);
    lblFileNote = new QLabel(QStringLiteral("<a href=\"help\">%1</a>")
                                 .arg(tr("When deploying the documentation, the linked file must be deployed too. Relative links are "
                                         "relative to the exported documentation's directory. Click to learn more...")),
                             this);
    lblFileNote->setWordWrap(true);
    l->addWidget(lblFileNote);
    l->addStretch();

    pnlDisplayedText = new QWidget(this);
    auto* dl = new QFormLayout(pnlDisplayedText);
    dl->setContentsMargins(0, 0, 0, 0);
    edDisplayedText = new QLineEdit(this);
    dl->addRow(tr("Displayed text"), edDisplayedText);
    Body()->addWidget(pnlDisplayedText);
    pnlStyle = new QWidget(this);
    auto* sl = new QFormLayout(pnlStyle);
    sl->setContentsMargins(0, 0, 0, 0);
    cmbStyle = new QComboBox(this);
    sl->addRow(tr("Style"), cmbStyle);
    Body()->addWidget(pnlStyle);

    QHBoxLayout* buttons = MlrOkCancelRow(this, btnOk, btnCancel);
    btnClearLink = new QPushButton(tr("Clear link"), this);
    buttons->insertWidget(0, btnClearLink);
    Body()->addLayout(buttons);
    resize(680, 520);
    setMinimumSize(640, 480);

    connect(galLinkTo, &QListWidget::currentRowChanged, this, [this](int r) { ShowPage(r); });
    // accept() leads to done, which reads the controls and asks the model once more, so clearing a
    // link can still be refused there.
    connect(btnClearLink, &QPushButton::clicked, this, [this] {
        ReadControls();
        if (model.ClearLink())
            accept();
    });
    connect(tvTopicLink->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { TopicFocused(); });
    // textEdited comes only from the user's editing, so the setText calls in this class don't
    // count as text the user typed.
    connect(edDisplayedText, &QLineEdit::textEdited, this, [this](const QString& t) { model.TypeDisplayedText(t); });
    // Makes a handler for one of the model's setters. These fields use textChanged, so a path set
    // by Browse reaches the model as well, and the displayed text follows what the model then
    // holds.
    const auto autoText = [this](void (TMlrHyperlinkModel::*aSetter)(const QString&)) {
        return [this, aSetter](const QString& t) {
            (model.*aSetter)(t);
            edDisplayedText->setText(model.displayedText);
        };
    };
    connect(edInternetUrl, &QLineEdit::textChanged, this, autoText(&TMlrHyperlinkModel::SetUrl));
    connect(edEmailAddress, &QLineEdit::textChanged, this, autoText(&TMlrHyperlinkModel::SetEmail));
    connect(edFilePath, &QLineEdit::textChanged, this, autoText(&TMlrHyperlinkModel::SetFilePath));
    // clicked isn't sent by setChecked, so ShowModel can choose a button without changing the
    // displayed text.
    for (int i = 0; i < 6; ++i)
        connect(rbNavigation[i], &QRadioButton::clicked, this, [this, i] {
            model.SetNavigation(TMlrHyperlinkModel::NavigationWords()[i], rbNavigation[i]->text());
            edDisplayedText->setText(model.displayedText);
            UpdateEnabling();
        });
    connect(rbInternet, &QRadioButton::toggled, this, [this] { UpdateEnabling(); });
    connect(btnBrowse, &QPushButton::clicked, this, [this] { Browse(); });
    connect(lblFileNote, &QLabel::linkActivated, this, [] {
        if (IMlrDialogHost* host = DialogHost())
            host->ShowHelp(38);
    });
    ShowPage(0);
}

TwinHyperlink::~TwinHyperlink() = default;

// Keeps stack, gallery and model on the same page. setCurrentRow comes back here through
// currentRowChanged; the row then equals aPage, so the second call goes no deeper. The range test
// also drops -1, the row of a list with no current entry.
void TwinHyperlink::ShowPage(int aPage)
{
    if (aPage < 0 || aPage > 3)
        return;
    pcHyperlink->setCurrentIndex(aPage);
    if (galLinkTo->currentRow() != aPage)
        galLinkTo->setCurrentRow(aPage);
    model.page = TMlrHyperlinkModel::Page(aPage);
}

// A null anActionStyleTemplateName means the caller has no displayed text or style to set: both
// panels and the clear button are then hidden. Text and Target serve as input and output and stay
// untouched unless the dialog is accepted.
bool TwinHyperlink::Process(QString* anActionStyleTemplateName, bool InsertNew, QString& Text, QString& Target)
{
    FActionStyle = anActionStyleTemplateName;
    model.HasAction = anActionStyleTemplateName != nullptr;
    model.InsertNew = InsertNew;
    model.Text = Text;
    model.Target = Target;
    PrepareDialog();
    if (exec() != QDialog::Accepted)
        return false;
    if (FActionStyle && cmbStyle->currentIndex() >= 0)
        *FActionStyle = cmbStyle->currentData().toString();
    Text = model.Text;
    Target = model.Target;
    return true;
}

void TwinHyperlink::FillTopicTree()
{
    IMlrDialogHost* host = DialogHost();
    const mlr::dataaware::TMlrDbTreeModel* source = host ? host->TreeModel(IMlrDialogHost::Tree::Toc) : nullptr;
    tvTopicLink->CopyFrom(source, mlr::dataaware::TMlrDbTreeModel::IdRole, [source](const QModelIndex& i) {
        const QVariant v = source->FieldValue(i, QStringLiteral("iconindex"));
        // -1 marks a topic without a picture of its own; NodeIcon tests for it below.
        return v.isNull() ? -1 : v.toInt();
    });
    if (auto icons = host ? host->TreeIcons(IMlrDialogHost::Tree::Toc) : nullptr)
        tvTopicLink->NodeIcon = [this, icons](const QModelIndex& i) {
            // The first match wins: a top-level node gets 42 even if it has its own number, then
            // that number counts, then 1 or 0 for an expanded or collapsed node with children. A
            // leaf without a number keeps 8.
            int image = 8;
            if (!i.parent().isValid())
                image = 42;
            else if (tvTopicLink->NumberOf(i) != -1)
                image = tvTopicLink->NumberOf(i);
            else if (tvTopicLink->model()->hasChildren(i))
                image = tvTopicLink->isExpanded(i) ? 1 : 0;
            return icons(image);
        };
}

// An existing link keeps the style found at the editor's current text, with the caller's name as
// the second choice. The result can be empty or unknown to the set, so PrepareDialog checks it.
QString TwinHyperlink::LinkStyleTemplateName()
{
    if (model.InsertNew || model.Target.isEmpty())
        return QStringLiteral("Hyperlink");
    QWidget* editor = DialogHost() ? DialogHost()->AttachedEditor() : nullptr;
    int id = -1;
    QString name;
    if (MlrEditorHelper && editor)
        MlrEditorHelper->GetCurrentStyleTemplateInfo(editor, id, name);
    if (name.isEmpty() && FActionStyle)
        name = *FActionStyle;
    return name;
}

void TwinHyperlink::FillStyles(const QString& aSelectName)
{
    cmbStyle->clear();
    RichStyle* styles = DialogHost() ? DialogHost()->StyleTemplates() : nullptr;
    if (!styles)
        return;
    std::vector<const StyleTemplate*> texts;
    for (const StyleTemplate& t : styles->StyleTemplates().Items())
        if (t.kind == TemplateKind::Text)
            texts.push_back(&t);
    std::sort(texts.begin(), texts.end(), [](const StyleTemplate* a, const StyleTemplate* b) {
        return QString::localeAwareCompare(a->name, b->name) < 0;
    });
    for (const StyleTemplate* t : texts)
        cmbStyle->addItem(t->name, t->name);
    const int at = cmbStyle->findData(aSelectName);
    // A name not in the list, such as that of a template of another kind than Text, falls back to
    // the first entry. An empty list gives -1, and Process then leaves the caller's style name
    // alone.
    cmbStyle->setCurrentIndex(at >= 0 ? at : (cmbStyle->count() ? 0 : -1));
}

void TwinHyperlink::PrepareDialog()
{
    pnlDisplayedText->setVisible(model.HasAction);
    pnlStyle->setVisible(model.HasAction);
    btnClearLink->setVisible(model.HasAction);
    FillTopicTree();
    RichStyle* styles = DialogHost() ? DialogHost()->StyleTemplates() : nullptr;
    if (model.HasAction && styles) {
        QString name = LinkStyleTemplateName();
        const StyleTemplateSet& set = styles->StyleTemplates();
        // An unknown name first gives way to "Hyperlink"; if the set lacks even that, it is added
        // from the built-in one before FillStyles reads the set.
        if (!set.FindByName(name))
            name = QStringLiteral("Hyperlink");
        if (!set.FindByName(name)) {
            // The standard link look: the built-in set's own "Hyperlink".
            StyleTemplateSet changed = set;
            const StyleTemplateSet builtIn = StyleTemplateSet::BuiltIn();
            if (const StyleTemplate* standard = builtIn.FindByName(name)) {
                StyleTemplate t = *standard;
                // The built-in id belongs to another set, so it isn't carried over into this one.
                t.id = -1;
                t.quickAccess = false;
                changed.Add(t);
                styles->AssignStyleTemplates(changed);
            }
        }
        FillStyles(name);
    }
    model.Prepare();
    ShowModel();
}

void TwinHyperlink::ShowModel()
{
    setWindowTitle(model.caption);
    edDisplayedText->setEnabled(model.displayedTextEnabled);
    edDisplayedText->setText(model.displayedText);
    btnClearLink->setEnabled(model.clearLinkEnabled);
    // Without the blockers, setting the three fields would call the model's setters and could
    // replace the displayed text just shown. They hold until the method returns.
    const QSignalBlocker b1(edInternetUrl), b2(edEmailAddress), b3(edFilePath);
    // An unknown navigation word gives -1 from indexOf, which becomes 0, the first button.
    const int nav = std::max(0, int(TMlrHyperlinkModel::NavigationWords().indexOf(model.navigation)));
    rbNavigation[nav]->setChecked(true);
    cbPreviousSibling->setChecked(model.previousSibling);
    cbNextSibling->setChecked(model.nextSibling);
    (model.internetLink ? rbInternet : rbEmail)->setChecked(true);
    edInternetUrl->setText(model.url);
    cbNewWindow->setChecked(model.newWindow);
    edEmailAddress->setText(model.email);
    edEmailSubject->setText(model.subject);
    edFilePath->setText(model.filePath);
    cbRelative->setChecked(model.relative);
    ShowPage(model.page);
    UpdateEnabling();
}

void TwinHyperlink::UpdateEnabling()
{
    const bool internet = rbInternet->isChecked();
    edInternetUrl->setEnabled(internet);
    cbNewWindow->setEnabled(internet);
    edEmailAddress->setEnabled(!internet);
    lblEmailSubject->setEnabled(!internet);
    edEmailSubject->setEnabled(!internet);
    cbPreviousSibling->setEnabled(rbNavigation[4]->isChecked());
    cbNextSibling->setEnabled(rbNavigation[5]->isChecked());
}

// Reads the fields of all four pages, whichever is open, and notes the open one in model.page. The
// style box is left to Process.
void TwinHyperlink::ReadControls()
{
    model.page = TMlrHyperlinkModel::Page(pcHyperlink->currentIndex());
    model.displayedText = edDisplayedText->text();
    for (int i = 0; i < 6; ++i)
        if (rbNavigation[i]->isChecked())
            model.navigation = TMlrHyperlinkModel::NavigationWords()[i];
    model.previousSibling = cbPreviousSibling->isChecked();
    model.nextSibling = cbNextSibling->isChecked();
    model.internetLink = rbInternet->isChecked();
    model.url = edInternetUrl->text();
    model.newWindow = cbNewWindow->isChecked();
    model.email = edEmailAddress->text();
    model.subject = edEmailSubject->text();
    model.filePath = edFilePath->text();
    model.relative = cbRelative->isChecked();
    model.anchorIndex = cmbAnchorLink->currentIndex();
}

void TwinHyperlink::TopicFocused()
{
    const QModelIndex current = tvTopicLink->currentIndex();
    // Has to come first: the displayed text and the anchors shown below are the model's answer to
    // the new topic. The anchor box then starts again at its first entry.
    model.FocusTopic(tvTopicLink->IdOf(current), current.data(Qt::DisplayRole).toString());
    edDisplayedText->setText(model.displayedText);
    cmbAnchorLink->clear();
    cmbAnchorLink->addItems(model.anchors);
    cmbAnchorLink->setCurrentIndex(0);
    cmbAnchorLink->setEnabled(model.anchorsEnabled);
}

void TwinHyperlink::Browse()
{
    mlr::forms::TMlrFileDialog* dialog = DialogHost() ? DialogHost()->OpenDialog() : nullptr;
    if (!dialog)
        return;
    mlr::forms::TMlrFileDialogState keep(*dialog);
    dialog->Filter = QStringLiteral("All Files  (*.*)|*.*");
    dialog->FilterIndex = 1;
    dialog->DefaultExt.clear();
    if (dialog->Execute(this))
        edFilePath->setText(dialog->FileName);
}

void TwinHyperlink::showEvent(QShowEvent* event)
{
    TMlrForm::showEvent(event);
    // The setup below must run once per opening: a second show event before a hide would take the
    // lock again and move the focus.
    if (FShowing)
        return;
    FShowing = true;
    if (IMlrDialogHost* host = DialogHost()) {
        host->SaveCurrentFrame();
        FTocLock = host->LockTableOfContents();
    }
    model.clearLink = false;
    tvTopicLink->setEnabled(true);
    tvTopicLink->expandAll();
    // FocusId moves the current row, which runs TopicFocused and fills cmbAnchorLink; only then
    // can the anchor be looked up.
    if (!model.nodeToFocus.isEmpty() && tvTopicLink->FocusId(model.nodeToFocus)) {
        tvTopicLink->setFocus();
        const int anchor = model.anchorToFocus.isEmpty() ? -1 : cmbAnchorLink->findText(model.anchorToFocus);
        // Index 0 is already selected by TopicFocused and -1 means not found, so neither needs a
        // change.
        if (anchor > 0)
            cmbAnchorLink->setCurrentIndex(anchor);
    }
}

// Ends what showEvent began: the lock on the table of contents goes, and the node and anchor are
// cleared so that the next opening can't jump to an old target.
void TwinHyperlink::hideEvent(QHideEvent* event)
{
    FShowing = false;
    tvTopicLink->setEnabled(false);
    FTocLock.reset();
    model.nodeToFocus.clear();
    model.anchorToFocus.clear();
    TMlrForm::hideEvent(event);
}

// A refusal returns before the base class is called, so the dialog stays open with its input and
// exec goes on. Any other result than Accepted skips both the reading and the check, so a
// half-filled page never blocks Cancel.
void TwinHyperlink::done(int r)
{
    if (r == QDialog::Accepted) {
        ReadControls();
        if (MlrRefuseClose(model.CloseOk()))
            return;
    }
    TMlrForm::done(r);
}
