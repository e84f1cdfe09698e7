#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

/// Base of every error the program raises on purpose: database, data-access, INI, registry
/// and list errors alike. It carries the French text the operator reads; technical context
/// (a statement, an operation) belongs to the subclasses and goes to the log, never into
/// that text. The application's error display shows `Message()`.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};
