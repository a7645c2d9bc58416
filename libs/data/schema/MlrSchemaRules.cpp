/*
 * Gives each table a fixed rules id and registers, under that id, a factory for the table's typed
 * rules class. Registration walks the tables in a set order and asks DefaultRulesId for the id, so
 * both functions have to know a table before its rules can be found.
 */
#include "libs/data/schema/MlrSchemaRules.h"

namespace mlr::schema {

// The ids are fixed text and not computed, so they are the same in each program that registers or
// looks up these rules. A new table needs its own case here; a value that no case names falls
// through to the null string at the end.
QString DefaultRulesId(Table t)
{
    switch (t) {
    case Table::mlrmeta: return QStringLiteral("{6EBC68BD-4D2C-44D7-896A-C2D4A2AA5349}");
    case Table::libraryitemsmeta: return QStringLiteral("{B24535A9-B3DB-4F61-BA9E-6D3785E34C7C}");
    case Table::status: return QStringLiteral("{C10B0DC8-B70D-4427-9CA4-FC300BDB844A}");
    case Table::topics_keywords: return QStringLiteral("{0A44803B-D3DD-41F0-B1E3-88A3B9807EB4}");
    case Table::topicsmeta: return QStringLiteral("{71467C49-6627-40FD-A6A4-345970BA9325}");
    case Table::projects: return QStringLiteral("{C035E239-80DF-41E6-8BCF-983CB3A0A302}");
    case Table::projectsmeta: return QStringLiteral("{CB5D5764-EDBF-4E4F-AD56-4EF2CD37E99E}");
    case Table::topics: return QStringLiteral("{D1A6DAD7-9C3E-49E8-BE20-C70DCA3C0C66}");
    case Table::keywordsmeta: return QStringLiteral("{68492794-5F1E-4F85-91BB-0C13D6DA7A98}");
    case Table::keywords: return QStringLiteral("{3ADC5CA1-2EE8-4BEB-BB99-DA89F81BCDC7}");
    case Table::libraryitems: return QStringLiteral("{A7FAA231-9ECA-42E4-9952-C09696464465}");
    case Table::libraryitemscontent: return QStringLiteral("{F82492F2-83EC-41DB-832C-246F7167DCB4}");
    case Table::topicscontent: return QStringLiteral("{80BC96E9-6ABE-4236-A023-D7378FC55CDA}");
    case Table::builds: return QStringLiteral("{84FB734D-1398-49DC-AC4A-21E8F64A009E}");
    case Table::buildsmeta: return QStringLiteral("{FCF46998-5F88-441B-BAEC-08EE8C9C01E2}");
    case Table::tags: return QStringLiteral("{69EAB5CF-9D96-4A56-8FA3-9A2F799CAB69}");
    case Table::topics_tags: return QStringLiteral("{F0F016EF-4C2C-494E-8853-5AA9760E7358}");
    case Table::builds_tags: return QStringLiteral("{49799560-525F-4A4F-93E3-54A93296F630}");
    case Table::builds_status: return QStringLiteral("{84C81C82-9089-4974-A07F-A578AD04D72A}");
    }
    return QString();
}

// The order is written out by hand, apart from MLR_TABLES. A table added only to the macro list
// gets a factory case below but is not registered until it is also named in this array.
void RegisterDefaultTableRules()
{
    // In the order the typed classes are declared.
    const Table order[] = {Table::mlrmeta, Table::libraryitemsmeta, Table::status, Table::topics_keywords,
                           Table::topicsmeta, Table::projects, Table::projectsmeta, Table::topics,
                           Table::keywordsmeta, Table::keywords, Table::libraryitems, Table::libraryitemscontent,
                           Table::topicscontent, Table::builds, Table::buildsmeta, Table::tags,
                           Table::topics_tags, Table::builds_tags, Table::builds_status};
    for (Table t : order) {
        // Starts empty on each turn, because the previous one was moved into the registry.
        mlr::data::RulesRegistry::TableFactory factory;
        // Turns the runtime value into a compile-time class: the macro writes one case per table,
        // each with a lambda naming that table's class. The lambdas capture nothing, so they can
        // outlive this function, and each call makes a new rules object owned by the caller.
        switch (t) {
#define MLR_SCHEMA_RULES_FACTORY(tb) \
    case Table::tb: factory = [] { return std::make_unique<T##tb##DataTableRules>(); }; break;
            MLR_TABLES(MLR_SCHEMA_RULES_FACTORY)
#undef MLR_SCHEMA_RULES_FACTORY
        }
        mlr::data::RulesRegistry::RegisterTableRules(DefaultRulesId(t), std::move(factory));
    }
}

} // namespace mlr::schema
