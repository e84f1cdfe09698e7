#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <exception>

/// The program's own log: errors shown to the operator and errors handled without a message.
Q_DECLARE_LOGGING_CATEGORY(lcTervane)

/// Base of every error the program raises on purpose: database, data-access, INI, registry,
/// list, export and journal errors alike. It carries the French text the operator reads and,
/// apart, a technical detail (the engine's own text, where a statement failed) that the
/// application's error display shows in the box's "Détail" part and logs. A value typed by the
/// operator or a password never goes into either; a statement rides along in the subclasses,
/// for the log only.
class Exception : public std::exception {
public:
    explicit Exception(QString message, QString detail = {})
        : FMessage(std::move(message)), FDetail(std::move(detail)), FUtf8(FMessage.toUtf8())
    {}
    const QString& Message() const { return FMessage; }
    /// Empty when there is none.
    const QString& Detail() const { return FDetail; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QString FDetail;
    QByteArray FUtf8;
};

/// An index of a string list out of its bounds, with the string list's own text.
class EListError : public Exception {
public:
    explicit EListError(int index);
};
