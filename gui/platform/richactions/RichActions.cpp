/*
 * Carries out the editor commands behind the ready-made actions, and keeps those actions in step
 * with the control they work on. A trigger goes through ExecuteTarget, which asks IsEnabledOn
 * again, calls Run on the panel's control and then has the panel refresh its registered actions.
 * Many Run methods copy their setting into a lambda and hand it to ConvertText, ConvertParas or
 * Change, so that the edit is one undo step; others call the control or its model directly. The
 * panel listens to the control's signals, so caret moves and edits lead to the same refresh. Until
 * SetDefaultControl names a control, the actions stay disabled. Actions are made by class name
 * through CreateRichAction, which also gives them their texts and first state.
 */
#include "gui/platform/richactions/RichActions.h"

#include "gui/platform/richactions/RichActionDialogs.h"
#include "gui/platform/richactions/RichEquation.h"
#include "gui/platform/richactions/RichActionOps.h"
#include "gui/platform/richactions/RichActionForms.h"
#include "gui/platform/richactions/RichInsertActions.h"
#include "gui/platform/richactions/RichStyleActions.h"
#include "libs/platform/richtext/RichCommands.h"
#include "libs/platform/richtext/RichLists.h"
#include "libs/platform/richtext/RichTables.h"
#include "libs/platform/richtext/RichTextFormats.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QTextDocumentFragment>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QTranslator>
#include <map>

using namespace mlr::richtext;

namespace mlr::richactions {

// Runs a change of the control as one undo step on its cursor; the cursor's new place
// (and typing format) goes back to the control.
bool Change(MlrRichView& control, const std::function<void(QTextCursor& cursor)>& change)
{
    // Asked before the group opens, so a refused change leaves no empty undo group behind.
    if (!control.CanChange())
        return false;
    control.BeginUndoGroup();
    // textCursor() returns a copy: what the change does to its position and selection reaches the
    // control only through setTextCursor below.
    QTextCursor c = control.textCursor();
    change(c);
    control.setTextCursor(c);
    control.EndUndoGroup();
    return true;
}

// Goes from the character format at the cursor to a style number, then to that style. With a
// selection, Qt reads the format at the cursor's moving end, so one place speaks for the whole
// selection. The result is a reference, so read what is needed before a conversion runs.
const TextStyle& TextAtCaret(MlrRichView& control)
{
    return control.Style().Text(TextStyleNoOf(control.Style(), control.textCursor().charFormat()));
}

// The paragraph counterpart of TextAtCaret: the block holding the cursor's position decides, even
// when the selection covers several blocks.
const ParaStyle& ParaAtCaret(MlrRichView& control)
{
    return control.Style().Para(ParaStyleNoOf(control.Style(), control.textCursor().blockFormat()));
}

// Drops the result of Change, so on a control that can't change this does nothing and reports
// nothing.
void ConvertText(MlrRichView& control, const TextConversion& handler)
{
    Change(control, [&](QTextCursor& c) { ApplyStyleConversion(control.Style(), c, handler, 0); });
}

void ConvertParas(MlrRichView& control, const ParaConversion& handler)
{
    Change(control, [&](QTextCursor& c) { ApplyParaStyleConversion(control.Style(), c, handler, 0); });
}

// Each block the selection (or the caret) touches, in order.
void ForEachBlock(QTextCursor& cursor, const std::function<void(QTextCursor& blockCursor)>& visit)
{
    QTextDocument* doc = cursor.document();
    // Without a selection start and end are the same position, so just the caret's block is
    // visited. A selection ending exactly at the start of a block counts that block as touched:
    // from 3 to 10, with a block starting at 10, that block is visited too.
    const QTextBlock last = doc->findBlock(cursor.selectionEnd());
    for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
        // A fresh cursor without a selection, so the visitor can't move the caller's cursor. The
        // visitors here read or set block formats, which leaves the chain of blocks walked by
        // next() as it is.
        QTextCursor bc(b);
        visit(bc);
        // Compared after the visit, so that the last block is included.
        if (b == last)
            break;
    }
}

namespace {

// The cells the selection covers, else the caret's cell.
struct CellRange {
    // A first index and a count for each direction, so the last row is row + rows - 1.
    int row = 0, rows = 1, column = 0, columns = 1;
};

// Gives the commands one rectangle to work on, whether cells are selected or the caret just stands
// in one.
CellRange SelectedCells(const QTextCursor& c, QTextTable* table)
{
    CellRange r;
    c.selectedTableCells(&r.row, &r.rows, &r.column, &r.columns);
    // Qt sets the counts to -1 when the cursor doesn't span several cells. The caret's cell then
    // counts with its full span: a merged cell at row 1, column 0 that is 2 rows high and 3
    // columns wide gives rows 1 to 2 and columns 0 to 2.
    if (r.rows <= 0 || r.columns <= 0) {
        const QTextTableCell cell = table->cellAt(c);
        r = {cell.row(), cell.rowSpan(), cell.column(), cell.columnSpan()};
    }
    return r;
}

// The last row and column are inclusive. A selection that starts in one cell and ends in another
// is treated by Qt as the rectangle of cells between them.
void SelectCells(QTextCursor& c, QTextTable* table, int firstRow, int lastRow, int firstColumn, int lastColumn)
{
    c.setPosition(table->cellAt(firstRow, firstColumn).firstPosition());
    c.setPosition(table->cellAt(lastRow, lastColumn).lastPosition(), QTextCursor::KeepAnchor);
}

// Selects from just before the table's frame to just after it. A selection inside the frame would
// empty the cells and leave the table standing. The table object goes with its text, so the
// pointer must not be used afterwards.
void RemoveTable(QTextCursor& c, QTextTable* table)
{
    c.setPosition(table->firstPosition() - 1);
    c.setPosition(table->lastPosition() + 1, QTextCursor::KeepAnchor);
    c.removeSelectedText();
}

// Qt's selectedText marks paragraph breaks with U+2029. Turned into spaces, a cell with the
// paragraphs "a" and "b" gives "a b" and stays on one line.
QString CellText(QTextTable* table, int row, int column)
{
    const QTextTableCell cell = table->cellAt(row, column);
    QTextCursor c(cell.firstCursorPosition());
    c.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
    return c.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char(' '));
}

// The cells' props of the range, row-major over the whole table.
void ChangeCells(QTextTable* table, const CellRange& r, const std::function<void(RichCellProps&)>& change)
{
    // The properties are read for the whole table, changed in the copy and written back once after
    // the loop.
    RichTableProps props = TablePropsOf(table);
    const int columns = table->columns();
    // In a table of 4 columns, row 2 and column 1 have the index 2 * 4 + 1 = 9. The range must lie
    // inside the table, as the index isn't checked.
    for (int row = r.row; row < r.row + r.rows; ++row)
        for (int col = r.column; col < r.column + r.columns; ++col)
            change(props.cells[static_cast<size_t>(row * columns + col)]);
    SetTableProps(table, props);
}

