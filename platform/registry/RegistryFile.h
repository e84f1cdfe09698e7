#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

/// The text of one registry file in REGEDIT4 syntax:
///
///     REGEDIT4
///
///     [HKEY_CURRENT_USER\software\Tervane]
///     "InstallPath"="C:\\Tervane"
///     "VieScolaire"=dword:00000000
///
/// Key paths and value names compare without regard to case. Only string and 32-bit integer
/// values are understood; any other value, comment or line is kept as written. Changing a
/// value rewrites its line only. The text is Windows-1252.
class TRegistryFile {
public:
    enum class TValueType { Missing, String, Integer, Other };
    struct TValue {
        TValueType Type = TValueType::Missing;
        QString Text;
        quint32 Number = 0;
    };

    static TRegistryFile Parse(const QByteArray& bytes);
    QByteArray Serialize() const;

    /// `key` is a full path with its root, such as HKEY_CURRENT_USER\software\Tervane. A key
    /// also exists when only a key below it is written.
    bool KeyExists(const QString& key) const;
    void CreateKey(const QString& key);
    TValue Value(const QString& key, const QString& name) const;
    /// Both create the key when missing.
    void SetString(const QString& key, const QString& name, const QString& text);
    void SetInteger(const QString& key, const QString& name, quint32 number);

    /// Whether a string value can be stored: one line of Windows-1252 text.
    static bool CanStore(const QString& text);

private:
    struct TEntry {
        QStringList Lines;
        bool IsValue = false;
        QString Name;
        TValue Value;
    };
    struct TSection {
        QString Path; // as written between the brackets
        QList<TEntry> Entries;
    };

    TSection* FindSection(const QString& key);
    const TSection* FindSection(const QString& key) const;
    TSection& SectionForWrite(const QString& key);
    void SetEntry(const QString& key, const QString& name, const TValue& value);

    QStringList FPreamble;
    QList<TSection> FSections;
    bool FCrLf = true;
};
