/*
 * Turns database engine errors caused by the condition a user typed into French explanations
 * pointing at the typed text. Check is the entry point: it confirms the condition sits just before
 * the statement's fixed tail, maps the engine's line and column into a 1-based position within the
 * condition with PositionInCondition, and has Explain pick a message from markers in the engine
 * text. When Explain recognizes nothing, Check returns without throwing. ColumnNames and
 * ConditionHelp supply the fixed column list and the hint text.
 */
#include "editor/ConditionErrors.h"

#include "platform/sql/DatabaseError.h"

#include <QRegularExpression>
#include <algorithm>

namespace ConditionErrors {

QStringList ColumnNames()
{
    // the statement's columns as its aliases name them, then the wallet table's own
    return {QStringLiteral("pm.id"),        QStringLiteral("i.nom"),           QStringLiteral("i.prenom"),
            QStringLiteral("i.badge"),      QStringLiteral("solde_anterieur"), QStringLiteral("paye"),
            QStringLiteral("consomme"),     QStringLiteral("pm.trimestre"),    QStringLiteral("pm.annee"),
            QStringLiteral("pm.service"),   QStringLiteral("pm.sous_service"), QStringLiteral("pm.individu"),
            QStringLiteral("pm.solde_anterieur"), QStringLiteral("pm.paye"),   QStringLiteral("pm.consomme")};
}

QString ConditionHelp()
{
    return QStringLiteral("Condition ajoutée à la sélection, dans la langue de la base de données ; par exemple :\n"
                          "paye > 0 and pm.annee = 2024\n"
                          "Les noms de colonnes se complètent en tapant leur début. Entrée ou F5 : Sélectionner.");
}

int PositionInCondition(const QString& engineText, const QString& statement, int conditionStart, int conditionLength)
{
    static const QRegularExpression at(QStringLiteral("line (\\d+), column (\\d+)"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = at.match(engineText);
    if (!m.hasMatch())
        return 0;
    const int line = m.captured(1).toInt(), column = m.captured(2).toInt();
    // the offset of the line in the statement, then the column in it (both from 1)
    int offset = 0;
    for (int l = 1; l < line; ++l) {
        const qsizetype next = statement.indexOf(u'\n', offset);
        if (next < 0)
            return 0;
        offset = int(next) + 1;
    }
    // past its end: the engine met the statement's fixed tail, the condition was unfinished
    const int inCondition = offset + column - 1 - conditionStart;
    return inCondition < 0 ? 0 : std::min(inCondition, conditionLength) + 1;
}

QString Explain(const QString& engineText, const QString& freeCondition, int position)
{
    const QStringList lines = engineText.split(u'\n', Qt::SkipEmptyParts);
    // Returns the trimmed line that follows a line ending with the marker, without its leading
    // '-'; empty when no such pair exists.
    const auto after = [&lines](const QString& marker) -> QString {
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].trimmed().endsWith(marker, Qt::CaseInsensitive))
                return lines[i + 1].trimmed().remove(QRegularExpression(QStringLiteral("^-")));
        return {};
    };
    QString what;
    // Checked before Token unknown: an error located in the fixed tail means the condition stopped
    // short, whatever the engine called it.
    const bool pastTheEnd = position > freeCondition.size();
    if (const QString column = after(QStringLiteral("Column unknown")); !column.isEmpty())
        what = QStringLiteral("la colonne « %1 » n'existe pas.").arg(column);
    else if (pastTheEnd || engineText.contains(QStringLiteral("Unexpected end of command"), Qt::CaseInsensitive))
        what = QStringLiteral("elle s'arrête avant d'être complète.");
    else if (engineText.contains(QStringLiteral("Token unknown"), Qt::CaseInsensitive)) {
        // "Token unknown - line 1, column 520", then the token on a line of its own
        static const QRegularExpression tokenLine(QStringLiteral("Token unknown[^\\n]*\\n-?([^\\n]*)"), QRegularExpression::CaseInsensitiveOption);
        what = QStringLiteral("« %1 » est inattendu à cet endroit.").arg(tokenLine.match(engineText).captured(1).trimmed());
    } else if (engineText.contains(QStringLiteral("Dynamic SQL Error"), Qt::CaseInsensitive)
             || engineText.contains(QStringLiteral("conversion error"), Qt::CaseInsensitive))
        what = QStringLiteral("la base de données ne la comprend pas.");
    else
        return {};
    QString text = QStringLiteral("La sélection complémentaire est incorrecte : ") + what;
    // A known position adds an excerpt of up to 40 characters starting there, with an ellipsis
    // when more follows.
    if (position > 0 && !pastTheEnd)
        text += QStringLiteral("\nÀ la position %1 de ce que vous avez tapé : « %2 »")
                    .arg(position)
                    .arg(freeCondition.mid(position - 1, 40) + (freeCondition.size() - (position - 1) > 40 ? QStringLiteral("…") : QString()));
    return text;
}

void Check(const EFirebirdError& error, const QString& statement, const QString& freeCondition, const QString& tail)
{
    // Nothing is explained without a typed condition or when the session itself failed.
    if (freeCondition.isEmpty() || error.IsSessionFailure())
        return;
    // The condition must be the text right before `tail`, at the end of the statement; otherwise
    // positions could not be mapped into it and the function returns.
    const int start = int(statement.size() - tail.size() - freeCondition.size());
    if (start < 0 || statement.mid(start, freeCondition.size()) != freeCondition)
        return;
    const QString text = Explain(error.Message(), freeCondition, PositionInCondition(error.Message(), statement, start, int(freeCondition.size())));
    if (!text.isEmpty())
        throw EDatabaseError(text, error.Message());
}

} // namespace ConditionErrors
