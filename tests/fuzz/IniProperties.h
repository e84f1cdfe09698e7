#pragma once

// What the INI reader and writer must keep for any bytes: checked by the libFuzzer target on
// generated inputs and by tst_ini on the corpus, under the regular compiler.
#include "platform/ini/IniDocument.h"

#include <QHash>

namespace IniProperties {

using TValues = QHash<QString, QString>; // "section\nkey" -> value

inline TValues AllValues(const TIniDocument& document)
{
    TValues values;
    for (const QString& section : document.Sections())
        for (const QString& key : document.Keys(section))
            values.insert(section.toLower() + u'\n' + key.toLower(), document.Value(section, key).value_or(QStringLiteral("<absent>")));
    return values;
}

/// The first property that `bytes` break, empty when none: a rewrite keeps every value; a key
/// set reads back and moves nothing else. A truncated text is never rewritten: nothing to check.
inline const char* Broken(const QByteArray& bytes)
{
    const TIniDocument document = TIniDocument::Parse(bytes);
    if (document.Truncated())
        return nullptr;
    const TValues before = AllValues(document);

    if (AllValues(TIniDocument::Parse(document.Serialize())) != before)
        return "values changed by a rewrite";

    TIniDocument changed = TIniDocument::Parse(bytes);
    const QString value = QStringLiteral("C:\\Tervane\\database\\data.gdb");
    if (!changed.SetValue(QStringLiteral("General"), QStringLiteral("BaseName"), value))
        return "key refused";
    const TIniDocument reread = TIniDocument::Parse(changed.Serialize());
    if (reread.Value(QStringLiteral("general"), QStringLiteral("basename")) != value)
        return "written key not read back";
    TValues expected = before;
    expected.insert(QStringLiteral("general\nbasename"), value);
    if (AllValues(reread) != expected)
        return "other keys changed by a write";
    return nullptr;
}

} // namespace IniProperties
