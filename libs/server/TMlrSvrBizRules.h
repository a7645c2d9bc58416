#pragma once
// Server business rules: they complete and correct each change of a client's delta before
// it becomes SQL (stamp the owning project, fill defaults, keep fixed rows fixed, refuse
// some deletions). A change that would cut the file from its project (the projects row
// added, deleted or re-keyed, the schema version changed, the project topic deleted) fails
// the save. Changes the server makes itself do not pass through them.

#include "libs/data/schema/MlrSchema.h"

#include <functional>
#include <memory>

namespace mlr::server {

// What the rules read of the call: the session's open project.
struct TMlrSvrRulesContext {
    QString projectId;
};

// Typed access to the change being processed: the new values through the table's typed
// interface, the old values by position.
class TBusinessProcessorRules : public virtual IRowAccess {
public:
    virtual ~TBusinessProcessorRules() = default;
    // Called for every change of the delta before its SQL runs; clearing apply skips it.
    virtual void BeforeProcessChange(mlr::data::ChangeType type, bool& apply) { (void)type; (void)apply; }

    void Bind(mlr::data::Change* change, const TMlrSvrRulesContext* context)
    {
        m_change = change;
        m_context = context;
    }
    QVariant GetColumnValue(int column) const override;
    void SetColumnValue(int column, const QVariant& value) override;
    QVariant GetOldColumnValue(int column) const;
    bool GetOldColumnIsNull(int column) const { return !GetOldColumnValue(column).isValid(); }

protected:
    const QString& ProjectId() const { return m_context->projectId; }
    mlr::data::Change& CurrentChange() const { return *m_change; }

private:
    mlr::data::Change* m_change = nullptr;
    const TMlrSvrRulesContext* m_context = nullptr;
};

// The rules of a table's processor; nullptr for the tables whose changes are applied as
// the client sends them.
std::unique_ptr<TBusinessProcessorRules> CreateServerRules(mlr::schema::Table table);

} // namespace mlr::server
