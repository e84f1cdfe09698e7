#pragma once

#include "platform/errors/Exception.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// What could not be done with an INI file.
enum class TIniOperation { Write, Read };

/// An INI file that cannot be written, or read, with the file and the system's reason. Its
/// text never holds a value, since values may be passwords.
class EIniFileException : public Exception {
public:
    EIniFileException(const QString& fileName, const QString& reason, TIniOperation operation = TIniOperation::Write);
    const QString& FileName() const { return FFileName; }
    const QString& Reason() const { return FReason; }
    TIniOperation Operation() const { return FOperation; }

private:
    QString FFileName;
    QString FReason;
    TIniOperation FOperation;
};

struct TIniEntry {
    QString Section;
    QString Key;
    QString Value;
};

/// The Windows INI profile functions over one file, named by a Windows path of the suite
/// (C:\Tervane\Tervane.ini) or a local path. Like them, it keeps nothing in memory: every read
/// looks at the file as it is now, and every write reaches the file at once, creating the file
/// and the section when missing (not the folder). A file that is missing or cannot be read
/// reads as empty. Reading rules: see TIniDocument.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName) : FFileName(fileName) {}

    const QString& FileName() const { return FFileName; }
    QString LocalFileName() const;

    /// Why the file cannot be read in full (no permission, a folder of that name, an I/O
    /// error, a NUL byte after which nothing is read); nothing when it can, or when it is
    /// missing. A file that cannot be read reads as empty: a caller to whom an empty file
    /// means defaults asks this first.
    std::optional<QString> ReadFailure() const;

    bool SectionExists(const QString& section) const;
    /// The key's text when it is listed in the section, even with an empty value.
    std::optional<QString> Value(const QString& section, const QString& key) const;
    /// Whether the key is listed in the section, even with an empty value.
    bool ValueExists(const QString& section, const QString& key) const;
    /// The keys listed in a section, in file order.
    QStringList ReadSection(const QString& section) const;
    /// The key's text; `defaultValue` when it is not listed.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;

    /// EIniFileException when the file cannot be written (missing folder, read-only file, file
    /// that exists but cannot be read, value that an INI line cannot hold).
    void WriteString(const QString& section, const QString& key, const QString& value);
    /// Several keys in one rewrite of the file: all of them, or none on failure.
    void WriteStrings(const QList<TIniEntry>& entries);

private:
    QString FFileName;
};
