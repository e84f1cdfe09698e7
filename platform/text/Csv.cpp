#include "platform/text/Csv.h"

namespace Csv {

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
