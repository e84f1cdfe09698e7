/*
 * Orders and compares Windows-1252 byte strings through three 256-entry weight tables built once
 * from Unicode decomposition. Compare runs up to four whole-string passes, each by one key: base
 * letter, then accent, then case, then the raw byte. A later pass only decides when every earlier
 * one tied. The case-insensitive checks use the upper-case table alone, byte by byte.
 */
#include "platform/dataset/TextCollation.h"

#include "platform/text/Win1252.h"

#include <QChar>
#include <QString>
#include <array>

namespace {

struct Weights {
    std::array<unsigned short, 256> Primary{};   // base letter, upper case, no accent
    std::array<unsigned char, 256> Accent{};     // 0 for no accent
    std::array<unsigned char, 256> Upper{};      // byte of the upper-case letter, accents kept
};

const Weights& Table()
{
    // Built on first use; a function-local static is initialised only once, even when several
    // threads call at the same time.
    static const Weights table = [] {
        Weights w;
        for (int b = 0; b < 256; ++b) {
            const QChar c(Win1252::ToUnicode(static_cast<unsigned char>(b)));
            const QString decomposed = QString(c).normalized(QString::NormalizationForm_D);
            // A character with no decomposition is its own base; É decomposes to E followed by a
            // combining accent, so its base is E.
            const QChar base = decomposed.isEmpty() ? c : decomposed[0];
            QChar primary = base.toUpper();
            // ligatures and letters without decomposition keep their own weight
            if (primary.unicode() > 0xFF)
                primary = c.toUpper();
            // letters and digits after punctuation and blanks, as dictionaries order names
            const bool alnum = primary.isLetterOrNumber();
            // Letters and digits get 0x1000 added, so ',' weighs 0x2C while 'a' weighs 0x1000 +
            // 0x41, and every letter or digit sorts after any punctuation or blank.
            w.Primary[size_t(b)] = static_cast<unsigned short>((alnum ? 0x1000 : 0) + primary.unicode());
            // Only the first combining mark counts, reduced to its low byte; an unaccented
            // character weighs 0, so it sorts before its accented forms.
            w.Accent[size_t(b)] = static_cast<unsigned char>(decomposed.size() > 1 ? decomposed[1].unicode() & 0xFF : 0);
            const QByteArray upper = Win1252::Encode(QString(c.toUpper()));
            // An upper case that does not encode back to a single byte, or that comes back as '?',
            // leaves the byte as its own upper case.
            w.Upper[size_t(b)] = upper.size() == 1 && upper[0] != '?' ? static_cast<unsigned char>(upper[0]) : static_cast<unsigned char>(b);
        }
        return w;
    }();
    return table;
}

template <typename Key>
int CompareBy(std::string_view a, std::string_view b, Key key)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const int ka = key(static_cast<unsigned char>(a[i]));
        const int kb = key(static_cast<unsigned char>(b[i]));
        if (ka != kb)
            return ka < kb ? -1 : 1;
    }
    // All common bytes tie, so the shorter string comes first: 'Ab' before 'Abc'.
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

namespace TextCollation {

int Compare(std::string_view a, std::string_view b, bool caseInsensitive)
{
    const Weights& w = Table();
    if (int c = CompareBy(a, b, [&](unsigned char x) { return int(w.Primary[x]); }))
        return c;
    if (int c = CompareBy(a, b, [&](unsigned char x) { return int(w.Accent[x]); }))
        return c;
    // The case-insensitive order stops after the upper-case pass, so 'abc' and 'ABC' compare
    // equal.
    if (caseInsensitive)
        return CompareBy(a, b, [&](unsigned char x) { return int(w.Upper[x]); });
    // upper case before lower case, then the bytes
    if (int c = CompareBy(a, b, [&](unsigned char x) { return w.Upper[x] == x ? 0 : 1; }))
        return c;
    return CompareBy(a, b, [](unsigned char x) { return int(x); });
}

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    // Strings of different lengths never match; then every byte must share its upper-case form,
    // accents kept, so 'é' equals 'É' but not 'E'.
    if (a.size() != b.size())
        return false;
    const Weights& w = Table();
    for (size_t i = 0; i < a.size(); ++i)
        if (w.Upper[static_cast<unsigned char>(a[i])] != w.Upper[static_cast<unsigned char>(b[i])])
            return false;
    return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    // The prefix is compared with the text's first prefix.size() bytes, so an empty prefix matches
    // any text.
    return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

} // namespace TextCollation
