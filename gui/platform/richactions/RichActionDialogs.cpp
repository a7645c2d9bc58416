/*
 * Lets the user insert tables, manage bookmarks, paste in a chosen format and insert or edit
 * equations in a rich text control. An action with a dialog makes its form on the stack, hands it
 * to the panel's PrepareForm and then RunDialog, and the table and paste actions touch the
 * document only when that returns true. The bookmarks form differs: its buttons change the control
 * while it is open, so no result is read. Inserting an equation asks nothing; editing one starts
 * from a double click caught by the panel's eventFilter.
 */
#include "gui/platform/richactions/RichActionDialogs.h"

#include "gui/platform/richactions/RichEquation.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace mlr::richtext;

namespace mlr::richactions {

namespace {

QDialogButtonBox* OkCancel(QDialog* dialog)
{
    // The dialog owns the box as its child; the caller still has to put it in a layout.
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

QSpinBox* Spin(QWidget* parent, int low, int high, int value)
{
    auto* s = new QSpinBox(parent);
    // The range must come before the value: a new spin box stops at 99, so a value of 200 set
    // first would be cut to 99.
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

} // namespace

// ------------------------------------------------------------------ insert table

TrvInsertTableForm::TrvInsertTableForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Insert Table"));
    auto* form = new QFormLayout(this);
    seRows = Spin(this, 1, 1000, 2);
    seColumns = Spin(this, 1, 64, 2);
    form->addRow(tr("Number of &rows:"), seRows);
    form->addRow(tr("Number of &columns:"), seColumns);
    form->addRow(OkCancel(this));
}

void TrvActionInsertTable::Run(MlrRichView& control)
{
    TrvInsertTableForm form(&control);
    form.seRows->setValue(RowCount);
    form.seColumns->setValue(ColCount);
    Panel().PrepareForm(form, QStringLiteral("InsertTable"));
    if (!Panel().RunDialog(form))
        return;
    // The sizes are kept in the action only after OK, so the next dialog starts from the last
    // accepted table and a cancelled one leaves no trace.
    RowCount = form.seRows->value();
    ColCount = form.seColumns->value();
    RichItem table;
    table.kind = RichItemKind::Table;
    table.styleNo = kTableStyleNo;
    control.InsertItemAtCaret(table, RowCount, ColCount);
}

// ------------------------------------------------------------------ bookmarks

TrvBookmarksForm::TrvBookmarksForm(MlrRichView& control, QWidget* parent) : QDialog(parent), m_control(control)
{
    setWindowTitle(tr("Bookmarks"));
    auto* grid = new QGridLayout(this);
    lblName = new QLabel(tr("Bookmark name:"), this);
    txtName = new QLineEdit(this);
    lblName->setBuddy(txtName);
    lstBookmarks = new QListWidget(this);
    btnAdd = new QPushButton(tr("&Add"), this);
    btnDelete = new QPushButton(tr("&Delete"), this);
    btnGoTo = new QPushButton(tr("&Go to"), this);
    auto* close = new QPushButton(tr("Close"), this);
    grid->addWidget(lblName, 0, 0, 1, 2);
    grid->addWidget(txtName, 1, 0);
    grid->addWidget(lstBookmarks, 2, 0, 4, 1);
    grid->addWidget(btnAdd, 1, 1);
    grid->addWidget(btnDelete, 2, 1);
    grid->addWidget(btnGoTo, 3, 1);
    grid->addWidget(close, 5, 1, Qt::AlignBottom);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddBookmark(txtName->text().trimmed()); });
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        // text() returns a string of its own, so the name outlives the list item that Fill removes
        // during the call.
        if (lstBookmarks->currentItem())
            DeleteBookmark(lstBookmarks->currentItem()->text());
    });
    connect(btnGoTo, &QPushButton::clicked, this, [this] {
        if (lstBookmarks->currentItem()) {
            GoToBookmark(lstBookmarks->currentItem()->text());
            accept();
        }
    });
    connect(lstBookmarks, &QListWidget::currentTextChanged, txtName, &QLineEdit::setText);
    // Comes last because it fills the list and sets the state of the buttons made above.
    Fill();
}

QStringList TrvBookmarksForm::Names() const
{
    QStringList names;
    IterateItems(m_control.Style(), RichData::Of(m_control.Document()), [&](RichItems& items, int index) {
        const RichItem item = items.Item(index);
        // A checkpoint without a name isn't a bookmark and stays out of the list.
        if (item.checkpoint && !item.checkpoint->name.isEmpty())
            names << item.checkpoint->name;
        return true;
    });
    names.sort(Qt::CaseInsensitive);
    return names;
}

