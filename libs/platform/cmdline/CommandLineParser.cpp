/*
 * Keeps a registry of commands with their options and matches an argument list against it. Callers
 * register commands and options first, each with a handler; Parse then calls the handlers while it
 * walks the arguments, so those already called are not undone when a later argument turns out
 * wrong. Errors are collected in the result and the walk goes on. Parse keeps its position in
 * local variables and leaves the registry unchanged.
 */
#include "libs/platform/cmdline/CommandLineParser.h"

namespace mlr::cmdline {

// The returned reference lets the caller adjust the option after registering it. It stays valid
// when more options are added, because the list holds shared pointers and the option itself
// doesn't move.
OptionDefinition& CommandDefinition::RegisterString(const QString& longName, const QString& shortName,
                                                    const QString& helpText, std::function<void(const QString&)> handler)
{
    auto o = std::make_shared<OptionDefinition>();
    o->longName = longName;
    o->shortName = shortName;
    o->helpText = helpText;
    o->requiresValue = true;
    o->onString = std::move(handler);
    options.push_back(o);
    return *o;
}

OptionDefinition& CommandDefinition::RegisterBoolean(const QString& longName, const QString& shortName,
                                                     const QString& helpText, std::function<void(bool)> handler)
{
    auto o = std::make_shared<OptionDefinition>();
    o->longName = longName;
    o->shortName = shortName;
    o->helpText = helpText;
    o->isBoolean = true;
    o->onBoolean = std::move(handler);
    options.push_back(o);
    return *o;
}

// Has no name to be found by, so its place among the unnamed options decides which plain argument
// it gets: the first registered takes the first.
OptionDefinition& CommandDefinition::RegisterUnnamed(const QString& helpText, std::function<void(const QString&)> handler)
{
    auto o = std::make_shared<OptionDefinition>();
    o->helpText = helpText;
    o->onString = std::move(handler);
    options.push_back(o);
    return *o;
}

// Compares without regard to case, so "V" and "v" are the same short name. Of two options with one
// name, the one registered first is found.
const OptionDefinition* CommandDefinition::FindOption(const QString& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (const auto& o : options) {
        if (o->IsUnnamed())
            continue;
        if (o->longName.compare(name, Qt::CaseInsensitive) == 0
            || (!o->shortName.isEmpty() && o->shortName.compare(name, Qt::CaseInsensitive) == 0))
            return o.get();
    }
    return nullptr;
}

// The default command holds the options that belong to no command. It is kept apart from
// m_commands, so FindCommand and Commands don't return it.
OptionsRegistry::OptionsRegistry() : m_default(std::make_shared<CommandDefinition>())
{
    m_default->isDefault = true;
    m_default->visible = false;
}

CommandDefinition& OptionsRegistry::RegisterCommand(const QString& name, const QString& alias, const QString& description,
                                                    const QString& helpText, const QString& usage, bool visible)
{
    auto c = std::make_shared<CommandDefinition>();
    c->name = name;
    c->alias = alias;
    c->description = description;
    c->helpText = helpText;
    c->usage = usage;
    c->visible = visible;
    m_commands.push_back(c);
    return *c;
}

const CommandDefinition* OptionsRegistry::FindCommand(const QString& nameOrAlias) const
{
    const QString key = nameOrAlias.toLower();
    if (key.isEmpty())
        return nullptr;
    for (const auto& c : m_commands)
        if (c->name.toLower() == key || (!c->alias.isEmpty() && c->alias.toLower() == key))
            return c.get();
    return nullptr;
}

// The pointers belong to the registry and must not outlive it. Commands with visible set to false
// are listed too.
std::vector<const CommandDefinition*> OptionsRegistry::Commands() const
{
    std::vector<const CommandDefinition*> list;
    for (const auto& c : m_commands)
        list.push_back(c.get());
    return list;
}

// False is returned both for an "off" word and for an unknown one, so the caller has to read ok,
// which must not be null.
bool ParseBooleanValue(const QString& value, bool* ok)
{
    static const char* const onWords[] = {"true", "t", "+", "yes", "y", "on", "enable", "enabled", "1", "-1"};
    static const char* const offWords[] = {"false", "f", "-", "no", "n", "off", "disable", "disabled", "0"};
    const QString v = value.toLower();
    for (const char* w : onWords)
        if (v == QLatin1String(w)) {
            *ok = true;
            return true;
        }
    for (const char* w : offWords)
        if (v == QLatin1String(w)) {
            *ok = true;
            return false;
        }
    *ok = false;
    return false;
}

namespace {

QString Unquote(const QString& v)
{
    auto isQuote = [](QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); };
    // The size test keeps a lone quote, which is both first and last character, from being taken
    // for a pair.
    if (v.size() >= 2 && isQuote(v.front()) && isQuote(v.back()))
        return v.mid(1, v.size() - 2);
    return v;
}

} // namespace

