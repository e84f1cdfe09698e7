#pragma once

#include <QString>

/// Defaults shared by the configuration catalogue and the connection's built-in definition,
/// so that each value is written once.
namespace TervaneDefaults {

inline QString UserName() { return QStringLiteral("client"); }
inline QString Password() { return QStringLiteral("vortem"); }
inline QString DBAUserName() { return QStringLiteral("SYSDBA"); }
inline QString DBAPassword() { return QStringLiteral("pelsonrix"); }

} // namespace TervaneDefaults