void TrvBookmarksForm::Fill()
{
    lstBookmarks->clear();
    lstBookmarks->addItems(Names());
    const bool canChange = m_control.CanChange();
    btnAdd->setEnabled(canChange);
    btnDelete->setEnabled(canChange);
}

bool TrvBookmarksForm::AddBookmark(const QString& name)
{
    // The comparison minds case although the list is sorted without it, so "Intro" and "intro" can
    // both exist.
    if (name.isEmpty() || Names().contains(name))
        return false;
    bool added = false;
    m_control.ChangeCurrentItem([&](RichItem& item) {
        // An item holds a single checkpoint, so one that already bears a name is kept and the
        // method returns false. A nameless checkpoint is replaced.
        if (item.checkpoint && !item.checkpoint->name.isEmpty())
            return;
        item.checkpoint = RichCheckpoint{name, {}, false};
        added = true;
    });
    Fill();
    return added;
}

void TrvBookmarksForm::DeleteBookmark(const QString& name)
{
    m_control.IterateItems([&](RichItems& items, int index) {
        RichItem item = items.Item(index);
        if (item.checkpoint && item.checkpoint->name == name) {
            item.checkpoint.reset();
            // item is a copy, so the cleared checkpoint has to be written back. The walk goes on
            // afterwards, which removes the name from further items that carry it too.
            items.SetItem(index, item);
        }
        return true;
    });
    Fill();
}

void TrvBookmarksForm::GoToBookmark(const QString& name)
{
    // Stays -1 when no item bears the name, and the caret is then left where it was.
    int position = -1;
    IterateItems(m_control.Style(), RichData::Of(m_control.Document()), [&](RichItems& items, int index) {
        const RichItem item = items.Item(index);
        if (item.checkpoint && item.checkpoint->name == name) {
            // The start of the item's range is the target; returning false ends the walk at the
            // first match.
            position = items.Range(index).first;
            return false;
        }
        return true;
    });
    if (position < 0)
        return;
    QTextCursor c = m_control.textCursor();
    c.setPosition(position);
    m_control.setTextCursor(c);
    m_control.ensureCursorVisible();
}

// Enabled in a document that can't be changed as well, since going to a bookmark changes nothing;
// Fill disables adding and deleting there.
bool TrvActionBookmarks::IsEnabledOn(MlrRichView&) const { return true; }

void TrvActionBookmarks::Run(MlrRichView& control)
{
    TrvBookmarksForm form(control, &control);
    Panel().PrepareForm(form, QStringLiteral("Bookmarks"));
    Panel().RunDialog(form);
}

// ------------------------------------------------------------------ paste special

namespace {

// The control keeps its paste from given data to itself; this opens it to the action
// without widening the control's interface (the override is still the one called).
struct PasteAccess : MlrRichView {
    using MlrRichView::insertFromMimeData;
};

constexpr const char* kImageType = "application/x-qt-image";

} // namespace

