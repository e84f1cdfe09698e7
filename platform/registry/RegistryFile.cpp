/*
 * Reads a REGEDIT4 file into a preamble, which holds the lines before the first key, and a list of
 * sections whose entries keep their lines as written. Serialize writes it back line for line, so
 * comments, blank lines and values of unknown type come out unchanged. Lookups normalise key paths
 * and compare them, like value names, without regard to case. Every write goes through SetEntry:
 * SectionForWrite finds or appends the section, then the value's lines are rewritten or a new
 * value line is inserted, and no other line changes.
 */
#include "platform/registry/RegistryFile.h"

#include "platform/text/Win1252.h"

#include <algorithm>

namespace {

QString NormalKey(const QString& key)
{
    return key.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

bool SameKey(const QString& a, const QString& b)
{
    return NormalKey(a).compare(NormalKey(b), Qt::CaseInsensitive) == 0;
}

// A quoted REGEDIT4 string from `pos` (on the opening quote); `pos` ends after the closing one.
bool ParseQuoted(const QString& text, qsizetype& pos, QString* out)
{
    if (pos >= text.size() || text[pos] != u'"')
        return false;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text[pos];
        if (c == u'\\' && pos + 1 < text.size()) {
            out->append(text[pos + 1]);
            pos += 2;
        } else if (c == u'"') {
            ++pos;
            return true;
        } else {
            out->append(c);
            ++pos;
        }
    }
    return false;
}

// Escapes only backslashes and quotes, the two characters ParseQuoted un-escapes, so a string
// written here reads back as the same text.
QString Quote(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
    return out;
}

void SkipBlanks(const QString& text, qsizetype& pos)
{
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t'))
        ++pos;
}

struct TParsedLine {
    bool IsValue = false;
    QString Name;
    TRegistryFile::TValue Value;
    bool Continues = false; // a hex value going on on the next line
};

// Classifies one line of a section. The name is @ for the default value, stored as an empty name,
// or a quoted string; a blank line, a comment or any other line comes back with IsValue false and
// is kept only as text. A value line whose data is neither a complete quoted string nor a valid
// dword is still a value, of type Other.
TParsedLine ParseValueLine(const QString& line)
{
    TParsedLine parsed;
    const QString text = line.trimmed();
    qsizetype pos = 0;
    QString name;
    if (text.startsWith(u'@'))
        pos = 1;
    else if (!ParseQuoted(text, pos, &name))
        return parsed;
    SkipBlanks(text, pos);
    if (pos >= text.size() || text[pos] != u'=')
        return parsed;
    ++pos;
    SkipBlanks(text, pos);
    const QString data = text.mid(pos);
    parsed.IsValue = true;
    parsed.Name = name;
    parsed.Value.Type = TRegistryFile::TValueType::Other;
    if (data.startsWith(u'"')) {
        qsizetype at = 0;
        QString value;
        // A string is only understood when nothing but blanks follows its closing quote; "a" x
        // stays Other.
        if (ParseQuoted(data, at, &value) && data.mid(at).trimmed().isEmpty()) {
            parsed.Value.Type = TRegistryFile::TValueType::String;
            parsed.Value.Text = value;
        }
    } else if (data.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6);
        // One to eight hex digits, so the number fits in 32 bits: dword:1A gives 26, while
        // dword:123456789 or a bare dword: stays Other.
        const bool hex = !digits.isEmpty() && digits.size() <= 8
            && std::all_of(digits.begin(), digits.end(), [](QChar c) { const char16_t u = c.toLower().unicode(); return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f'); });
        if (hex) {
            const uint number = digits.toUInt(nullptr, 16);
            parsed.Value.Type = TRegistryFile::TValueType::Integer;
            parsed.Value.Number = number;
        }
    } else {
        // Other data, such as a hex list ending in a backslash, may run over several lines; Parse
        // then appends those lines to this entry.
        parsed.Continues = data.endsWith(u'\\');
    }
    return parsed;
}

QString ValueLine(const QString& name, const TRegistryFile::TValue& value)
{
    // An integer is written as eight lower-case hex digits, so 26 gives dword:0000001a, which
    // ParseValueLine reads back as 26.
    QString line = name.isEmpty() ? QStringLiteral("@") : Quote(name);
    line += u'=';
    if (value.Type == TRegistryFile::TValueType::Integer)
        line += QStringLiteral("dword:%1").arg(value.Number, 8, 16, QLatin1Char('0'));
    else
        line += Quote(value.Text);
    return line;
}

} // namespace

TRegistryFile TRegistryFile::Parse(const QByteArray& bytes)
{
    TRegistryFile file;
    // Line endings follow the file: CRLF when any line has one, and also for a new, empty file;
    // plain LF otherwise.
    file.FCrLf = bytes.isEmpty() || bytes.contains("\r\n");
    QList<QByteArray> rawLines = bytes.split('\n');
    // A final newline leaves an empty last piece; without dropping it, Serialize would add a blank
    // line on every round trip.
    if (!rawLines.isEmpty() && rawLines.last().isEmpty())
        rawLines.removeLast();
    bool continuing = false;
    for (QByteArray raw : rawLines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = Win1252::Decode(raw);
        const QString trimmed = line.trimmed();
        // Continuation lines go, as written, into the entry that began the value, up to the first
        // one that does not end in a backslash. Only a parsed value line can set continuing, so
        // that entry always exists.
        if (continuing) {
            file.FSections.last().Entries.last().Lines.append(line);
            continuing = trimmed.endsWith(u'\\');
            continue;
        }
        // The path keeps its spelling between the brackets, which Serialize writes back; lookups
        // normalise it.
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            file.FSections.append(TSection{trimmed.mid(1, trimmed.size() - 2), {}});
            continue;
        }
        // Lines before the first key, such as the REGEDIT4 header, stay in the preamble.
        if (file.FSections.isEmpty()) {
            file.FPreamble.append(line);
            continue;
        }
        const TParsedLine parsed = ParseValueLine(line);
        TEntry entry;
        entry.Lines.append(line);
        entry.IsValue = parsed.IsValue;
        entry.Name = parsed.Name;
        entry.Value = parsed.Value;
        file.FSections.last().Entries.append(entry);
        continuing = parsed.Continues;
    }
    return file;
}

