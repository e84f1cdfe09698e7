#pragma once
// The tests' own folding of texts, written apart from the program's to check it.
#include <QString>

/// What a French reader compares first: letters without accents or case.
inline QString Folded(const QString& text)
{
    QString folded;
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c.toUpper());
    return folded;
}
