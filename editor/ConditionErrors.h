#pragma once

#include <QString>
#include <QStringList>

class EFirebirdError;

/// The free condition ("Selection complémentaire") told in the operator's terms: the engine's
/// refusal of a statement becomes a French sentence about what was typed, with the position
/// inside the condition (not inside a statement the operator never saw); and the column names
/// a condition may use, for the box's completion.
namespace ConditionErrors {

/// The names a free condition may use: the statement's columns (with the aliases the
/// statement gives its tables) and the wallet table's.
QStringList ColumnNames();
/// The box's tooltip, with an example.
QString ConditionHelp();

/// When `error`, raised by `statement` which ends with `freeCondition` and then `tail`, is the
/// engine refusing the condition's text: raises EDatabaseError with the operator's sentence
/// and the engine's text as detail. Otherwise returns, for the caller to raise `error`.
void Check(const EFirebirdError& error, const QString& statement, const QString& freeCondition, const QString& tail);

/// The sentence, or empty when the engine's text is not about the statement's text.
/// `position` is 1-based inside the condition, 0 when unknown, past its end when the engine
/// met what follows it.
QString Explain(const QString& engineText, const QString& freeCondition, int position);
/// The 1-based position inside `freeCondition` of what "line L, column C" of the engine's
/// text points at in `statement`, where the condition starts at `conditionStart`: 0 when the
/// text names no position or one before the condition, its length + 1 for one past its end.
int PositionInCondition(const QString& engineText, const QString& statement, int conditionStart, int conditionLength);

} // namespace ConditionErrors
