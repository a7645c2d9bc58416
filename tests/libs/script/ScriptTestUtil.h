#pragma once
// Helpers of the script engine tests: compile and run a source, collecting what it prints.

#include "libs/platform/script/Script.h"

#include <QString>
#include <string>

struct ScriptRun {
    bool compiled = false;
    bool ran = false;
    QString output;
    QString errors;   // "module(line, col): text" per compile or run message, one per line
};

inline QString describeMessages(const std::vector<mlr::script::Message>& list)
{
    QString r;
    for (const auto& m : list)
        r += QStringLiteral("%1(%2, %3): %4\n").arg(m.module).arg(m.line).arg(m.col).arg(m.text);
    return r;
}

inline ScriptRun runScript(const QString& source, mlr::script::Library& lib = mlr::script::Library::global(),
                           mlr::script::Program::SourceKind kind = mlr::script::Program::SourceKind::Program)
{
    ScriptRun r;
    mlr::script::Program p(lib);
    p.onPrint = [&](const QString& s) { r.output += s; };
    r.compiled = p.compile(QStringLiteral("test"), source, kind);
    if (!r.compiled) { r.errors = describeMessages(p.compileErrors()); return r; }
    r.ran = p.run();
    r.errors = describeMessages(p.runMessages());
    return r;
}

inline std::string str(const QString& s) { return s.toStdString(); }