// The case is worked out from the text itself, so no state is kept between runs: "Hello World"
// becomes "hello world", then "HELLO WORLD", then "Hello World" again.
QString CycleCase(const QString& text)
{
    const QString lower = text.toLower(), upper = text.toUpper();
    // Mixed case goes to lower first. Text without letters equals both forms and passes this test,
    // to come back unchanged from the next one.
    if (text != lower && text != upper)
        return lower;
    if (text == lower)
        return upper;
    // Reached by text that is all upper case. It starts from the lower form, so only the first
    // letters of words have to be raised.
    QString title = lower;
    bool wordStart = true;
    for (QChar& ch : title) {
        if (wordStart && ch.isLetter())
            ch = ch.toUpper();
        // Digits count as part of a word, so a letter after one isn't raised: "3RD-PARTY" becomes
        // "3rd-Party".
        wordStart = !ch.isLetterOrNumber();
    }
    return title;
}

} // namespace

// ------------------------------------------------------------------ panel

TMlrRichActionPanel::TMlrRichActionPanel(QObject* parent) : QObject(parent) { RegisterEquationItem(); }

// The application holds just a pointer to an installed translator, so it is taken out before
// m_translator destroys it.
TMlrRichActionPanel::~TMlrRichActionPanel()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator.get());
}

// Null is allowed: the old control is let go and the actions become disabled. Setting the same
// control again returns early and keeps the connections as they are.
void TMlrRichActionPanel::SetDefaultControl(MlrRichView* control)
{
    if (m_control == control)
        return;
    m_control = control;
    ConnectControl();
    UpdateActions();
}

// Expects m_control to hold the new control already. First it undoes what was set up for the
// previous one, then it sets up the new one.
void TMlrRichActionPanel::ConnectControl()
{
    // Disconnecting by handle ends just the panel's own connections; other listeners of the
    // control aren't touched.
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    // The old viewport has to be remembered in its own field, because m_control already names the
    // new control here.
    if (m_filtered)
        m_filtered->removeEventFilter(this);
    m_filtered = m_control ? m_control->viewport() : nullptr;
    if (!m_control)
        return;
    MlrRichView* c = m_control;
    // These signals can come with each caret move and each keystroke, and they ask the registered
    // actions for their state. IsEnabledOn and IsCheckedOn should therefore be quick, and they
    // must not change the control, or the refresh would set itself off again.
    m_connections.push_back(connect(c, &QTextEdit::cursorPositionChanged, this, &TMlrRichActionPanel::UpdateActions));
    m_connections.push_back(connect(c, &QTextEdit::selectionChanged, this, &TMlrRichActionPanel::UpdateActions));
    m_connections.push_back(connect(c, &MlrRichView::Changed, this, &TMlrRichActionPanel::UpdateActions));
    m_connections.push_back(connect(c, &QTextEdit::undoAvailable, this, &TMlrRichActionPanel::UpdateActions));
    m_connections.push_back(connect(c, &QTextEdit::redoAvailable, this, &TMlrRichActionPanel::UpdateActions));
    // The control's QPointer may still hold it while it is being destroyed.
    m_connections.push_back(connect(c, &QObject::destroyed, this, [this] {
        // The viewport goes away with its control, so the pointer is just forgotten and no filter
        // is removed. Clearing the list drops the handles; Qt itself ends the connections of a
        // destroyed sender.
        m_control = nullptr;
        m_filtered = nullptr;
        m_connections.clear();
        UpdateActions();
    }));
    // In a scroll area such as QTextEdit, mouse events arrive at the viewport, so a filter on the
    // control itself would miss them.
    c->viewport()->installEventFilter(this);
}

QFont TMlrRichActionPanel::DialogFont() const
{
    QFont f = QApplication::font();
    // The application's own family stays as the second choice, for when DialogFontName isn't
    // installed or lacks a character.
    f.setFamilies({DialogFontName, f.family()});
    return f;
}

// Call it once the form has its layout, or the margins are left as they are. OnCreateForm comes
// last, so a handler sees the prepared form and its own settings win over these.
void TMlrRichActionPanel::PrepareForm(QDialog& form, const QString& kind)
{
    form.setFont(DialogFont());
    if (QLayout* l = form.layout())
        l->setContentsMargins(DefaultMargin, DefaultMargin, DefaultMargin, DefaultMargin);
    if (OnCreateForm)
        OnCreateForm(form, kind);
}

// A handler in OnError takes the place of the message box. The box also works without a control;
// it then has no parent window.
void TMlrRichActionPanel::ReportError(const QString& message)
{
    if (OnError)
        OnError(message);
    else
        QMessageBox::warning(m_control ? m_control->window() : nullptr, QCoreApplication::applicationName(), message);
}

// Can be called again at any time: the actions that already exist get their new texts at the end.
void TMlrRichActionPanel::SetLanguage(RichActionLanguage language)
{
    // The old translator goes first. Left installed, it would still answer for texts that the new
    // one doesn't have.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator.get());
        m_translator.reset();
    }
    m_language = language;
    // English needs no translator, since the texts in the code are English.
    if (language != RichActionLanguage::English) {
        auto t = std::make_unique<QTranslator>();
        const QString file = language == RichActionLanguage::German ? QStringLiteral(":/richactions/richactions_de.qm")
                                                                    : QStringLiteral(":/richactions/richactions_fr.qm");
        // If the file can't be loaded, nothing is installed and the English texts show, while
        // m_language keeps the requested value.
        if (t->load(file)) {
            // Installed by raw pointer before the move: moving the unique_ptr hands over
            // ownership, and the translator's address stays the same.
            QCoreApplication::installTranslator(t.get());
            m_translator = std::move(t);
        }
    }
    // tr() looks a text up when it is called, so texts already set on the actions change only when
    // they are set again.
    Localize();
}

void TMlrRichActionPanel::Localize()
{
    // The list holds QPointers, so an action deleted by its parent leaves a null entry, which is
    // passed over here and removed by Register.
    for (const auto& a : m_actions)
        if (a)
            a->LocalizeTexts();
}

void TMlrRichActionPanel::UpdateActions()
{
    for (const auto& a : m_actions)
        if (a)
            a->UpdateTarget();
}

// Called from the constructor of TrvAction, when the derived part doesn't exist yet. It may
// therefore only store the pointer; a virtual call here would not reach the derived class.
void TMlrRichActionPanel::Register(TrvAction* action)
{
    // Actions made for one run come and go; their emptied places go with them.
    std::erase_if(m_actions, [](const QPointer<TrvAction>& a) { return a.isNull(); });
    m_actions.emplace_back(action);
}

// One runner for the whole process, shared by the panels. It is handed out by reference so that it
// can be set, and it starts empty.
TMlrRichActionPanel::DialogRunner& TMlrRichActionPanel::Runner()
{
    static DialogRunner runner;
    return runner;
}

bool TMlrRichActionPanel::RunDialog(QDialog& dialog) const
{
    // With a runner set, the dialog isn't executed here: the runner decides how it is handled, and
    // its result counts as accepted or not.
    if (Runner())
        return Runner()(dialog);
    return dialog.exec() == QDialog::Accepted;
}

// ------------------------------------------------------------------ base

