#include "platform/ini/IniDocument.h"

#include "platform/text/Win1252.h"

// 8-bit text as it is: the bytes are Windows-1252, converted at our edge.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cstring>
#include <string>

namespace {

// The comments at the end of a file belong to no entry, and SimpleIni drops those. Ending the
// text with a section of this name gives them an owner; its line is taken out again when
// writing. The name cannot come from a text file.
constexpr char Sentinel[] = "\x01tervane:fin-du-fichier\x01";
constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

// SimpleIni drops the lines it cannot read (no '=', empty key name, '[' without ']', comment
// after blanks), and a '[' without ']' even moves the keys below it into a section of its own.
// Such lines, and lines that begin with the mark itself, are made comments that begin with
// this mark: SimpleIni keeps them where they are, and writing takes the mark away again.
constexpr char KeptLineMark[] = ";\x02";
constexpr qsizetype KeptLineMarkSize = 2;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool NeedsKeeping(const QByteArray& line)
{
    if (line.startsWith(KeptLineMark))
        return true;
    qsizetype i = 0;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    if (i == line.size())
        return false;
    // a byte-order mark after blanks would read as part of a key name, then as the file's
    // mark once a rewrite has dropped the blanks: such a line is kept as it is, never read
    if (line.mid(i).startsWith(Utf8Bom))
        return true;
    const char first = line[i];
    if (first == ';' || first == '#')
        return i > 0;
    if (first == '[')
        return line.indexOf(']', i) < 0;
    return first == '=' || line.indexOf('=', i) < 0;
}

QByteArray KeepUnreadableLines(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size() + 64);
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QByteArray line = text.mid(start, end - start);
        if (NeedsKeeping(line))
            out += KeptLineMark;
        out += line;
        if (end == text.size())
            break;
        out += text[end];
        start = end + 1;
    }
    return out;
}

void RestoreKeptLines(std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, KeptLineMarkSize, KeptLineMark) == 0)
            start += KeptLineMarkSize;
        out.append(text, start, end - start);
        start = end;
    }
    text.swap(out);
}

// SimpleIni's own comparison of names, so that lookups and our spelling search agree.
bool SameName(const char* a, const char* b)
{
    const SI_GenericNoCase<char> less;
    return !less(a, b) && !less(b, a);
}

// Names lose the blanks SimpleIni drops around them, and no other character.
QString TrimBlanks(const QString& name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && (name[begin] == u' ' || name[begin] == u'\t'))
        ++begin;
    while (end > begin && (name[end - 1] == u' ' || name[end - 1] == u'\t'))
        --end;
    return name.mid(begin, end - begin);
}

QString Decode(const char* text)
{
    return Win1252::Decode(std::string_view(text));
}

// GetPrivateProfileString drops one pair of matching quotes around a value.
QString Unquote(const QString& value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool HasLineBreakOrNul(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar(0));
}

} // namespace

class TIniDocument::TData {
public:
    TData() : Ini(/*isUtf8*/ false, /*multiKey*/ true, /*multiLine*/ false) { Ini.SetSpaces(false); }
    CSimpleIniA Ini;
    bool CrLf = true;
    bool Bom = false;
    bool HasSentinel = false;
};

TIniDocument::TIniDocument() : FData(std::make_unique<TData>()) {}
TIniDocument::~TIniDocument() = default;
TIniDocument::TIniDocument(TIniDocument&&) noexcept = default;
TIniDocument& TIniDocument::operator=(TIniDocument&&) noexcept = default;

TIniDocument TIniDocument::Parse(const QByteArray& bytes)
{
    TIniDocument document;
    TData& data = *document.FData;
    QByteArray text = bytes;
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0) {
        text.truncate(nul);
        document.FTruncated = true;
    }
    if (text.startsWith(Utf8Bom)) {
        data.Bom = true;
        text.remove(0, 3);
    }
    data.CrLf = text.isEmpty() || text.contains("\r\n");
    text = KeepUnreadableLines(text);
    if (!text.contains(Sentinel)) {
        text += QByteArrayLiteral("\n[") + Sentinel + QByteArrayLiteral("]\n");
        data.HasSentinel = true;
    }
    if (data.Ini.LoadData(text.constData(), size_t(text.size())) < 0)
        data.Ini.Reset();
    return document;
}

