/*
 * Stands in for the real options so a test can pick a run mode by assigning a field. Four switches
 * are backed by fields shared by getter and setter, so a write through the interface shows in the
 * field and the other way round. The remaining options are fixed: their setters drop the value and
 * their getters answer false or empty.
 */
#pragma once
// Global options for service tests: the run-mode switches are plain fields.
#include "libs/core/IMlrCliOptions.h"

class FakeGlobalOptions : public IMlrCliOptionsGlobal {
public:
    // With all four false, a fresh object describes a windowed run that is not silent.
    bool commandLine = false, silent = false, verySilent = false, reset = false;
    bool GetIsRunningFromCommandLine() const override { return commandLine; }
    bool GetIsSilent() const override { return silent; }
    bool GetIsVerbose() const override { return false; }
    bool GetIsVerySilent() const override { return verySilent; }
    QString GetLogFilePath() const override { return {}; }
    QString GetProjectPath() const override { return {}; }
    bool GetResetSettings() const override { return reset; }
    bool GetScreencastMode() const override { return false; }
    bool GetShowHelp() const override { return false; }
    QStringList GetVariablesNames() const override { return {}; }
    QStringList GetVariablesValues() const override { return {}; }
    void SetIsRunningFromCommandLine(bool v) override { commandLine = v; }
    void SetIsSilent(bool v) override { silent = v; }
    void SetIsVerbose(bool) override {}
    void SetIsVerySilent(bool v) override { verySilent = v; }
    void SetLogFilePath(const QString&) override {}
    void SetProjectPath(const QString&) override {}
    void SetResetSettings(bool v) override { reset = v; }
    void SetScreencastMode(bool) override {}
    void SetShowHelp(bool) override {}
    void SetVariablesNames(const QStringList&) override {}
    void SetVariablesValues(const QStringList&) override {}
};
