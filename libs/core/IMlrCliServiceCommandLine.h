/*
 * Declares the contract of a command-line parser: Parse reports a flag, and the command and errors
 * are read through separate getters.
 */
#pragma once
#include <QString>

class IMlrCliServiceCommandLine {
public:
    virtual ~IMlrCliServiceCommandLine() = default;
    virtual void DisplayHeader() = 0;
    virtual void DisplayUsage(const QString& aCommandText, bool doDisplayHeader) = 0;
    virtual QString GetCommand() const = 0;
    virtual QString GetErrorText() const = 0;
    virtual bool GetHasErrors() const = 0;
    virtual bool Parse() = 0;
};
