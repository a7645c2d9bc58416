/*
 * Turns the process's arguments into calls on the global and build option objects, and prints the
 * header and usage texts. The constructor fills one registry with option definitions, each
 * carrying a callback that writes the parsed value into an options object. Parsing runs that
 * registry and copies the command and errors into fields that the getters read. The usage text is
 * built from the same definitions, so an option registered here also shows up in the help unless
 * it is hidden. SetProcessArguments has to run before Parse, which otherwise works on an empty
 * list.
 */
#include "libs/core/TMlrCliServiceCommandLine.h"
#include "libs/core/IMlrCliOptionsSettings.h"
#include "libs/core/IMlrCliOptions.h"
#include "libs/core/IMlrCliServiceDebugLogging.h"
#include "libs/core/IMlrCliServiceLogging.h"
#include "libs/core/MlrStrings.h"
#include "libs/platform/container/MlrContainer.h"

#include <algorithm>

namespace {
// A function-local static is built on first use, so the list can be set or read at any point of
// start-up without depending on the order in which globals are initialised.
QStringList& StoredArguments()
{
    static QStringList args;
    return args;
}

// Pads on the right but doesn't cut: text longer than the width stays whole and pushes the next
// column along.
QString Pad(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' '), false); }

// Gives false for names that differ only in case, the strict ordering std::stable_sort requires.
bool LessNoCase(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; }
} // namespace

void SetProcessArguments(const QStringList& arguments) { StoredArguments() = arguments; }
const QStringList& ProcessArguments() { return StoredArguments(); }

// The register calls take raw pointers from the option members, so they belong in the body, after
// those members are set. Only optionsSettings may be left out; DisplayHeader checks it for null.
TMlrCliServiceCommandLine::TMlrCliServiceCommandLine(std::shared_ptr<IMlrCliOptionsBuild> optionsBuild,
                                                     std::shared_ptr<IMlrCliOptionsGlobal> optionsGlobal,
                                                     std::shared_ptr<IMlrCliServiceDebugLogging> debugLogging,
                                                     std::shared_ptr<IMlrCliServiceLogging> logging,
                                                     std::shared_ptr<IMlrCliOptionsSettings> optionsSettings)
    : FOptionsBuild(std::move(optionsBuild)), FOptionsGlobal(std::move(optionsGlobal)),
      FSvcDebugLogging(std::move(debugLogging)), FSvcLogging(std::move(logging)),
      FOptionsSettings(std::move(optionsSettings))
{
    FRegistry.SetNameValueSeparator(QStringLiteral("="));
    RegisterGlobalOptions();
    RegisterBuildCommand();
}

void TMlrCliServiceCommandLine::RegisterGlobalOptions()
{
    auto& g = FRegistry.DefaultCommand();
    // The callbacks hold this raw pointer. It stays valid because FOptionsGlobal shares ownership
    // of the object for as long as the registry exists.
    auto* opts = FOptionsGlobal.get();
    g.RegisterUnnamed(QStringLiteral("Project path"), [opts](const QString& v) { opts->SetProjectPath(v); });
    g.RegisterBoolean(QStringLiteral("help"), QStringLiteral("h"), QStringLiteral("Help on this software"),
                      [opts](bool v) { opts->SetShowHelp(v); });
    g.RegisterString(QStringLiteral("log"), QStringLiteral("l"), QStringLiteral("Log file path"),
                     [opts](const QString& v) { opts->SetLogFilePath(v); });
    g.RegisterBoolean(QStringLiteral("reset"), QStringLiteral("r"), QStringLiteral("Reset Manulore settings"),
                      [opts](bool v) { opts->SetResetSettings(v); });
    // Hidden only keeps the option out of OptionsList; it is registered like the others.
    g.RegisterBoolean(QStringLiteral("screencast"), QStringLiteral("scast"), QStringLiteral("Screencast mode"),
                      [opts](bool v) { opts->SetScreencastMode(v); })
        .hidden = true;
    g.RegisterBoolean(QStringLiteral("silent"), QStringLiteral("s"), QStringLiteral("Silent mode"),
                      [opts](bool v) { opts->SetIsSilent(v); });
    // Very silent implies silent, so code that tests only the silent flag is quiet too. A false
    // value clears very silent alone and leaves silent as it was.
    g.RegisterBoolean(QStringLiteral("verysilent"), QStringLiteral("ss"), QStringLiteral("Very silent mode"), [opts](bool v) {
        opts->SetIsVerySilent(v);
        if (v)
            opts->SetIsSilent(true);
    });
    g.RegisterBoolean(QStringLiteral("verbose"), QStringLiteral("v"), QStringLiteral("Verbose mode"),
                      [opts](bool v) { opts->SetIsVerbose(v); });
}