TrvAction::TrvAction(TMlrRichActionPanel& panel, QObject* parent, bool checkable) : QAction(parent), m_panel(panel)
{
    setCheckable(checkable);
    panel.Register(this);
    // Both a click and a shortcut arrive as triggered, so they take the same path through
    // ExecuteTarget.
    connect(this, &QAction::triggered, this, [this] { ExecuteTarget(); });
}

// Without a control the action is disabled and, if checkable, unchecked.
void TrvAction::UpdateTarget()
{
    MlrRichView* c = Control();
    setEnabled(c && IsEnabledOn(*c));
    // setChecked doesn't emit triggered, so refreshing the mark can't run the command.
    if (isCheckable())
        setChecked(c && IsCheckedOn(*c));
}

void TrvAction::ExecuteTarget()
{
    MlrRichView* c = Control();
    // Asked again because the displayed state can be behind: the panel's connections don't report
    // a new clipboard content, for instance.
    if (c && IsEnabledOn(*c))
        Run(*c);
    // Done even when Run was skipped. Qt has already flipped the mark of a checkable action by the
    // time triggered arrives, and this sets it back to what the control really shows.
    m_panel.UpdateActions();
}

void TrvAction::SetTexts(const QString& caption, const QString& hint)
{
    setText(caption);
    setToolTip(hint);
    setStatusTip(hint);
}

// ------------------------------------------------------------------ text

TrvActionTextToggle::TrvActionTextToggle(TMlrRichActionPanel& panel, QObject* parent, TextFlag flag)
    : TrvAction(panel, parent), m_flag(flag)
{
    setCheckable(true);
}

// The format at the caret answers for the whole selection, so a partly bold selection shows as
// bold or not depending on where its moving end stands.
bool TrvActionTextToggle::IsCheckedOn(MlrRichView& control) const
{
    const TextStyle& s = TextAtCaret(control);
    switch (m_flag) {
    case TextFlag::Bold: return s.bold;
    case TextFlag::Italic: return s.italic;
    case TextFlag::Underline: return s.underline;
    case TextFlag::Strike: return s.strike;
    case TextFlag::Subscript: return s.vshift == VShift::Subscript;
    case TextFlag::Superscript: return s.vshift == VShift::Superscript;
    }
    return false;
}

void TrvActionTextToggle::Run(MlrRichView& control)
{
    // Decided once, before the conversion, so the whole selection ends up alike instead of having
    // each run flipped: if the caret's text is bold, a half-bold selection becomes plain
    // throughout.
    const bool on = !IsCheckedOn(control);
    const TextFlag flag = m_flag;
    // Subscript and superscript share the field vshift, so switching one on replaces the other.
    // Switching either off gives None.
    ConvertText(control, [on, flag](TextStyle& s, int) {
        switch (flag) {
        case TextFlag::Bold: s.bold = on; break;
        case TextFlag::Italic: s.italic = on; break;
        case TextFlag::Underline: s.underline = on; break;
        case TextFlag::Strike: s.strike = on; break;
        case TextFlag::Subscript: s.vshift = on ? VShift::Subscript : VShift::None; break;
        case TextFlag::Superscript: s.vshift = on ? VShift::Superscript : VShift::None; break;
        }
    });
}

// The step is signed and counts half points, so one point is 2.
TrvActionFontSizeStep::TrvActionFontSizeStep(TMlrRichActionPanel& panel, QObject* parent, int halfPoints)
    : TrvAction(panel, parent), m_step(halfPoints)
{
}

void TrvActionFontSizeStep::Run(MlrRichView& control)
{
    const int step = m_step;
    // Each style moves from its own size, so the differences within a selection stay: with a step
    // of 2, sizes 20 and 24 become 22 and 26. The limits are in half points too, which makes 1 to
    // 1638 points.
    ConvertText(control, [step](TextStyle& s, int) { s.sizeHalfPoints = std::clamp(s.sizeHalfPoints + step, 2, 3276); });
}

void TrvActionCharCase::Run(MlrRichView& control)
{
    Change(control, [](QTextCursor& c) {
        // If there is no word at the caret either, start equals end and the loop below does
        // nothing.
        if (!c.hasSelection())
            c.select(QTextCursor::WordUnderCursor);
        const int start = c.selectionStart(), end = c.selectionEnd();
        const QString text = c.selectedText();
        const QString changed = CycleCase(text);
        // Character by character, so that every run keeps its format.
        QTextCursor one(c.document());
        for (int i = 0; i < text.size() && start + i < end; ++i) {
            // Characters without a change of case are left alone. Among them are the paragraph
            // marks that selectedText puts between blocks, so the blocks stay as they are.
            if (text[i] == changed[i])
                continue;
            // Qt gives the format of the character before the position, so the cursor must stand
            // behind the character to read that character's own format.
            one.setPosition(start + i + 1);
            const QTextCharFormat f = one.charFormat();
            one.setPosition(start + i, QTextCursor::KeepAnchor);
            // Replaces the selected character by exactly one other, so the positions of the
            // characters still to come don't shift.
            one.insertText(QString(changed[i]), f);
        }
        // Selects the same stretch again, so that running the command once more goes on with the
        // same text.
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
    });
}

// ------------------------------------------------------------------ paragraph

TrvActionAlignBase::TrvActionAlignBase(TMlrRichActionPanel& panel, QObject* parent, ParaAlignment alignment)
    : TrvAction(panel, parent), m_alignment(alignment)
{
    setCheckable(true);
}

bool TrvActionAlignBase::IsCheckedOn(MlrRichView& control) const { return ParaAtCaret(control).alignment == m_alignment; }

// Sets the alignment and doesn't toggle it: running the action on a paragraph that already has it
// leaves it so.
void TrvActionAlignBase::Run(MlrRichView& control)
{
    const ParaAlignment a = m_alignment;
    ConvertParas(control, [a](ParaStyle& s, int) { s.alignment = a; });
}

// The sign gives the direction. For list items just the sign counts, for other paragraphs the
// amount too.
TrvActionIndentStep::TrvActionIndentStep(TMlrRichActionPanel& panel, QObject* parent, int step)
    : TrvAction(panel, parent), m_step(step)
{
}

bool TrvActionIndentStep::IsEnabledOn(MlrRichView& control) const
{
    if (!control.CanChange())
        return false;
    // A list item's indent is its level: the step moves it a level down or up.
    const RichListMark mark = ListMarkOf(control.textCursor().block());
    // Moving outwards is always possible in a list, since at level 0 the step leads out of the
    // list. Moving inwards needs a deeper level in the list.
    if (mark.InList())
        return m_step > 0 ? HasLevelBelow(control.Style(), mark) : true;
    const int left = ParaAtCaret(control).leftIndent;
    // At either limit the action is disabled, as the clamp in Run would leave the indent where it
    // is.
    return m_step > 0 ? left < IndentMax : left > 0;
}