QByteArray TIniDocument::Serialize() const
{
    std::string out;
    FData->Ini.Save(out, false);
    if (FData->HasSentinel) {
        const std::string line = std::string("[") + Sentinel + "]\n";
        const size_t at = out.find(line);
        if (at != std::string::npos) {
            out.erase(at, line.size());
            // the blank lines SimpleIni puts between sections go with it: those before it,
            // unless a comment stands there, or those after it when it comes first
            if (at >= 2 && out.compare(at - 2, 2, "\n\n") == 0)
                out.erase(at - 2, 2);
            else if (at == 0 && out.compare(0, 2, "\n\n") == 0)
                out.erase(0, 2);
        }
    }
    RestoreKeptLines(out);
    // a kept line that begins with a byte-order mark may have become the first line; a blank
    // in front keeps the next reading from taking its mark for the file's
    if (!FData->Bom && out.compare(0, 3, Utf8Bom) == 0)
        out = " " + out;
    QByteArray result = FData->Bom ? QByteArray(Utf8Bom) : QByteArray();
    if (FData->CrLf) {
        result.reserve(qsizetype(out.size() + out.size() / 16 + 3));
        for (char c : out) {
            if (c == '\n')
                result += '\r';
            result += c;
        }
    } else {
        result += QByteArray(out.data(), qsizetype(out.size()));
    }
    return result;
}

QStringList TIniDocument::Sections() const
{
    CSimpleIniA::TNamesDepend sections;
    FData->Ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const CSimpleIniA::Entry& section : sections)
        if (!FData->HasSentinel || std::strcmp(section.pItem, Sentinel) != 0)
            result.append(Decode(section.pItem));
    return result;
}

bool TIniDocument::SectionExists(const QString& section) const
{
    const QByteArray name = Win1252::Encode(TrimBlanks(section));
    return FData->Ini.GetSection(name.constData()) != nullptr;
}

QStringList TIniDocument::Keys(const QString& section) const
{
    const QByteArray name = Win1252::Encode(TrimBlanks(section));
    CSimpleIniA::TNamesDepend keys;
    FData->Ini.GetAllKeys(name.constData(), keys);
    keys.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList result;
    for (const CSimpleIniA::Entry& key : keys)
        result.append(Decode(key.pItem));
    return result;
}

std::optional<QString> TIniDocument::Value(const QString& section, const QString& key) const
{
    const QByteArray sectionName = Win1252::Encode(TrimBlanks(section));
    const QByteArray keyName = Win1252::Encode(TrimBlanks(key));
    if (keyName.isEmpty())
        return std::nullopt;
    // with several values under one name, SimpleIni gives the first, as Windows does
    const char* value = FData->Ini.GetValue(sectionName.constData(), keyName.constData(), nullptr);
    if (!value)
        return std::nullopt;
    return Unquote(Decode(value));
}

QString TIniDocument::Refusal(const QString& section, const QString& key, const QString& value)
{
    const QString s = TrimBlanks(section);
    const QString k = TrimBlanks(key);
    if (s.isEmpty() || s.contains(u']') || HasLineBreakOrNul(s) || !Win1252::CanEncode(s))
        return QStringLiteral("le nom de section « %1 » n'est pas valable dans un fichier INI").arg(s);
    if (k.isEmpty() || k.contains(u'=') || HasLineBreakOrNul(k) || !Win1252::CanEncode(k)
        || k.front() == u'[' || k.front() == u';' || k.front() == u'#')
        return QStringLiteral("le nom de clé « %1 » n'est pas valable dans un fichier INI").arg(k);
    // the value itself is never quoted back: it may be a password
    if (HasLineBreakOrNul(value))
        return QStringLiteral("la valeur de la clé « %1 » tient sur plusieurs lignes").arg(k);
    if (!Win1252::CanEncode(value))
        return QStringLiteral("la valeur de la clé « %1 » a des caractères hors de Windows-1252").arg(k);
    return QString();
}

bool TIniDocument::SetValue(const QString& section, const QString& key, const QString& value)
{
    if (!Refusal(section, key, value).isEmpty())
        return false;
    const QByteArray sectionName = Win1252::Encode(TrimBlanks(section));
    QByteArray keyName = Win1252::Encode(TrimBlanks(key));
    const QByteArray text = Win1252::Encode(value);
    CSimpleIniA::TNamesDepend keys;
    FData->Ini.GetAllKeys(sectionName.constData(), keys);
    for (const CSimpleIniA::Entry& existing : keys) {
        if (SameName(existing.pItem, keyName.constData())) {
            keyName = QByteArray(existing.pItem);
            break;
        }
    }
    // replacing every value of the name leaves one line, at the place of the first
    return FData->Ini.SetValue(sectionName.constData(), keyName.constData(), text.constData(), nullptr, true) >= 0;
}
