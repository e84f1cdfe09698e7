#pragma once

#include <QString>
#include <QStringList>
#include <span>

/// The statements that load wallets again by their keys, for the corrections recovered after a
/// crash: the window's base statement and fixed order, conditioned on the keys, in as few
/// statements as the engine takes. Keys are integers written by the program itself; no text
/// from outside enters these statements.
namespace RecoveryStatements {

/// Firebird 3 takes at most 1,500 values in one IN list.
inline constexpr int MaxListValues = 1500;
/// The length a statement is kept to: the 64 KB of the client's legacy interface. The 3.0 engine
/// takes longer ones through the interface the program uses, but a longer statement saves
/// nothing worth leaving the limit every client and server of the family accepts.
inline constexpr int MaxStatementBytes = 65535;

/// `base` + " where (" + `key` + " in (...) or " + `key` + " in (...))" + `order`, each
/// statement within the limits above; the keys in increasing order, each once. Empty for no
/// key. Throws std::invalid_argument when `base` and `order` leave no room for a key.
QStringList ByKeys(const QString& base, const QString& key, const QString& order, std::span<const qint32> keys);

/// ByKeys on the wallet window's base statement and fixed order, keyed on the wallet's ID.
QStringList ForWindow(std::span<const qint32> keys);

} // namespace RecoveryStatements