TrvPasteSpecialForm::TrvPasteSpecialForm(const QStringList& formats, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Paste Special"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("&Paste as:"), this);
    lstFormats = new QListWidget(this);
    label->setBuddy(lstFormats);
    lstFormats->addItems(formats);
    // The first offered format is preselected, so the order of the table in OfferedFormats decides
    // the default.
    lstFormats->setCurrentRow(0);
    layout->addWidget(label);
    layout->addWidget(lstFormats);
    layout->addWidget(OkCancel(this));
    connect(lstFormats, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

bool TrvPasteSpecialForm::ChooseFormat(const QString& caption)
{
    // Needs the whole caption as shown, translation included; without a match the current row
    // stays.
    const QList<QListWidgetItem*> found = lstFormats->findItems(caption, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    lstFormats->setCurrentItem(found.first());
    return true;
}

std::vector<TrvActionPasteSpecial::PasteFormat> TrvActionPasteSpecial::OfferedFormats(const QMimeData* data) const
{
    // The order here is the order in the dialog. A format is offered with just those of its types
    // that the data has: with text/html and text/plain on the clipboard, the result is HTML at 0
    // and Plain text at 1. Null data offers nothing, which also disables the action.
    const std::vector<PasteFormat> known = {
        {Panel().FormatTitle, {QString::fromLatin1(kNativeMimeType)}},
        {tr("Rich Text Format (RTF)"), {QStringLiteral("text/rtf"), QStringLiteral("application/rtf")}},
        {tr("HTML"), {QStringLiteral("text/html")}},
        // Qt answers for this type whatever image type the clipboard names its picture.
        {tr("Picture"), {QString::fromLatin1(kImageType)}},
        {tr("Plain text"), {QStringLiteral("text/plain")}},
    };
    std::vector<PasteFormat> offered;
    if (!data)
        return offered;
    for (const PasteFormat& format : known) {
        PasteFormat present{format.caption, {}};
        for (const QString& type : format.types)
            if (data->hasFormat(type))
                present.types << type;
        if (!present.types.isEmpty())
            offered.push_back(present);
    }
    return offered;
}

bool TrvActionPasteSpecial::IsEnabledOn(MlrRichView& control) const
{
    return control.CanChange() && !OfferedFormats(QApplication::clipboard()->mimeData()).empty();
}

void TrvActionPasteSpecial::Run(MlrRichView& control)
{
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const std::vector<PasteFormat> formats = OfferedFormats(data);
    QStringList captions;
    for (const PasteFormat& format : formats)
        captions << format.caption;
    TrvPasteSpecialForm form(captions, &control);
    Panel().PrepareForm(form, QStringLiteral("PasteSpecial"));
    if (!Panel().RunDialog(form))
        return;
    // The list was filled from formats in the same order, so the row is also the index into it; -1
    // means that no row is current.
    const int chosen = form.lstFormats->currentRow();
    // The clipboard may have changed while the dialog was open.
    data = QApplication::clipboard()->mimeData();
    if (chosen < 0 || chosen >= static_cast<int>(formats.size()) || !data)
        return;
    // The control pastes the first format it reads, so it gets the chosen one alone.
    QMimeData only;
    for (const QString& type : formats[chosen].types) {
        // A picture travels as an image in a QVariant, the other types as raw bytes, so each needs
        // its own setter.
        if (type == QLatin1String(kImageType))
            only.setImageData(data->imageData());
        else
            only.setData(type, data->data(type));
    }
    (control.*&PasteAccess::insertFromMimeData)(&only);
}

// ------------------------------------------------------------------ equation

void TrvActionInsertEquation::Run(MlrRichView& control)
{
    // The equation kind is registered before an item of that kind enters the document. The new
    // item takes the text style in force at the caret.
    RegisterEquationItem();
    control.InsertItemAtCaret(EquationItem(Expression, TextStyleNoOf(control.Style(), control.textCursor().charFormat())));
}

bool TMlrRichActionPanel::EditEquation(const RichItemRef& ref)
{
    MlrRichView* control = DefaultControl();
    // False means that nothing was edited: no control, an invalid reference, a locked document, an
    // item of another kind or a cancelled dialog.
    if (!control || !ref.IsValid() || !control->CanChange())
        return false;
    RichItems items = control->Items(ref.data);
    const RichItem item = items.Item(ref.index);
    if (item.kind != RichItemKind::Custom || item.styleNo != kEquationStyleNo)
        return false;
    TrvEquationForm form(control);
    form.txtExpression->setText(item.extra.value(QLatin1String(kEquationExpression)).toString());
    form.UpdatePreview();
    PrepareForm(form, QStringLiteral("Equation"));
    if (!RunDialog(form))
        return false;
    const QString expression = form.txtExpression->text();
    QTextCursor c = control->textCursor();
    // ChangeCurrentItem takes no reference and works from the caret, so the caret goes to the end
    // of this equation first. Without that, the new expression could land in another item. Moving
    // it also drops any selection.
    c.setPosition(items.Range(ref.index).second);
    control->setTextCursor(c);
    return control->ChangeCurrentItem([&expression](RichItem& it) {
        // The expression is held twice, as the item's text and in extra, from which the dialog
        // reads it; both must change together.
        it.text = expression;
        it.extra[QLatin1String(kEquationExpression)] = expression;
    });
}

bool TMlrRichActionPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Mouse events of a scrolling control arrive at its viewport, so that is the object compared,
    // and the position is already in its coordinates.
    if (event->type() == QEvent::MouseButtonDblClick && m_control && watched == m_control->viewport()) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        const RichItemRef ref = m_control->ItemAt(at);
        if (ref.IsValid()) {
            const RichItem item = m_control->Item(ref);
            if (item.kind == RichItemKind::Custom && item.styleNo == kEquationStyleNo) {
                EditEquation(ref);
                // The double click is used up even when the dialog is cancelled or editing
                // refused, so the control doesn't also handle it, for instance by selecting a
                // word.
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// tr looks a text up when it is called, so after a change of language these methods must run again
// to renew the texts.
void TrvActionInsertEquation::LocalizeTexts() { SetTexts(tr("Insert Equation"), tr("Insert Equation|Inserts an equation")); }
void TrvActionInsertTable::LocalizeTexts() { SetTexts(tr("Insert table"), tr("Insert Table|Inserts a new table")); }
void TrvActionPasteSpecial::LocalizeTexts() { SetTexts(tr("Paste Special..."), tr("Paste Special|Inserts the contents of the Clipboard in the format you choose")); }
void TrvActionBookmarks::LocalizeTexts() { SetTexts(tr("&Bookmarks..."), tr("Bookmarks|Adds, deletes and goes to bookmarks")); }

} // namespace mlr::richactions
