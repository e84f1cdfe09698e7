/*
 * Writes one CSV field, raw when it holds no separator, quote or line break, otherwise quoted with
 * inner quotes doubled.
 */
#include "platform/text/Csv.h"

#include <cstring>

namespace Csv {

char* WriteField(std::string_view utf8, char* out)
{
    if (!NeedsQuotes(utf8)) {
        if (!utf8.empty())
            std::memcpy(out, utf8.data(), utf8.size());
        return out + utf8.size();
    }
    *out++ = '"';
    for (const char c : utf8) {
        if (c == '"')
            *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

void AppendField(QByteArray& line, std::string_view utf8)
{
    if (!NeedsQuotes(utf8)) {
        line.append(utf8.data(), qsizetype(utf8.size()));
        return;
    }
    line.append('"');
    for (const char c : utf8) {
        if (c == '"')
            line.append('"');
        line.append(c);
    }
    line.append('"');
}

} // namespace Csv
