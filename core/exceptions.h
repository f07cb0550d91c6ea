#pragma once
// Base of every failure the program reports to the user: it carries the message in the program's own words.
#include <QByteArray>
#include <QString>
#include <exception>

class TException : public std::exception {
public:
    explicit TException(const QString& message) : FMessage(message), FUtf8(message.toUtf8()) {}
    const QString& message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Declares an exception class E derived from B that keeps B's constructor.
#define TB_DECLARE_EXCEPTION(E, B)                                                                                     \
    class E : public B {                                                                                               \
    public:                                                                                                            \
        using B::B;                                                                                                    \
    }
