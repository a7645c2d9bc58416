/*
 * Ties a line edit and a memo to one field of a table's current row. Both use a shared link: table
 * notifications make it read the field and hand the text to the widget, and user edits go back
 * through it and are posted at once. Each widget keeps text shown by the link from being taken for
 * an edit.
 */
#include "gui/shell/TMlrDbEdits.h"

#include <QSignalBlocker>

// Follows the table for one edit: what the field holds is shown through aShow.
class TMlrDbFieldLink : public mlr::data::TMlrDataLink {
public:
    explicit TMlrDbFieldLink(std::function<void(const QString&)> aShow) : FShow(std::move(aShow)) {}
    QString field;

    void Bind(mlr::data::MemTable* aTable, const QString& aField)
    {
        // Set before the table, so that a refresh during attaching already reads the new field.
        field = aField;
        SetDataSet(aTable);
        Refresh();
    }
    // The shown text differs from the field: there is something to post.
    bool Differs(const QString& aShown, bool isReadOnly) const { return !isReadOnly && Current() != aShown; }
    QString Current() const
    {
        mlr::data::MemTable* t = DataSet();
        if (!t || !t->Active() || t->IsEmpty() || field.isEmpty())
            return {};
        return t->Value(field).toString();
    }
    void Refresh()
    {
        mlr::data::MemTable* t = DataSet();
        // While controls are disabled the old text stays on show.
        if (t && t->ControlsDisabled())
            return;
        FShow(Current());
    }
    // Writes the value into the current row, posting it.
    void Write(const QString& aValue)
    {
        mlr::data::MemTable* t = DataSet();
        // An unchanged value is not posted, so no needless edit is begun.
        if (!t || !t->Active() || t->IsEmpty() || field.isEmpty() || Current() == aValue)
            return;
        // A row already being edited or inserted is kept in that state; the Post below then posts
        // its other pending changes too.
        if (t->State() == mlr::data::TableState::Browse)
            t->Edit();
        try {
            t->SetValue(field, aValue);
            t->Post();
        } catch (...) {
            // Cancel comes before Refresh, so the widget shows the field's restored value instead
            // of the refused text.
            t->Cancel();
            Refresh();
            throw;
        }
    }

protected:
    void RowChanged(uint64_t, const std::vector<int>&) override { Refresh(); }
    void DataSetReset() override { Refresh(); }
    void CurrentRowMoved(uint64_t) override { Refresh(); }

private:
    std::function<void(const QString&)> FShow;
};

TMlrDbLineEdit::TMlrDbLineEdit(QWidget* aParent)
    : QLineEdit(aParent), FLink(std::make_unique<TMlrDbFieldLink>([this](const QString& aValue) {
          // Posting a keystroke can bring the same text back here; setting it again would move the
          // cursor to the end.
          if (aValue == text())
              return;
          const QSignalBlocker quiet(this);
          setText(aValue);
      }))
{
    connect(this, &QLineEdit::textEdited, this, [this] { PostEditValue(); });
}

// Detached while the widget is still whole, because the link's callback uses it.
TMlrDbLineEdit::~TMlrDbLineEdit() { FLink->SetDataSet(nullptr); }

void TMlrDbLineEdit::Bind(mlr::data::MemTable* aTable, const QString& aField) { FLink->Bind(aTable, aField); }

bool TMlrDbLineEdit::CanPostEditValue() const { return FLink->Differs(text(), isReadOnly()); }

void TMlrDbLineEdit::PostEditValue() { FLink->Write(text()); }

TMlrDbMemo::TMlrDbMemo(QWidget* aParent)
    : QPlainTextEdit(aParent), FLink(std::make_unique<TMlrDbFieldLink>([this](const QString& aValue) {
          if (aValue == toPlainText())
              return;
          // Unlike the line edit's textEdited, textChanged also fires for setPlainText; the flag
          // stops that text from being written back.
          FShowing = true;
          setPlainText(aValue);
          FShowing = false;
      }))
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!FShowing)
            PostEditValue();
    });
}

TMlrDbMemo::~TMlrDbMemo() { FLink->SetDataSet(nullptr); }

void TMlrDbMemo::Bind(mlr::data::MemTable* aTable, const QString& aField) { FLink->Bind(aTable, aField); }

bool TMlrDbMemo::CanPostEditValue() const { return FLink->Differs(toPlainText(), isReadOnly()); }

void TMlrDbMemo::PostEditValue() { FLink->Write(toPlainText()); }
