#pragma once

#include <QByteArray>
#include <string_view>

/// The one text-file dialect of the program's exports and journal, the one French office
/// spreadsheets open directly: UTF-8 with a byte-order mark, fields separated by ';', lines
/// ended by CR LF, a field quoted (its quotes doubled) when it holds ';', '"' or a line break.
/// Decimals use the comma; what a field holds is the caller's business.
namespace Csv {

inline constexpr char Separator = ';';
inline constexpr std::string_view LineEnd = "\r\n";
inline constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

/// Appends one field, quoted when it must be.
void AppendField(QByteArray& line, std::string_view utf8);
/// Whether a field must be quoted. Windows-1252 and UTF-8 agree on the characters looked for.
inline bool NeedsQuotes(std::string_view text)
{
    // one pass (find_first_of looks each character up in the set)
    for (const char c : text)
        if (c == ';' || c == '"' || c == '\r' || c == '\n')
            return true;
    return false;
}
/// Writes one field at `out`, quoted when it must be; `out` has room for twice its size and
/// two. Returns the end of what was written.
char* WriteField(std::string_view utf8, char* out);

} // namespace Csv
