#pragma once
// Base of every service: a reference-counted object (held by std::shared_ptr) with a log
// name. ServiceName is the class name without a leading TMlrService, TMlrCliService or
// TMlrSvrService (any case), or "Global" when no prefix matches or nothing is left.

#include <QString>

class IMlrService {
public:
    virtual ~IMlrService() = default;
    virtual QString ServiceName() const = 0;
};

class TMlrService : public virtual IMlrService {
public:
    QString ServiceName() const override { return ServiceNameFromClassName(ClassName()); }
    // The implementing class's name, as the log name is made from it.
    virtual QString ClassName() const = 0;

    static QString ServiceNameFromClassName(const QString& className);
};

// A plain object holding one string, attached to entries of string lists.
class TMlrStrObj {
public:
    explicit TMlrStrObj(QString value) : FValue(std::move(value)) {}
    const QString& Value() const { return FValue; }

private:
    QString FValue;
};