void TrvActionIndentStep::Run(MlrRichView& control)
{
    const int step = m_step, most = IndentMax;
    const RichStyle& style = control.Style();
    QTextCursor c = control.textCursor();
    bool anyListed = false;
    // A single list item anywhere in the selection sends the whole command down the list route.
    ForEachBlock(c, [&](QTextCursor& bc) { anyListed = anyListed || ListMarkOf(bc.block()).InList(); });
    if (!anyListed) {
        // std::clamp requires its upper bound not to lie below the lower one, hence the max with 0
        // for a negative IndentMax. A step of -24 from an indent of 20 stops at 0.
        ConvertParas(control, [step, most](ParaStyle& s, int) { s.leftIndent = std::clamp(s.leftIndent + step, 0, std::max(most, 0)); });
        return;
    }
    // On the list route, paragraphs outside a list come back with their mark unchanged, and their
    // indent isn't touched either.
    control.ChangeListMarks([&](const RichListMark& mark, bool) {
        if (!mark.InList())
            return mark;
        RichListMark wanted = mark;
        // Going out, an item at level 2 moves to 1, then to 0, and the next step empties its mark,
        // which takes it out of the list. Going in at the deepest level changes nothing, so a
        // mixed selection moves as far as each item can.
        if (step > 0 && HasLevelBelow(style, mark))
            ++wanted.level;
        else if (step < 0 && mark.level > 0)
            --wanted.level;
        else if (step < 0)
            wanted = {};
        return wanted;
    });
}

TrvActionLineSpacingBase::TrvActionLineSpacingBase(TMlrRichActionPanel& panel, QObject* parent, int percent)
    : TrvAction(panel, parent), m_percent(percent)
{
    setCheckable(true);
}

// An exact comparison: a paragraph with another spacing, such as 120 percent, leaves the actions
// for 100, 150 and 200 unchecked.
bool TrvActionLineSpacingBase::IsCheckedOn(MlrRichView& control) const { return ParaAtCaret(control).lineSpacingPercent == m_percent; }

void TrvActionLineSpacingBase::Run(MlrRichView& control)
{
    const int p = m_percent;
    ConvertParas(control, [p](ParaStyle& s, int) { s.lineSpacingPercent = p; });
}

TrvActionClearBase::TrvActionClearBase(TMlrRichActionPanel& panel, QObject* parent, bool clear)
    : TrvAction(panel, parent), m_clear(clear)
{
    setCheckable(true);
}

bool TrvActionClearBase::IsCheckedOn(MlrRichView& control) const
{
    // A property that isn't set reads as false, so an action with m_clear false shows as checked
    // on ordinary paragraphs.
    return control.textCursor().blockFormat().boolProperty(kClearFloatsProperty) == m_clear;
}

void TrvActionClearBase::Run(MlrRichView& control)
{
    const bool clear = m_clear;
    Change(control, [clear](QTextCursor& c) {
        ForEachBlock(c, [clear](QTextCursor& bc) {
            // Starts from the block's full format, so that alignment, indents and the rest
            // survive. Setting it back, and not merging it, is needed because a merge can't remove
            // a property.
            QTextBlockFormat f = bc.blockFormat();
            if (clear)
                f.setProperty(kClearFloatsProperty, true);
            else
                f.clearProperty(kClearFloatsProperty);
            bc.setBlockFormat(f);
        });
    });
}

// ------------------------------------------------------------------ lists

TrvActionListToggle::TrvActionListToggle(TMlrRichActionPanel& panel, QObject* parent, bool numbered)
    : TrvAction(panel, parent), m_numbered(numbered)
{
    setCheckable(true);
}

// The caret's paragraph must be in a list of this action's kind, so a bulleted paragraph doesn't
// check the numbering action. The list number is tested against the size of the table before it is
// used as an index.
bool TrvActionListToggle::IsCheckedOn(MlrRichView& control) const
{
    const RichListMark mark = ListMarkOf(control.textCursor().block());
    const auto& lists = control.Style().ListStyles();
    return mark.InList() && mark.listNo < static_cast<int>(lists.size()) &&
           lists[static_cast<size_t>(mark.listNo)].numbered == m_numbered;
}

void TrvActionListToggle::Run(MlrRichView& control)
{
    // Read before any mark changes, so the selected paragraphs all go the same way.
    const bool off = IsCheckedOn(control);
    RichStyle& style = control.Style();
    // -1 stands for leaving the list. The list style is looked up or added only when switching on,
    // so switching off adds nothing to the style table.
    const int listNo = off ? -1 : style.FindOrAddList(DefaultListStyle(m_numbered));
    // The paragraphs keep their levels when they change kind, as word processors keep them.
    control.ChangeListMarks([&](const RichListMark& old, bool) {
        if (listNo < 0)
            return RichListMark{};
        // A bulleted item at level 2 becomes a numbered item at level 2, while a paragraph that
        // was in no list starts at level 0.
        return RichListMark{listNo, old.InList() ? old.level : 0};
    });
}

// ------------------------------------------------------------------ styles, insert, edit

void TrvActionClearFormat::Run(MlrRichView& control)
{
    // Back to the defaults of each run's and paragraph's templates: the template applied
    // anew drops the local changes.
    RichStyle& style = control.Style();
    Change(control, [&style](QTextCursor& c) {
        if (!c.hasSelection())
            c.select(QTextCursor::BlockUnderCursor);
        // Kept as plain positions: the work below changes formats and not text, so they hold until
        // the selection is set again at the end.
        const int start = c.selectionStart(), end = c.selectionEnd();
        ForEachBlock(c, [&style](QTextCursor& bc) {
            QTextBlockFormat f = bc.blockFormat();
            // The way is from the format to its style number, to that style's template, to the
            // number of the style the template gives, and back to a block format.
            const int no = ParaStyleNoOf(style, f);
            bc.setBlockFormat(BlockFormatOf(style, style.ApplyParaTemplate(no, style.Para(no).styleTemplateId), f));
        });
        QTextDocument* doc = c.document();
        // The second pass is for the characters. It walks the fragments, which are stretches of
        // one format each, so that every stretch goes back to its own template.
        for (QTextBlock b = doc->findBlock(start); b.isValid() && b.position() <= end; b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                // Cuts the fragment down to the selection: one at 10 with length 8 and a selection
                // from 14 to 30 gives 14 to 18. Fragments outside the selection come out empty or
                // negative and are skipped.
                const int from = std::max(start, frag.position()), to = std::min(end, frag.position() + frag.length());
                if (from >= to)
                    continue;
                QTextCharFormat f = frag.charFormat();
                // Pictures and other embedded objects are characters whose format holds the object
                // itself, so text formatting is kept away from them.
                if (f.isImageFormat() || f.objectType() != QTextFormat::NoObject)
                    continue;
                const int no = TextStyleNoOf(style, f);
                const int cleared = style.ApplyTextTemplate(no, style.Text(no).styleTemplateId);
                QTextCharFormat derived = CharFormatOf(style, cleared);
                // A cursor of its own, so that c isn't moved while the fragments are walked.
                QTextCursor rc(doc);
                rc.setPosition(from);
                rc.setPosition(to, QTextCursor::KeepAnchor);
                // A merge overwrites the properties that the derived format has and keeps the
                // others of the run.
                rc.mergeCharFormat(derived);
                // Then the run's style number is set to the cleared style, so that the number and
                // the look belong together.
                QTextCharFormat numbered;
                numbered.setProperty(kTextStyleNoProperty, cleared);
                rc.mergeCharFormat(numbered);
            }
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
    });
}

