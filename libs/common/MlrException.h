#pragma once
// Base of the program's exceptions. Like the runtime exceptions the project's peers know,
// each carries a message and a class name: the server reports failures as
// 'context: "message" - ClassName' and the remote channel sends exceptions by class name.

#include <QString>
#include <QByteArray>
#include <exception>

namespace mlr {

class Exception : public std::exception {
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    ~Exception() override = default;

    virtual QString ClassName() const { return QStringLiteral("Exception"); }
    const QString& Message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The class name of any exception: ours report their own, others are plain "Exception".
QString ExceptionClassName(const std::exception& e);
// The message of any exception as text.
QString ExceptionMessage(const std::exception& e);

} // namespace mlr

// Declares an exception class NAME deriving from BASE whose ClassName() is "NAME".
#define MLR_DECLARE_EXCEPTION(NAME, BASE)                                   \
    class NAME : public BASE {                                              \
        using InheritedException = BASE;                                    \
    public:                                                                 \
        using InheritedException::InheritedException;                       \
        QString ClassName() const override { return QStringLiteral(#NAME); } \
    }

namespace mlr {
// Raised for errors in files and paths (opening, creating, writing).
MLR_DECLARE_EXCEPTION(EFileError, Exception);
}
