#pragma once
// Command-line option registry and parser.
//
// Syntax:
//   * "--name", "-name" or "@name" is an option; its name runs to the first separator
//     ("=" by default) and is matched, without regard to case, against the long and short
//     names of the current command's options first, then the global (default command's)
//     options. "/" is no option prefix: it begins every absolute path.
//   * A value of two or more characters enclosed in quotes (' or ", in any combination)
//     loses them.
//   * A bare argument, while no command has been named, is looked up lower-cased as a
//     command name or alias; otherwise it fills the current command's next unnamed option.
//   * A Boolean option with no or an empty value is switched on; otherwise its value must
//     be one of True T + Yes Y On Enable Enabled 1 -1 / False F - No N Off Disable
//     Disabled 0 (any case). A string option that needs a value must have a non-empty one.
//   * Every problem becomes one error line; parsing goes on after an error. Handlers run
//     in the order the arguments stand, as often as the option is given.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace mlr::cmdline {

struct OptionDefinition {
    QString longName;   // empty for an unnamed (positional) option
    QString shortName;
    QString helpText;
    bool isBoolean = false;
    bool requiresValue = false;
    bool required = false;
    bool hidden = false;
    bool allowMultiple = true;
    std::function<void(const QString&)> onString;
    std::function<void(bool)> onBoolean;

    bool IsUnnamed() const { return longName.isEmpty(); }
};

struct CommandDefinition {
    QString name;
    QString alias;
    QString description;
    QString helpText;
    QString usage;
    bool visible = true;
    bool isDefault = false; // the command that holds the global options
    std::vector<std::shared_ptr<OptionDefinition>> options;

    OptionDefinition& RegisterString(const QString& longName, const QString& shortName, const QString& helpText,
                                     std::function<void(const QString&)> handler);
    OptionDefinition& RegisterBoolean(const QString& longName, const QString& shortName, const QString& helpText,
                                      std::function<void(bool)> handler);
    OptionDefinition& RegisterUnnamed(const QString& helpText, std::function<void(const QString&)> handler);

    const OptionDefinition* FindOption(const QString& name) const;
};

struct ParseResult {
    QString command;     // registered name of the command given, empty for none
    QStringList errors;
    bool HasErrors() const { return !errors.isEmpty(); }
};

class OptionsRegistry {
public:
    OptionsRegistry();

    void SetNameValueSeparator(const QString& separator) { m_separator = separator; }
    const QString& NameValueSeparator() const { return m_separator; }

    CommandDefinition& DefaultCommand() { return *m_default; }
    const CommandDefinition& DefaultCommand() const { return *m_default; }
    CommandDefinition& RegisterCommand(const QString& name, const QString& alias, const QString& description,
                                       const QString& helpText, const QString& usage, bool visible);

    // By name or alias, lower-cased; nullptr for none (the default command is never found).
    const CommandDefinition* FindCommand(const QString& nameOrAlias) const;
    std::vector<const CommandDefinition*> Commands() const;

    ParseResult Parse(const QStringList& arguments) const;

private:
    std::shared_ptr<CommandDefinition> m_default;
    std::vector<std::shared_ptr<CommandDefinition>> m_commands;
    QString m_separator = QStringLiteral("=");
};

// Reads a Boolean option value; false in *ok for an unknown word.
bool ParseBooleanValue(const QString& value, bool* ok);

} // namespace mlr::cmdline