void TrvActionInsertHLine::Run(MlrRichView& control)
{
    RichItem line;
    line.kind = RichItemKind::Line;
    // Puts the line into a paragraph of its own.
    line.newParagraph = true;
    control.InsertItemAtCaret(line);
}

bool TrvActionUndo::IsEnabledOn(MlrRichView& control) const { return control.CanChange() && control.CanUndo(); }
// Undo and redo call the control directly, since they move through the history; wrapped in Change
// they would run inside a new undo group.
void TrvActionUndo::Run(MlrRichView& control) { control.Undo(); }
bool TrvActionRedo::IsEnabledOn(MlrRichView& control) const { return control.CanChange() && control.CanRedo(); }
void TrvActionRedo::Run(MlrRichView& control) { control.Redo(); }

// The insert and remove actions test the same condition in opposite ways, so at most one of the
// two is enabled.
bool TrvActionInsertPageBreak::IsEnabledOn(MlrRichView& control) const { return control.CanChange() && !HasPageBreak(control.Model()); }
void TrvActionInsertPageBreak::Run(MlrRichView& control) { InsertPageBreak(control.Model()); }
bool TrvActionRemovePageBreak::IsEnabledOn(MlrRichView& control) const { return control.CanChange() && HasPageBreak(control.Model()); }
void TrvActionRemovePageBreak::Run(MlrRichView& control) { RemovePageBreak(control.Model()); }

// Selecting changes no text, so CanChange isn't asked.
bool TrvActionSelectAll::IsEnabledOn(MlrRichView&) const { return true; }
void TrvActionSelectAll::Run(MlrRichView& control) { control.selectAll(); }

bool TrvActionPaste::IsEnabledOn(MlrRichView& control) const { return control.CanChange() && control.canPaste(); }
void TrvActionPaste::Run(MlrRichView& control) { control.paste(); }

bool TrvActionPasteAsText::IsEnabledOn(MlrRichView& control) const
{
    // The clipboard can return a null pointer for its data, hence the test before hasText.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return control.CanChange() && data && data->hasText();
}

void TrvActionPasteAsText::Run(MlrRichView& control)
{
    const QString text = QApplication::clipboard()->text();
    Change(control, [&text](QTextCursor& c) { InsertTypedText(c, text); });
}

// ------------------------------------------------------------------ tables

bool TrvActionTableBase::IsEnabledOn(MlrRichView& control) const
{
    // currentTable() is the innermost table around the cursor, and it is null outside a table.
    return control.CanChange() && control.textCursor().currentTable();
}

TrvActionTableOp::TrvActionTableOp(TMlrRichActionPanel& panel, QObject* parent, TableOp op)
    : TrvActionTableBase(panel, parent), m_op(op)
{
}

// Replaces the base's check, since the conditions differ from one operation to the next.
bool TrvActionTableOp::IsEnabledOn(MlrRichView& control) const
{
    const QTextCursor c = control.textCursor();
    QTextTable* table = c.currentTable();
    if (!table)
        return false;
    switch (m_op) {
    case TableOp::SelectTable:
    case TableOp::SelectRows:
    case TableOp::SelectCols:
    case TableOp::SelectCell:
        return true; // selecting changes nothing
    case TableOp::MergeCells: {
        // Without a range of cells Qt sets both counts to -1. Their product is 1, which still
        // isn't more than 1, so merging stays disabled.
        int r = 0, rows = 0, col = 0, cols = 0;
        c.selectedTableCells(&r, &rows, &col, &cols);
        return control.CanChange() && rows * cols > 1;
    }
    case TableOp::SplitCells: {
        // Only a cell that spans several rows or columns can be taken apart.
        const QTextTableCell cell = table->cellAt(c);
        return control.CanChange() && (cell.rowSpan() > 1 || cell.columnSpan() > 1);
    }
    case TableOp::SplitTable:
        // From the first row on, nothing would be left for the upper table.
        return control.CanChange() && table->cellAt(c).row() > 0;
    default:
        return control.CanChange();
    }
}

void TrvActionTableOp::Run(MlrRichView& control)
{
    const TableOp op = m_op;
    Change(control, [op](QTextCursor& c) {
        QTextTable* table = c.currentTable();
        if (!table)
            return;
        // Worked out before the table changes. The insert and delete cases below rely on these
        // indexes.
        const CellRange r = SelectedCells(c, table);
        switch (op) {
        // As many rows are added as are selected: with rows 1 and 2 selected, two new rows go in
        // at 3, or at 1 for the command above. The columns work the same way.
        case TableOp::InsertRowsBelow: table->insertRows(r.row + r.rows, r.rows); break;
        case TableOp::InsertRowsAbove: table->insertRows(r.row, r.rows); break;
        case TableOp::InsertColLeft: table->insertColumns(r.column, r.columns); break;
        case TableOp::InsertColRight: table->insertColumns(r.column + r.columns, r.columns); break;
        case TableOp::DeleteRows:
            // When the selection covers all the rows, the table itself is removed with its frame.
            if (r.rows >= table->rows())
                RemoveTable(c, table);
            else
                table->removeRows(r.row, r.rows);
            break;
        case TableOp::DeleteCols:
            if (r.columns >= table->columns())
                RemoveTable(c, table);
            else
                table->removeColumns(r.column, r.columns);
            break;
        case TableOp::DeleteTable: RemoveTable(c, table); break;
        // SelectCells takes inclusive ends, hence the - 1 on the counts.
        case TableOp::SelectTable: SelectCells(c, table, 0, table->rows() - 1, 0, table->columns() - 1); break;
        case TableOp::SelectRows: SelectCells(c, table, r.row, r.row + r.rows - 1, 0, table->columns() - 1); break;
        case TableOp::SelectCols: SelectCells(c, table, 0, table->rows() - 1, r.column, r.column + r.columns - 1); break;
        case TableOp::SelectCell: {
            // Takes the caret's own cell and not the range r, so a selection of several cells
            // shrinks to one.
            const QTextTableCell cell = table->cellAt(c);
            c.setPosition(cell.firstPosition());
            c.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
            break;
        }
        case TableOp::MergeCells: table->mergeCells(c); break;
        // The size 1 by 1 takes the merged cell fully apart: one of 2 rows and 3 columns becomes
        // six cells.
        case TableOp::SplitCells: table->splitCell(r.row, r.column, 1, 1); break;
        case TableOp::SplitTable: {
            // The rows from the caret's on become a table of their own after this one.
            const int from = table->cellAt(c).row(), rows = table->rows(), columns = table->columns();
            // Properties, format and contents are copied first, because the rows they come from
            // are removed further down.
            RichTableProps props = TablePropsOf(table);
            QTextTableFormat format = table->format();
            // Filled row by row, so entry i belongs to row i / columns and column i % columns of
            // the new table. With 4 columns, entry 5 goes to row 1, column 1.
            std::vector<QTextDocumentFragment> cells;
            for (int row = from; row < rows; ++row)
                for (int col = 0; col < columns; ++col) {
                    const QTextTableCell cell = table->cellAt(row, col);
                    QTextCursor cc(cell.firstCursorPosition());
                    cc.setPosition(cell.lastPosition(), QTextCursor::KeepAnchor);
                    cells.push_back(cc.selection());
                }
            QTextCursor after(c.document());
            after.setPosition(table->lastPosition() + 1);
            // Puts a paragraph between the two tables. The cursor follows later edits in the
            // document, so it is still in the right place after the rows above it are removed.
            after.insertBlock();
            table->removeRows(from, rows - from);
            // With 5 rows and the caret in row 2, the first table keeps 2 rows and this one gets
            // the other 3.
            QTextTable* second = after.insertTable(rows - from, columns, format);
            for (int i = 0; i < static_cast<int>(cells.size()); ++i) {
                QTextCursor cc = second->cellAt(i / columns, i % columns).firstCursorPosition();
                cc.insertFragment(cells[static_cast<size_t>(i)]);
            }
            // The copy takes over the table-wide settings; the row and cell lists are then divided
            // like the rows. With 4 columns and a split at row 2, the second table's cells start
            // at index 8. The tail must be filled before props is cut short.
            RichTableProps tail = props;
            tail.rows.assign(props.rows.begin() + from, props.rows.end());
            tail.cells.assign(props.cells.begin() + from * columns, props.cells.end());
            props.rows.resize(static_cast<size_t>(from));
            props.cells.resize(static_cast<size_t>(from * columns));
            // Written once both tables have their final size, so that the lists match their rows
            // and cells.
            SetTableProps(table, props);
            SetTableProps(second, tail);
            // Change hands this cursor back to the control, so the caret lands in the first cell
            // of the second table.
            c = second->cellAt(0, 0).firstCursorPosition();
            break;
        }
        case TableOp::ToText: {
            // One paragraph per row, its cells' text separated by tabs.
            QStringList lines;
            // The text is collected while the table still exists.
            for (int row = 0; row < table->rows(); ++row) {
                QStringList cells;
                for (int col = 0; col < table->columns(); ++col)
                    cells << CellText(table, row, col);
                lines << cells.join(QLatin1Char('\t'));
            }
            // The place must be noted before RemoveTable, after which the table can no longer be
            // asked.
            const int at = table->firstPosition() - 1;
            RemoveTable(c, table);
            c.setPosition(at);
            for (int i = 0; i < lines.size(); ++i) {
                // A break goes between the lines and not after the last one, so no empty paragraph
                // is added at the end.
                if (i > 0)
                    c.insertBlock();
                InsertTypedText(c, lines[i]);
            }
            break;
        }
        }
    });
}

