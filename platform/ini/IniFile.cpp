/*
 * Reads and writes one INI file through LocalFiles, parsing the file afresh into a TIniDocument on
 * each call, so nothing is kept between calls. Reads turn a missing or unreadable file into an
 * empty document and never throw; ReadFailure lets a caller tell the two apart. Writes check every
 * entry, read and parse the current file, apply the entries in memory and replace the whole file
 * once, throwing EIniFileException at the first failure.
 */
#include "platform/ini/IniFile.h"

#include "platform/ini/IniDocument.h"
#include "platform/paths/LocalFiles.h"
#include "platform/paths/WindowsPaths.h"

namespace {

// Read clears the buffer first and leaves it empty on failure, so a missing or unreadable file
// parses as an empty document; the status and reason are ignored here.
TIniDocument ReadDocument(const QString& localPath)
{
    QByteArray bytes;
    QString reason;
    LocalFiles::Read(localPath, &bytes, &reason);
    return TIniDocument::Parse(bytes);
}

QString NulByteReason()
{
    return QStringLiteral("le fichier contient un octet nul, ce n'est pas un fichier texte");
}

} // namespace

EIniFileException::EIniFileException(const QString& fileName, const QString& reason, TIniOperation operation)
    : Exception((operation == TIniOperation::Read ? QStringLiteral("Impossible de lire le fichier de configuration %1 : %2")
                                                  : QStringLiteral("Impossible d'écrire le fichier de configuration %1 : %2"))
                    .arg(fileName, reason))
    , FFileName(fileName)
    , FReason(reason)
    , FOperation(operation)
{
}

QString TIniFile::LocalFileName() const
{
    return WindowsPaths::ToLocal(FFileName);
}

// A missing file gives nullopt: only the Failed status is reported, and a readable file whose
// parse stopped at a NUL byte.
std::optional<QString> TIniFile::ReadFailure() const
{
    QByteArray bytes;
    QString reason;
    if (LocalFiles::Read(LocalFileName(), &bytes, &reason) == LocalFiles::TReadStatus::Failed)
        return reason;
    if (TIniDocument::Parse(bytes).Truncated())
        return NulByteReason();
    return std::nullopt;
}

bool TIniFile::SectionExists(const QString& section) const
{
    return ReadDocument(LocalFileName()).SectionExists(section);
}

std::optional<QString> TIniFile::Value(const QString& section, const QString& key) const
{
    return ReadDocument(LocalFileName()).Value(section, key);
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const
{
    return Value(section, key).has_value();
}

QStringList TIniFile::ReadSection(const QString& section) const
{
    return ReadDocument(LocalFileName()).Keys(section);
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    return Value(section, key).value_or(defaultValue);
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    WriteStrings({TIniEntry{section, key, value}});
}

void TIniFile::WriteStrings(const QList<TIniEntry>& entries)
{
    const QString local = LocalFileName();
    QString reason;
    // Every entry is checked before the file is read, so one refused entry leaves the file
    // untouched.
    for (const TIniEntry& entry : entries) {
        reason = TIniDocument::Refusal(entry.Section, entry.Key, entry.Value);
        if (!reason.isEmpty())
            throw EIniFileException(local, reason);
    }
    // a file that could not be read in full is never rewritten: its content would be lost
    QByteArray bytes;
    if (LocalFiles::Read(local, &bytes, &reason) == LocalFiles::TReadStatus::Failed)
        throw EIniFileException(local, reason);
    // A missing file reads as empty bytes, so the write starts a new document.
    TIniDocument document = TIniDocument::Parse(bytes);
    if (document.Truncated())
        throw EIniFileException(local, NulByteReason());
    // Entries are applied in list order; a failure throws before Replace, so none of them reaches
    // the file.
    for (const TIniEntry& entry : entries)
        if (!document.SetValue(entry.Section, entry.Key, entry.Value))
            throw EIniFileException(local, QStringLiteral("la clé « %1 » n'a pas pu être mise à jour").arg(entry.Key));
    // createFolder is false, so a missing folder fails with the system's text instead of being
    // created.
    if (!LocalFiles::Replace(local, document.Serialize(), false, &reason))
        throw EIniFileException(local, reason);
}
