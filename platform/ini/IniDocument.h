#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

/// The content of one INI file in memory, parsed by SimpleIni, with the reading rules of the
/// Windows profile functions: section and key names compare without regard to case, blanks
/// around names and values are dropped, a value enclosed in matching quotes loses them, and of
/// a key listed twice the first one counts. Text is Windows-1252.
///
/// Writing keeps the other sections, keys, their order and the comments, the comment lines at
/// the end of the file included; blank lines follow SimpleIni's layout. A new key goes at the
/// end of its section, a new section at the end of the file. Lines are written `key=value`,
/// with the line ends the file already uses (CR LF for a new file).
class TIniDocument {
public:
    TIniDocument();
    ~TIniDocument();
    TIniDocument(TIniDocument&&) noexcept;
    TIniDocument& operator=(TIniDocument&&) noexcept;

    /// Parsing never fails: lines that are neither sections, keys nor comments are skipped,
    /// and the text ends at the first NUL byte, if any.
    static TIniDocument Parse(const QByteArray& bytes);
    QByteArray Serialize() const;
    /// Whether the text parsed held a NUL byte, after which nothing was read.
    bool Truncated() const { return FTruncated; }

    /// The sections, as written, in file order; "" stands for keys before the first section.
    QStringList Sections() const;
    bool SectionExists(const QString& section) const;
    /// The keys of a section, as written, in file order; a key listed with an empty value is
    /// there too.
    QStringList Keys(const QString& section) const;
    /// Nothing when the key is not listed.
    std::optional<QString> Value(const QString& section, const QString& key) const;

    /// Sets a key, creating the section when missing; an existing key keeps its place, its
    /// comment and the spelling of its name. False, with nothing changed, when the section,
    /// key or value cannot be stored (see Refusal).
    bool SetValue(const QString& section, const QString& key, const QString& value);
    /// Why a section, key or value cannot be written in an INI file; empty when it can.
    static QString Refusal(const QString& section, const QString& key, const QString& value);

private:
    class TData;
    std::unique_ptr<TData> FData;
    bool FTruncated = false;
};