TrvActionTableCellBorder::TrvActionTableCellBorder(TMlrRichActionPanel& panel, QObject* parent, CellSides sides)
    : TrvActionTableBase(panel, parent), m_sides(sides)
{
    setCheckable(true);
}

// Looks at the whole range and not just at the caret's cell: one cell that doesn't fit is enough
// to leave the action unchecked.
bool TrvActionTableCellBorder::IsCheckedOn(MlrRichView& control) const
{
    const QTextCursor c = control.textCursor();
    QTextTable* table = c.currentTable();
    if (!table)
        return false;
    const CellRange r = SelectedCells(c, table);
    const RichTableProps props = TablePropsOf(table);
    const int s = static_cast<int>(m_sides);
    for (int row = r.row; row < r.row + r.rows; ++row)
        for (int col = r.column; col < r.column + r.columns; ++col) {
            const RichCellProps& p = props.cells[static_cast<size_t>(row * table->columns() + col)];
            // Bits for the sides: left 1, top 2, right 4, bottom 8. Run tests m_sides with the
            // same bits, so the two methods and CellSides must stay in agreement.
            const int shown = (p.left ? 1 : 0) | (p.top ? 2 : 0) | (p.right ? 4 : 0) | (p.bottom ? 8 : 0);
            // Further borders don't matter for a side: a cell with left and top has 3, which
            // passes for left (3 & 1 is 1) and fails for right (3 & 4 is 0). For None, a single
            // visible border is enough to fail.
            if (m_sides == CellSides::None ? shown != 0 : (shown & s) != s)
                return false;
        }
    return true;
}

void TrvActionTableCellBorder::Run(MlrRichView& control)
{
    const int s = static_cast<int>(m_sides);
    const bool all = m_sides == CellSides::All, none = m_sides == CellSides::None;
    // All always switches on and None always switches off. A single side toggles, and goes off
    // only when every selected cell already has it.
    const bool on = all || (!none && !IsCheckedOn(control));
    Change(control, [&](QTextCursor& c) {
        QTextTable* table = c.currentTable();
        // Relies on a current table, which the check in TrvActionTableBase asks for before Run is
        // called.
        ChangeCells(table, SelectedCells(c, table), [&](RichCellProps& p) {
            // None has to reach the four sides to clear them, hence its place in each condition.
            // Sides not asked for keep their value.
            if (s & 1 || none) p.left = on;
            if (s & 2 || none) p.top = on;
            if (s & 4 || none) p.right = on;
            if (s & 8 || none) p.bottom = on;
        });
    });
}

TrvActionTableCellVAlign::TrvActionTableCellVAlign(TMlrRichActionPanel& panel, QObject* parent, CellVAlign align)
    : TrvActionTableBase(panel, parent), m_align(align)
{
    setCheckable(true);
}

bool TrvActionTableCellVAlign::IsCheckedOn(MlrRichView& control) const
{
    const QTextCursor c = control.textCursor();
    QTextTable* table = c.currentTable();
    if (!table)
        return false;
    const QTextTableCell cell = table->cellAt(c);
    const RichTableProps props = TablePropsOf(table);
    // Only the caret's cell decides. The index runs row by row, and a merged cell reports its top
    // left place.
    return props.cells[static_cast<size_t>(cell.row() * table->columns() + cell.column())].vAlign == m_align;
}

void TrvActionTableCellVAlign::Run(MlrRichView& control)
{
    switch (m_align) {
    case CellVAlign::Top: TableCellVAlignTop(control.Model()); break;
    case CellVAlign::Middle: TableCellVAlignMiddle(control.Model()); break;
    // Any alignment other than top and middle is treated as bottom.
    default: TableCellVAlignBottom(control.Model()); break;
    }
}

// ------------------------------------------------------------------ texts