ParseResult OptionsRegistry::Parse(const QStringList& arguments) const
{
    ParseResult result;
    const CommandDefinition* current = m_default.get();
    size_t nextUnnamed = 0;

    auto unnamedOptions = [](const CommandDefinition* c) {
        std::vector<const OptionDefinition*> list;
        for (const auto& o : c->options)
            if (o->IsUnnamed())
                list.push_back(o.get());
        return list;
    };

    for (const QString& arg : arguments) {
        int prefix = 0;
        // Tested before the single "-", which would leave "-name" as the name of "--name".
        if (arg.startsWith(QLatin1String("--")))
            prefix = 2;
        else if (arg.startsWith(QLatin1Char('-')) || arg.startsWith(QLatin1Char('@')))
            prefix = 1;

        if (prefix == 0) {
            // Until a command is chosen, a plain argument that names one selects it, ahead of the
            // default command's unnamed options. After that, plain arguments are values even if
            // they equal a command name. In "build a.txt", with "build" registered, "a.txt" goes
            // to its first unnamed option.
            if (current->isDefault) {
                if (const CommandDefinition* cmd = FindCommand(arg)) {
                    current = cmd;
                    nextUnnamed = 0;
                    continue;
                }
            }
            const auto unnamed = unnamedOptions(current);
            if (nextUnnamed < unnamed.size()) {
                const OptionDefinition* o = unnamed[nextUnnamed++];
                if (o->onString)
                    o->onString(arg);
            } else {
                result.errors << QStringLiteral("Unknown option : ") + arg;
            }
            continue;
        }

        const QString body = arg.mid(prefix);
        // Splits at the first separator only: with ":" as separator, "--out:c:d" gives the name
        // "out" and the value "c:d". An empty separator makes the whole body the name.
        const int sep = m_separator.isEmpty() ? -1 : body.indexOf(m_separator);
        const QString name = sep < 0 ? body : body.left(sep);
        const bool hasValue = sep >= 0;
        const QString value = hasValue ? Unquote(body.mid(sep + m_separator.size())) : QString();

        const OptionDefinition* option = current->FindOption(name);
        // Options of the default command work after a command as well, unless the command has one
        // of the same name. A command's own option is unknown before the command is named.
        if (!option && !current->isDefault)
            option = m_default->FindOption(name);
        if (!option) {
            result.errors << QStringLiteral("Unknown command line option : ") + arg;
            continue;
        }

        if (option->isBoolean) {
            // Naming the option is enough to turn it on; "--x:off" turns it off with ":" as
            // separator, and an unknown word is an error that skips the handler.
            bool on = true;
            if (hasValue && !value.isEmpty()) {
                bool ok = false;
                on = ParseBooleanValue(value, &ok);
                if (!ok) {
                    result.errors << QStringLiteral("Invalid Boolean value for option [%1] : %2").arg(option->longName, value);
                    continue;
                }
            }
            if (option->onBoolean)
                option->onBoolean(on);
            continue;
        }

        // The value must be in the same argument, as the next one is never taken for it. An empty
        // pair of quotes counts as no value, since Unquote has already removed them.
        if (option->requiresValue && value.isEmpty()) {
            result.errors << QStringLiteral("Option [") + option->longName + QStringLiteral("] expected a following ")
                    + m_separator + QStringLiteral("<value> but none was found");
            continue;
        }
        if (option->onString)
            option->onString(value);
    }

    if (!current->isDefault)
        result.command = current->name;
    return result;
}

} // namespace mlr::cmdline
