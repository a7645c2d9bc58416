#pragma once
// Data-aware edits: a line edit and a memo bound to a text field of a client table. They
// show the field of the table's current row (empty without one, or while the table's
// controls are detached, after which they read it again) and write every change the user
// makes into that field at once: the row is edited, the field set and the row posted. A
// change made from code is not written.
#include "libs/platform/dataset/MemTable.h"
#include "gui/shell/TfrmBase.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>

class TMlrDbFieldLink;

class TMlrDbLineEdit : public QLineEdit, public IMlrPostableEdit {
    Q_OBJECT
public:
    explicit TMlrDbLineEdit(QWidget* aParent = nullptr);
    ~TMlrDbLineEdit() override;
    void Bind(mlr::data::MemTable* aTable, const QString& aField);
    bool CanPostEditValue() const override;
    void PostEditValue() override;

private:
    std::unique_ptr<TMlrDbFieldLink> FLink;
};

class TMlrDbMemo : public QPlainTextEdit, public IMlrPostableEdit {
    Q_OBJECT
public:
    explicit TMlrDbMemo(QWidget* aParent = nullptr);
    ~TMlrDbMemo() override;
    void Bind(mlr::data::MemTable* aTable, const QString& aField);
    bool CanPostEditValue() const override;
    void PostEditValue() override;

private:
    std::unique_ptr<TMlrDbFieldLink> FLink;
    bool FShowing = false;
};
