#pragma once
// What the content objects share beyond the data layer's base: running an operation so
// that a failure is written to the debug log under the operation's title
// ("TMlrTopics.SetTopicHelpId(\"A1\", \"Intro\")") and raised again.

#include "libs/common/DebugTitle.h"
#include "libs/data/TMlrFuncBase.h"

#include <initializer_list>

class TMlrContentBase : public TMlrFuncBase {
public:
    using TMlrFuncBase::TMlrFuncBase;

protected:
    template <class F>
    auto Logged(const char* aMethod, std::initializer_list<mlr::TitleArg> args, F&& f) -> decltype(f())
    {
        try {
            return f();
        } catch (...) {
            const QString name = ClassName() + QLatin1Char('.') + QLatin1String(aMethod);
            LogException(args.size() == 0 ? name + QStringLiteral("()") : mlr::DebugTitle(name, args));
            throw;
        }
    }
};