QByteArray TRegistryFile::Serialize() const
{
    const QByteArray newLine = FCrLf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray out;
    for (const QString& line : FPreamble)
        out += Win1252::Encode(line) + newLine;
    for (const TSection& section : FSections) {
        out += '[' + Win1252::Encode(section.Path) + ']' + newLine;
        for (const TEntry& entry : section.Entries)
            for (const QString& line : entry.Lines)
                out += Win1252::Encode(line) + newLine;
    }
    return out;
}

bool TRegistryFile::KeyExists(const QString& key) const
{
    const QString wanted = NormalKey(key);
    for (const TSection& section : FSections) {
        const QString path = NormalKey(section.Path);
        // A key also exists when a section lies below it; the added backslash keeps
        // HKEY_CURRENT_USER\soft from matching a section HKEY_CURRENT_USER\software.
        if (path.compare(wanted, Qt::CaseInsensitive) == 0
            || path.startsWith(wanted + u'\\', Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void TRegistryFile::CreateKey(const QString& key)
{
    SectionForWrite(key);
}

TRegistryFile::TValue TRegistryFile::Value(const QString& key, const QString& name) const
{
    // Sections of the same key are searched in file order, and the first value of that name wins;
    // a missing key or value gives a TValue of type Missing.
    for (const TSection& section : FSections) {
        if (!SameKey(section.Path, key))
            continue;
        for (const TEntry& entry : section.Entries)
            if (entry.IsValue && entry.Name.compare(name, Qt::CaseInsensitive) == 0)
                return entry.Value;
    }
    return {};
}

void TRegistryFile::SetString(const QString& key, const QString& name, const QString& text)
{
    SetEntry(key, name, TValue{TValueType::String, text, 0});
}

void TRegistryFile::SetInteger(const QString& key, const QString& name, quint32 number)
{
    SetEntry(key, name, TValue{TValueType::Integer, QString(), number});
}

bool TRegistryFile::CanStore(const QString& text)
{
    // A line break inside a string would split its value line, and a character outside
    // Windows-1252 could not be encoded.
    return Win1252::CanEncode(text) && !text.contains(u'\n') && !text.contains(u'\r');
}

TRegistryFile::TSection* TRegistryFile::FindSection(const QString& key)
{
    for (TSection& section : FSections)
        if (SameKey(section.Path, key))
            return &section;
    return nullptr;
}

const TRegistryFile::TSection* TRegistryFile::FindSection(const QString& key) const
{
    return const_cast<TRegistryFile*>(this)->FindSection(key);
}

TRegistryFile::TSection& TRegistryFile::SectionForWrite(const QString& key)
{
    if (TSection* section = FindSection(key))
        return *section;
    // a blank line before the new key, as the registry editor writes them
    if (FSections.isEmpty()) {
        // A file with no line at all gets the REGEDIT4 header, and then a blank line unless the
        // preamble already ends with one.
        if (FPreamble.isEmpty())
            FPreamble.append(QStringLiteral("REGEDIT4"));
        if (!FPreamble.last().trimmed().isEmpty())
            FPreamble.append(QString());
    } else {
        QList<TEntry>& entries = FSections.last().Entries;
        // The blank line is an entry with IsValue false and one empty line. Every entry holds at
        // least one line, so Lines.last() is defined.
        if (entries.isEmpty() || !entries.last().Lines.last().trimmed().isEmpty())
            entries.append(TEntry{{QString()}, false, QString(), {}});
    }
    // The new section is stored normalised, so a key given as \a\\b is written as [a\b].
    FSections.append(TSection{NormalKey(key), {}});
    return FSections.last();
}

void TRegistryFile::SetEntry(const QString& key, const QString& name, const TValue& value)
{
    TSection& section = SectionForWrite(key);
    for (TEntry& entry : section.Entries) {
        // A matching value keeps its name as first spelled but loses any continuation lines, since
        // its entry becomes one rewritten line.
        if (entry.IsValue && entry.Name.compare(name, Qt::CaseInsensitive) == 0) {
            entry.Value = value;
            entry.Lines = QStringList{ValueLine(entry.Name, value)};
            return;
        }
    }
    // after the last line that is not blank, so that the blank line before the next key stays
    qsizetype at = section.Entries.size();
    // Example: entries [a value line, a blank line] give at = 1, so the new value goes before the
    // blank line that SectionForWrite put ahead of the next key.
    while (at > 0 && section.Entries[at - 1].Lines.join(QString()).trimmed().isEmpty())
        --at;
    section.Entries.insert(at, TEntry{{ValueLine(name, value)}, true, name, value});
}