void TrvActionFontBold::LocalizeTexts() { SetTexts(tr("&Bold"), tr("Bold|Changes the style of the selected text to bold")); }
// The English texts are also the keys under which the .qm files are searched, so a text changed
// here shows in English until the translations have the new one. An ampersand marks the menu's
// access key. The second text holds a short title and a longer hint with a bar between them.
void TrvActionFontItalic::LocalizeTexts() { SetTexts(tr("&Italic"), tr("Italic|Changes the style of the selected text to italic")); }
void TrvActionFontUnderline::LocalizeTexts() { SetTexts(tr("&Underline"), tr("Underline|Underlines the selected text")); }
void TrvActionFontStrikeout::LocalizeTexts() { SetTexts(tr("&Strike out"), tr("Strike out|Strikes out the selected text")); }
void TrvActionSubscript::LocalizeTexts() { SetTexts(tr("Subscript"), tr("Subscript|Makes the selected text subscript")); }
void TrvActionSuperscript::LocalizeTexts() { SetTexts(tr("Superscript"), tr("Superscript|Makes the selected text superscript")); }
void TrvActionFontGrowOnePoint::LocalizeTexts() { SetTexts(tr("G&row Font By One Point"), tr("Grow Font By One Point|Increases the size of the selected text by 1 point")); }
void TrvActionFontShrinkOnePoint::LocalizeTexts() { SetTexts(tr("Shri&nk Font By One Point"), tr("Shrink Font By One Point|Decreases the size of the selected text by 1 point")); }
void TrvActionCharCase::LocalizeTexts() { SetTexts(tr("Character Case"), tr("Character Case|Changes the case of the selected characters")); }
void TrvActionAlignLeft::LocalizeTexts() { SetTexts(tr("Align &Left"), tr("Align Left|Aligns the selected text to the left")); }
void TrvActionAlignRight::LocalizeTexts() { SetTexts(tr("Align &Right"), tr("Align Right|Aligns the selected text to the right")); }
void TrvActionAlignCenter::LocalizeTexts() { SetTexts(tr("Align &Center"), tr("Align Center|Centers the selected text")); }
void TrvActionAlignJustify::LocalizeTexts() { SetTexts(tr("&Justify"), tr("Justify|Aligns the selected text to both sides")); }
void TrvActionIndentInc::LocalizeTexts() { SetTexts(tr("Increase Indent"), tr("Increase Indent|Increases the left indent of the selected paragraphs")); }
void TrvActionIndentDec::LocalizeTexts() { SetTexts(tr("Decrease Indent"), tr("Decrease Indent|Decreases the left indent of the selected paragraphs")); }
void TrvActionLineSpacing100::LocalizeTexts() { SetTexts(tr("&Single Line Spacing"), tr("Single Line Spacing|Sets single line spacing")); }
void TrvActionLineSpacing150::LocalizeTexts() { SetTexts(tr("1.5 Li&ne Spacing"), tr("1.5 Line Spacing|Sets line spacing equal to 1.5 lines")); }
void TrvActionLineSpacing200::LocalizeTexts() { SetTexts(tr("&Double Line Spacing"), tr("Double Line Spacing|Sets double line spacing")); }
void TrvActionClearBoth::LocalizeTexts() { SetTexts(tr("Clear Text Flow at &Both Sides"), tr("Clear Text Flow at Both Sides|Makes this paragraph start below pictures at both sides")); }
void TrvActionClearLeft::LocalizeTexts() { SetTexts(tr("Clear Text Flow at &Left Side"), tr("Clear Text Flow at Left Side|Makes this paragraph start below left-aligned pictures")); }
void TrvActionClearRight::LocalizeTexts() { SetTexts(tr("Clear Text Flow at &Right Side"), tr("Clear Text Flow at Right Side|Makes this paragraph start below right-aligned pictures")); }
void TrvActionClearNone::LocalizeTexts() { SetTexts(tr("&Normal Text Flow"), tr("Normal Text Flow|Allows text flow around pictures")); }
void TrvActionParaBullets::LocalizeTexts() { SetTexts(tr("&Bullets"), tr("Bullets|Adds or removes bullets for the selected paragraphs")); }
void TrvActionParaNumbering::LocalizeTexts() { SetTexts(tr("&Numbering"), tr("Numbering|Adds or removes numbering for the selected paragraphs")); }
void TrvActionClearFormat::LocalizeTexts() { SetTexts(tr("Clear Format"), tr("Clear Format|Removes the local formatting of the selection")); }
void TrvActionInsertHLine::LocalizeTexts() { SetTexts(tr("Horizontal line"), tr("Horizontal line|Inserts a horizontal line")); }
void TrvActionUndo::LocalizeTexts() { SetTexts(tr("&Undo"), tr("Undo|Reverts the last action")); }
void TrvActionRedo::LocalizeTexts() { SetTexts(tr("&Redo"), tr("Redo|Redoes the last undone action")); }
void TrvActionInsertPageBreak::LocalizeTexts() { SetTexts(tr("Insert Page Break"), tr("Insert Page Break|Inserts a page break")); }
void TrvActionRemovePageBreak::LocalizeTexts() { SetTexts(tr("&Remove Page Break"), tr("Remove Page Break|Removes the page break")); }
void TrvActionSelectAll::LocalizeTexts() { SetTexts(tr("Select all"), tr("Select all|Selects the whole document")); }
void TrvActionPaste::LocalizeTexts() { SetTexts(tr("&Paste"), tr("Paste|Inserts the contents of the Clipboard")); }
void TrvActionPasteAsText::LocalizeTexts() { SetTexts(tr("Paste as text"), tr("Paste as text|Inserts the text of the Clipboard without formatting")); }
void TrvActionTableInsertRowsBelow::LocalizeTexts() { SetTexts(tr("Insert Below"), tr("Insert Rows Below|Inserts new rows below the selected cells")); }
void TrvActionTableInsertRowsAbove::LocalizeTexts() { SetTexts(tr("Insert Above"), tr("Insert Rows Above|Inserts new rows above the selected cells")); }
void TrvActionTableInsertColLeft::LocalizeTexts() { SetTexts(tr("Insert Left"), tr("Insert Columns Left|Inserts new columns to the left of the selected cells")); }
void TrvActionTableInsertColRight::LocalizeTexts() { SetTexts(tr("Insert Right"), tr("Insert Columns Right|Inserts new columns to the right of the selected cells")); }
void TrvActionTableDeleteRows::LocalizeTexts() { SetTexts(tr("Delete R&ows"), tr("Delete Rows|Deletes the rows of the selected cells")); }
void TrvActionTableDeleteCols::LocalizeTexts() { SetTexts(tr("Delete &Columns"), tr("Delete Columns|Deletes the columns of the selected cells")); }
void TrvActionTableDeleteTable::LocalizeTexts() { SetTexts(tr("&Delete Table"), tr("Delete Table|Deletes the table")); }
void TrvActionTableSelectTable::LocalizeTexts() { SetTexts(tr("Select &Table"), tr("Select Table|Selects the table")); }
void TrvActionTableSelectRows::LocalizeTexts() { SetTexts(tr("Select Ro&ws"), tr("Select Rows|Selects the rows")); }
void TrvActionTableSelectCols::LocalizeTexts() { SetTexts(tr("Select Col&umns"), tr("Select Columns|Selects the columns")); }
void TrvActionTableSelectCell::LocalizeTexts() { SetTexts(tr("Select C&ell"), tr("Select Cell|Selects the cell")); }
void TrvActionTableMergeCells::LocalizeTexts() { SetTexts(tr("Merge Cells"), tr("Merge Cells|Merges the selected cells")); }
void TrvActionTableSplitCells::LocalizeTexts() { SetTexts(tr("Split Cells"), tr("Split Cells|Splits the merged cell")); }
void TrvActionTableSplit::LocalizeTexts() { SetTexts(tr("Split Table"), tr("Split Table|Splits the table in two at the current row")); }
void TrvActionTableToText::LocalizeTexts() { SetTexts(tr("Convert to Text"), tr("Convert to Text|Converts the table to text")); }
void TrvActionTableCellLeftBorder::LocalizeTexts() { SetTexts(tr("&Left Border"), tr("Left Border|Shows or hides the left border of the cells")); }
void TrvActionTableCellRightBorder::LocalizeTexts() { SetTexts(tr("&Right Border"), tr("Right Border|Shows or hides the right border of the cells")); }
void TrvActionTableCellTopBorder::LocalizeTexts() { SetTexts(tr("&Top Border"), tr("Top Border|Shows or hides the top border of the cells")); }
void TrvActionTableCellBottomBorder::LocalizeTexts() { SetTexts(tr("&Bottom Border"), tr("Bottom Border|Shows or hides the bottom border of the cells")); }
void TrvActionTableCellAllBorders::LocalizeTexts() { SetTexts(tr("&All Borders"), tr("All Borders|Shows all borders of the cells")); }
void TrvActionTableCellNoBorders::LocalizeTexts() { SetTexts(tr("&No Borders"), tr("No Borders|Hides all borders of the cells")); }
void TrvActionTableCellVAlignTop::LocalizeTexts() { SetTexts(tr("Align Cell To The &Top"), tr("Align Cell To The Top|Aligns the cells' content to the top")); }
void TrvActionTableCellVAlignMiddle::LocalizeTexts() { SetTexts(tr("Align Cell To The &Middle"), tr("Align Cell To The Middle|Aligns the cells' content to the middle")); }
void TrvActionTableCellVAlignBottom::LocalizeTexts() { SetTexts(tr("Align Cell To The &Bottom"), tr("Align Cell To The Bottom|Aligns the cells' content to the bottom")); }

