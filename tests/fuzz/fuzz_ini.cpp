// libFuzzer target over the INI reader and writer: any bytes parse without a crash, and
// rewriting a file after setting one key keeps every other key's value and reads back the key.
#include "platform/ini/IniDocument.h"

#include <QHash>
#include <cstdio>
#include <cstdlib>

namespace {

using TValues = QHash<QString, QString>; // "section\nkey" -> value

TValues AllValues(const TIniDocument& document)
{
    TValues values;
    for (const QString& section : document.Sections())
        for (const QString& key : document.Keys(section))
            values.insert(section.toLower() + u'\n' + key.toLower(), document.Value(section, key).value_or(QStringLiteral("<absent>")));
    return values;
}

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "INI invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const TIniDocument document = TIniDocument::Parse(bytes);
    if (document.Truncated())
        return 0; // such a file is never rewritten
    const TValues before = AllValues(document);

    // the same values after a plain rewrite
    const TIniDocument again = TIniDocument::Parse(document.Serialize());
    Require(AllValues(again) == before, "values changed by a rewrite");

    // one key set: it reads back, nothing else moves
    TIniDocument changed = TIniDocument::Parse(bytes);
    const QString value = QStringLiteral("C:\\Tervane\\database\\data.gdb");
    Require(changed.SetValue(QStringLiteral("General"), QStringLiteral("BaseName"), value), "key refused");
    const TIniDocument reread = TIniDocument::Parse(changed.Serialize());
    Require(reread.Value(QStringLiteral("general"), QStringLiteral("basename")) == value, "written key not read back");
    TValues expected = before;
    expected.insert(QStringLiteral("general\nbasename"), value);
    Require(AllValues(reread) == expected, "other keys changed by a write");
    return 0;
}