void TMlrCliServiceCommandLine::RegisterBuildCommand()
{
    auto& b = FRegistry.RegisterCommand(QStringLiteral("build"), QStringLiteral("b"), QStringLiteral("Build a project"),
                                        QStringLiteral("Build a specific Manulore project from the command line"),
                                        QStringLiteral("%1 [project] [global-options] build [command-options]").arg(ProgramName()),
                                        true);
    auto* opts = FOptionsBuild.get();
    // Options belong to their command, so names can recur: help and h exist on both levels, and v
    // is verbose among the global options but variable here.
    b.RegisterBoolean(QStringLiteral("help"), QStringLiteral("h"), QStringLiteral("Help on this command"),
                      [opts](bool v) { opts->SetShowHelp(v); });
    b.RegisterString(QStringLiteral("except"), QStringLiteral("e"), QStringLiteral("Except specified build names"),
                     [opts](const QString& v) { opts->AddExcept(v); });
    b.RegisterString(QStringLiteral("only"), QStringLiteral("x"), QStringLiteral("Only specified build names"),
                     [opts](const QString& v) { opts->AddOnly(v); });
    b.RegisterString(QStringLiteral("output"), QStringLiteral("o"), QStringLiteral("Override output path"),
                     [opts](const QString& v) { opts->AddOutputOverride(v); });
    // Unlike the other string options of this command, which keep the registry's default, tags is
    // barred from being given more than once.
    b.RegisterString(QStringLiteral("tags"), QStringLiteral("a"), QStringLiteral("Override tags"),
                     [opts](const QString& v) { opts->AddTagOverride(v); })
        .allowMultiple = false;
    b.RegisterString(QStringLiteral("template"), QStringLiteral("t"), QStringLiteral("Override template"),
                     [opts](const QString& v) { opts->AddTemplateOverride(v); });
    b.RegisterString(QStringLiteral("variable"), QStringLiteral("v"), QStringLiteral("Override variable"),
                     [opts](const QString& v) { opts->AddVariableOverride(v); });
}

bool TMlrCliServiceCommandLine::Parse() { return ParseArguments(ProcessArguments()); }

bool TMlrCliServiceCommandLine::ParseArguments(const QStringList& arguments)
{
    try {
        // Results of an earlier call are dropped first, so they can't be mistaken for this one's
        // if the parse throws. The option objects are not reset here; values set by an earlier
        // parse stay in them.
        FCommand.clear();
        FErrorText.clear();
        FHasErrors = false;
        const auto result = FRegistry.Parse(arguments);
        FCommand = result.command;
        // Every message ends with a line break, the last one included.
        for (const QString& e : result.errors)
            FErrorText += e + QLatin1Char('\n');
        FHasErrors = result.HasErrors();
        return !FHasErrors;
    } catch (...) {
        // This overload finds the exception through std::current_exception, so it has to be called
        // inside the handler. The exception then goes on to the caller.
        FSvcDebugLogging->LogException(QStringLiteral("TMlrCliServiceCommandLine.Parse"));
        throw;
    }
}