// ------------------------------------------------------------------ factory

namespace {

using Factory = std::function<TrvAction*(TMlrRichActionPanel&, QObject*)>;

// Needs T to have a constructor taking the panel and a parent. Wrapped this way, classes of
// different types fit into one map.
template <class T>
Factory Make()
{
    return [](TMlrRichActionPanel& p, QObject* parent) -> TrvAction* { return new T(p, parent); };
}

// Built at the first call and kept for the rest of the run.
const std::map<QString, Factory>& Factories()
{
// One argument gives both the key and the type, so a name can't end up with another class.
#define MLR_F(Cls) {QStringLiteral(#Cls), Make<Cls>()}
    // A new action class has to be entered here, or it can neither be created by name nor appear
    // in RichActionClassNames.
    static const std::map<QString, Factory> factories = {
        MLR_F(TrvActionFontBold), MLR_F(TrvActionFontItalic), MLR_F(TrvActionFontUnderline), MLR_F(TrvActionFontStrikeout),
        MLR_F(TrvActionSubscript), MLR_F(TrvActionSuperscript), MLR_F(TrvActionFontGrowOnePoint),
        MLR_F(TrvActionFontShrinkOnePoint), MLR_F(TrvActionCharCase), MLR_F(TrvActionAlignLeft),
        MLR_F(TrvActionAlignRight), MLR_F(TrvActionAlignCenter), MLR_F(TrvActionAlignJustify),
        MLR_F(TrvActionIndentInc), MLR_F(TrvActionIndentDec), MLR_F(TrvActionLineSpacing100),
        MLR_F(TrvActionLineSpacing150), MLR_F(TrvActionLineSpacing200), MLR_F(TrvActionClearBoth),
        MLR_F(TrvActionClearLeft), MLR_F(TrvActionClearRight), MLR_F(TrvActionClearNone),
        MLR_F(TrvActionParaBullets), MLR_F(TrvActionParaNumbering), MLR_F(TrvActionClearFormat),
        MLR_F(TrvActionInsertHLine), MLR_F(TrvActionUndo), MLR_F(TrvActionRedo), MLR_F(TrvActionInsertPageBreak),
        MLR_F(TrvActionRemovePageBreak), MLR_F(TrvActionSelectAll), MLR_F(TrvActionPaste), MLR_F(TrvActionPasteAsText), MLR_F(TrvActionPasteSpecial),
        MLR_F(TrvActionTableInsertRowsBelow), MLR_F(TrvActionTableInsertRowsAbove), MLR_F(TrvActionTableInsertColLeft),
        MLR_F(TrvActionTableInsertColRight), MLR_F(TrvActionTableDeleteRows), MLR_F(TrvActionTableDeleteCols),
        MLR_F(TrvActionTableDeleteTable), MLR_F(TrvActionTableSelectTable), MLR_F(TrvActionTableSelectRows),
        MLR_F(TrvActionTableSelectCols), MLR_F(TrvActionTableSelectCell), MLR_F(TrvActionTableMergeCells),
        MLR_F(TrvActionTableSplitCells), MLR_F(TrvActionTableSplit), MLR_F(TrvActionTableToText),
        MLR_F(TrvActionTableCellLeftBorder), MLR_F(TrvActionTableCellRightBorder), MLR_F(TrvActionTableCellTopBorder),
        MLR_F(TrvActionTableCellBottomBorder), MLR_F(TrvActionTableCellAllBorders), MLR_F(TrvActionTableCellNoBorders),
        MLR_F(TrvActionTableCellVAlignTop), MLR_F(TrvActionTableCellVAlignMiddle), MLR_F(TrvActionTableCellVAlignBottom),
        MLR_F(TrvActionInsertTable), MLR_F(TrvActionBookmarks), MLR_F(TrvActionInsertEquation),
        MLR_F(TrvActionFontEx), MLR_F(TrvActionFontColor), MLR_F(TrvActionFontBackColor), MLR_F(TrvActionParagraph),
        MLR_F(TrvActionParaBorder), MLR_F(TrvActionParaList), MLR_F(TrvActionTableProperties), MLR_F(TrvActionTableSort),
        MLR_F(TrvActionInsertSymbol), MLR_F(TrvActionInsertFile), MLR_F(TrvActionInsertPicture), MLR_F(TrvActionInsertHyperlink),
        MLR_F(TrvActionStyleTemplates), MLR_F(TrvActionStyleInspector),
    };
#undef MLR_F
    return factories;
}

} // namespace

// The name must match exactly, including its case; an unknown name gives null, so callers have to
// test the result. The parent owns the new action, and without a parent the caller does.
TrvAction* CreateRichAction(const QString& className, TMlrRichActionPanel& panel, QObject* parent)
{
    const auto& f = Factories();
    const auto it = f.find(className);
    if (it == f.end())
        return nullptr;
    TrvAction* a = it->second(panel, parent);
    a->setObjectName(className);
    // Texts and state are set here and not in the base constructor, because these virtual methods
    // reach the derived class only once the object is complete.
    a->LocalizeTexts();
    // Takes the state from the panel's present control, so an action made later is right without
    // waiting for the next signal.
    a->UpdateTarget();
    return a;
}

QStringList RichActionClassNames()
{
    QStringList names;
    // The names come in the map's sorted order and not in the order of the list above.
    for (const auto& [name, f] : Factories())
        names << name;
    return names;
}

} // namespace mlr::richactions
