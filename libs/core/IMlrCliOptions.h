/*
 * Declares abstract accessors for two separate sets of options under one common base. The global
 * set is plain getter and setter pairs. The build set collects values one at a time through its
 * Add methods and exposes its overrides as dictionaries that callers can change directly, while
 * the except and only lists are handed out read-only and change through their Add and Clear
 * methods.
 */
#pragma once
// The option objects: the run mode (global options) and the build run's selection and
// overrides (build options), filled by the command-line service's option handlers.

#include "libs/core/CaseInsensitiveMap.h"
#include <QString>
#include <QStringList>

class IMlrCliOptions {
public:
    // Lets an implementation be destroyed through a pointer to this base.
    virtual ~IMlrCliOptions() = default;
};

class IMlrCliOptionsGlobal : public IMlrCliOptions {
public:
    virtual bool GetIsRunningFromCommandLine() const = 0;
    virtual bool GetIsSilent() const = 0;
    virtual bool GetIsVerbose() const = 0;
    virtual bool GetIsVerySilent() const = 0;
    virtual QString GetLogFilePath() const = 0;
    virtual QString GetProjectPath() const = 0;
    virtual bool GetResetSettings() const = 0;
    virtual bool GetScreencastMode() const = 0;
    virtual bool GetShowHelp() const = 0;
    // Names and values are two lists with a setter each; the interface itself doesn't tie their
    // lengths together.
    virtual QStringList GetVariablesNames() const = 0;
    virtual QStringList GetVariablesValues() const = 0;

    virtual void SetIsRunningFromCommandLine(bool value) = 0;
    virtual void SetIsSilent(bool value) = 0;
    virtual void SetIsVerbose(bool value) = 0;
    virtual void SetIsVerySilent(bool value) = 0;
    virtual void SetLogFilePath(const QString& value) = 0;
    virtual void SetProjectPath(const QString& value) = 0;
    virtual void SetResetSettings(bool value) = 0;
    virtual void SetScreencastMode(bool value) = 0;
    virtual void SetShowHelp(bool value) = 0;
    virtual void SetVariablesNames(const QStringList& value) = 0;
    virtual void SetVariablesValues(const QStringList& value) = 0;
};

class IMlrCliOptionsBuild : public IMlrCliOptions {
public:
    using TStringDictionary = CaseInsensitiveMap<QString>;
    // Keyed by build names, which compare by the letters A to Z alone as everywhere else
    // on the command line.
    using TBuildDictionary = CaseInsensitiveMap<QString, AsciiCaseFold>;
    using TTagDictionary = CaseInsensitiveMap<QStringList, AsciiCaseFold>;

    virtual const QStringList& GetExcept() const = 0;
    virtual const QStringList& GetOnly() const = 0;
    virtual bool GetShowHelp() const = 0;
    // Find on these dictionaries returns a pointer to a const value, so extending a tag list means
    // copying it and calling Add again. Such a pointer may dangle after an Add of a new key, since
    // the items live in a vector.
    virtual TTagDictionary& GetTagOverrides() = 0;
    virtual TBuildDictionary& GetTemplateOverrides() = 0;
    virtual TBuildDictionary& GetOutputOverrides() = 0;
    // Keys here fold by Unicode, so "É" and "é" are one variable, whereas they are two different
    // build names in the dictionaries above.
    virtual TStringDictionary& GetVariableOverrides() = 0;

    virtual void SetShowHelp(bool value) = 0;
    virtual void AddExcept(const QString& value) = 0;
    virtual void AddOnly(const QString& value) = 0;
    // The override methods take one text while the dictionaries hold pairs, so an implementation
    // has to derive key and value from it.
    virtual void AddOutputOverride(const QString& value) = 0;
    virtual void AddTagOverride(const QString& value) = 0;
    virtual void AddTemplateOverride(const QString& value) = 0;
    virtual void AddVariableOverride(const QString& value) = 0;
    virtual void ClearExcept() = 0;
    virtual void ClearOnly() = 0;
};