void TMlrCliServiceCommandLine::DisplayHeader()
{
    FSvcLogging->LogRaw(QStringLiteral("%1 v%2").arg(QStringLiteral("Manulore"), MlrStrings::ProgramVersion()));
    FSvcLogging->LogRaw(QStringLiteral("Copyright (c) Orvane Software. All rights reserved."));
    FSvcLogging->LogRaw(QString());
    // What went wrong while the run was set up, before there was a console to say it on.
    if (FOptionsSettings) {
        const QString warning = FOptionsSettings->TakeStoreWarning();
        if (!warning.isEmpty())
            FSvcLogging->LogWarning(warning, QStringLiteral("Settings"));
    }
}

// Builds the help lines of one command, sorted by long name and without unnamed or hidden options.
// The sort works on pointers, so the command's own order doesn't change.
QStringList TMlrCliServiceCommandLine::OptionsList(const mlr::cmdline::CommandDefinition& command) const
{
    std::vector<const mlr::cmdline::OptionDefinition*> named;
    for (const auto& o : command.options)
        if (!o->IsUnnamed() && !o->hidden)
            named.push_back(o.get());
    std::stable_sort(named.begin(), named.end(),
                     [](auto* a, auto* b) { return LessNoCase(a->longName, b->longName); });
    QStringList lines;
    // For help and h this gives "-help" padded to 13 characters, "(-h)" padded to 5, then the help
    // text. A two-letter short name such as ss fills its column exactly.
    for (auto* o : named)
        lines << QStringLiteral(" %1 %2 %3")
                     .arg(Pad(QStringLiteral("-") + o->longName, 13),
                          Pad(QStringLiteral("(-") + o->shortName + QStringLiteral(")"), 5), o->helpText);
    return lines;
}

void TMlrCliServiceCommandLine::DisplayUsage(const QString& aCommandText, bool doDisplayHeader)
{
    // The text is lowercased before the lookup, so "BUILD" finds "build"; a command registered
    // with capitals would not be matched. A null result selects the general usage with the list of
    // commands.
    const mlr::cmdline::CommandDefinition* command = FRegistry.FindCommand(aCommandText.toLower());
    if (doDisplayHeader)
        DisplayHeader();
    auto raw = [this](const QString& s) { FSvcLogging->LogRaw(s); };
    if (!command) {
        raw(QStringLiteral("usage : %1 [project] [global-options] [command] [command-options]").arg(ProgramName()));
        raw(QString());
        raw(QStringLiteral("commands :"));
        // This is a copy of the list, so sorting it leaves the registry alone.
        auto commands = FRegistry.Commands();
        std::stable_sort(commands.begin(), commands.end(), [](auto* a, auto* b) { return LessNoCase(a->name, b->name); });
        for (auto* c : commands)
            if (c->visible)
                raw(QStringLiteral(" %1 %2").arg(Pad(c->name, 19), c->description));
        raw(QString());
    } else {
        raw(QStringLiteral("usage : %1").arg(command->usage));
        raw(QString());
        raw(QStringLiteral("  %1").arg(command->description));
        if (!command->helpText.isEmpty())
            raw(QStringLiteral("    %1").arg(command->helpText));
        raw(QString());
    }
    raw(QStringLiteral("global options :"));
    for (const QString& l : OptionsList(FRegistry.DefaultCommand()))
        raw(l);
    // The default command's options are the global ones just printed, so they are not listed a
    // second time.
    if (command && !command->isDefault) {
        raw(QString());
        raw(QStringLiteral("command options :"));
        for (const QString& l : OptionsList(*command))
            raw(l);
    }
    FSvcLogging->WaitForUserInput();
}

void RegisterMlrCliServiceCommandLine(mlr::di::Container& c)
{
    // The factory captures nothing: its own parameter c hides the outer one, and the services are
    // resolved from the container passed in when the instance is made.
    c.RegisterType<IMlrCliServiceCommandLine>(mlr::di::Lifetime::Singleton, [](mlr::di::Container& c) {
        return std::make_shared<TMlrCliServiceCommandLine>(c.Resolve<IMlrCliOptionsBuild>(), c.Resolve<IMlrCliOptionsGlobal>(),
                                                           c.Resolve<IMlrCliServiceDebugLogging>(),
                                                           c.Resolve<IMlrCliServiceLogging>(),
                                                           c.Resolve<IMlrCliOptionsSettings>());
    });
}
