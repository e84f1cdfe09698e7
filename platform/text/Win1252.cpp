/*
 * Converts between Windows-1252 bytes and UTF-16 with one lookup table for the 0x80..0x9F block
 * and Latin-1 identity elsewhere; a 256-entry table built at start-up gives each byte's UTF-8 form
 * for converting without QString.
 */
#include "platform/text/Win1252.h"

#include <array>
#include <cstring>

namespace {

// 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns the byte, or -1 when the character has none; the linear search covers only the 32
// characters of the high block.
int ToByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < int(High.size()); ++i)
        if (High[size_t(i)] == c)
            return 0x80 + i;
    return -1;
}

} // namespace

namespace Win1252 {

char16_t ToUnicode(unsigned char byte)
{
    return (byte >= 0x80 && byte < 0xA0) ? High[byte - 0x80] : char16_t(byte);
}

QString Decode(std::string_view bytes)
{
    // One character per byte, so the string is sized once and filled in place.
    QString result(qsizetype(bytes.size()), Qt::Uninitialized);
    QChar* out = result.data();
    for (char b : bytes)
        *out++ = QChar(ToUnicode(static_cast<unsigned char>(b)));
    return result;
}

QByteArray Encode(const QString& text)
{
    QByteArray result(text.size(), Qt::Uninitialized);
    char* out = result.data();
    for (QChar c : text) {
        const int b = ToByte(c.unicode());
        *out++ = b < 0 ? '?' : char(b);
    }
    return result;
}

bool CanEncode(const QString& text)
{
    for (QChar c : text)
        if (ToByte(c.unicode()) < 0)
            return false;
    return true;
}

namespace {

// each byte's UTF-8 form, worked out once: up to three bytes and their count
struct TUtf8 {
    char Bytes[3];
    unsigned char Size;
};

// Every Windows-1252 character lies below U+10000, so three UTF-8 bytes always suffice. Example:
// byte 0xE9 is U+00E9, written as C3 A9 with size 2.
const std::array<TUtf8, 256> Utf8Table = [] {
    std::array<TUtf8, 256> t{};
    for (int b = 0; b < 256; ++b) {
        const char16_t c = ToUnicode(static_cast<unsigned char>(b));
        if (c < 0x80)
            t[b] = {{char(c), 0, 0}, 1};
        else if (c < 0x800)
            t[b] = {{char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F)), 0}, 2};
        else
            t[b] = {{char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))}, 3};
    }
    return t;
}();

} // namespace

char* WriteUtf8(std::string_view bytes, char* out)
{
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        // the first 128 bytes are ASCII's
        if (b < 0x80) {
            *out++ = byte;
            continue;
        }
        const TUtf8& u = Utf8Table[b];
        // Three bytes are always copied and only Size of them kept, which is why `out` needs room
        // for three per byte.
        std::memcpy(out, u.Bytes, 3);
        out += u.Size;
    }
    return out;
}

void AppendUtf8(std::string_view bytes, QByteArray& out)
{
    const qsizetype at = out.size();
    // Grown to the worst case, then cut back to what was written.
    out.resize(at + 3 * qsizetype(bytes.size()));
    char* end = WriteUtf8(bytes, out.data() + at);
    out.resize(end - out.constData());
}

} // namespace Win1252
