/*
 * Keeps command-line options in memory in two stores, one for the program as a whole and one for a
 * build. Values enter through setters and adders and are read back through getters; no command
 * line is parsed here and nothing is written to disk. The build store splits each override text
 * before filing it under its key.
 */
#pragma once
#include "libs/core/IMlrCliOptions.h"

namespace mlr::di { class Container; }

// Flags start false and texts and lists start empty, so an option that was not set can't be told
// from one set to that value. Setters don't touch each other's fields: SetIsVerySilent(true)
// leaves GetIsSilent() as it was.
class TMlrCliOptionsGlobal : public IMlrCliOptionsGlobal {
public:
    bool GetIsRunningFromCommandLine() const override { return FIsRunningFromCommandLine; }
    bool GetIsSilent() const override { return FIsSilent; }
    bool GetIsVerbose() const override { return FIsVerbose; }
    bool GetIsVerySilent() const override { return FIsVerySilent; }
    QString GetLogFilePath() const override { return FLogFilePath; }
    QString GetProjectPath() const override { return FProjectPath; }
    bool GetResetSettings() const override { return FResetSettings; }
    bool GetScreencastMode() const override { return FScreencastMode; }
    bool GetShowHelp() const override { return FShowHelp; }
    QStringList GetVariablesNames() const override { return FVariablesNames; }
    QStringList GetVariablesValues() const override { return FVariablesValues; }

    void SetIsRunningFromCommandLine(bool v) override { FIsRunningFromCommandLine = v; }
    void SetIsSilent(bool v) override { FIsSilent = v; }
    void SetIsVerbose(bool v) override { FIsVerbose = v; }
    void SetIsVerySilent(bool v) override { FIsVerySilent = v; }
    void SetLogFilePath(const QString& v) override { FLogFilePath = v; }
    void SetProjectPath(const QString& v) override { FProjectPath = v; }
    void SetResetSettings(bool v) override { FResetSettings = v; }
    void SetScreencastMode(bool v) override { FScreencastMode = v; }
    void SetShowHelp(bool v) override { FShowHelp = v; }
    // Names and values arrive in separate calls, and their lengths are not compared here.
    void SetVariablesNames(const QStringList& v) override { FVariablesNames = v; }
    void SetVariablesValues(const QStringList& v) override { FVariablesValues = v; }

private:
    bool FIsRunningFromCommandLine = false;
    bool FIsSilent = false;
    bool FIsVerbose = false;
    bool FIsVerySilent = false;
    QString FLogFilePath;
    QString FProjectPath;
    bool FResetSettings = false;
    bool FScreencastMode = false;
    bool FShowHelp = false;
    QStringList FVariablesNames;
    QStringList FVariablesValues;
};

class TMlrCliOptionsBuild : public IMlrCliOptionsBuild {
public:
    // A reference into this object: its content follows later adds and clears, and it must not be
    // used after the object is gone.
    const QStringList& GetExcept() const override { return FExcept; }
    const QStringList& GetOnly() const override { return FOnly; }
    bool GetShowHelp() const override { return FShowHelp; }
    // The override getters hand out the dictionaries themselves, so changes a caller makes there
    // bypass SplitOverride and its test for an empty key.
    TTagDictionary& GetTagOverrides() override { return FTagOverrides; }
    TBuildDictionary& GetTemplateOverrides() override { return FTemplateOverrides; }
    TBuildDictionary& GetOutputOverrides() override { return FOutputOverrides; }
    TStringDictionary& GetVariableOverrides() override { return FVariableOverrides; }

    void SetShowHelp(bool v) override { FShowHelp = v; }
    // A value added twice is held twice, and it is not compared with the "only" list.
    void AddExcept(const QString& v) override { FExcept << v; }
    void AddOnly(const QString& v) override { FOnly << v; }
    void AddOutputOverride(const QString& v) override;
    void AddTagOverride(const QString& v) override;
    void AddTemplateOverride(const QString& v) override;
    void AddVariableOverride(const QString& v) override;
    void ClearExcept() override { FExcept.clear(); }
    void ClearOnly() override { FOnly.clear(); }

    // "key:value" split at the first colon after trimming the whole text; false when the
    // text or the key is empty (nothing is stored then).
    static bool SplitOverride(const QString& text, QString& key, QString& value);

private:
    QStringList FExcept;
    QStringList FOnly;
    bool FShowHelp = false;
    TBuildDictionary FOutputOverrides;
    TTagDictionary FTagOverrides;
    TBuildDictionary FTemplateOverrides;
    TStringDictionary FVariableOverrides;
};

void RegisterMlrCliOptionsBuild(mlr::di::Container& c);
void RegisterMlrCliOptionsGlobal(mlr::di::Container& c);
