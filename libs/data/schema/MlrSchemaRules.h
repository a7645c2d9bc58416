#pragma once
// Typed rules classes: one per table, giving the table's typed interface over the current
// row of the table it is bound to. Both the program and the server library register them
// under their default rules ids.

#include "libs/data/schema/MlrSchema.h"
#include "libs/platform/dataset/MemTable.h"

template <class ITyped>
class TTypedDataTableRules : public mlr::data::TableRules, public virtual ITyped {
public:
    QVariant GetColumnValue(int column) const override { return Table().Value(column); }
    void SetColumnValue(int column, const QVariant& value) override { Table().SetValue(column, value); }
};

#define MLR_SCHEMA_RULES_ALIAS(t) using T##t##DataTableRules = TTypedDataTableRules<I##t>;
MLR_TABLES(MLR_SCHEMA_RULES_ALIAS)
#undef MLR_SCHEMA_RULES_ALIAS

namespace mlr::schema {
// The default rules id of a table's typed rules class.
QString DefaultRulesId(Table t);
// Registers the 19 typed rules classes under their default ids (again: replaces them).
void RegisterDefaultTableRules();
} // namespace mlr::schema
