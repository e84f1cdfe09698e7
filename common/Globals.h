#pragma once

#include <QString>
#include <array>

class TSQLConnection;

/// The connection of the running program; filled once at start-up, right after the
/// connection module is created, and never cleared. It owns nothing.
extern TSQLConnection* SharedSQLConnection;

/// The suite's fixed words. The index of a service or sub-service name is the code the
/// database stores for it.
extern const std::array<QString, 9> PaymentTypeNames;
extern const std::array<QString, 11> ServiceNames;
extern const std::array<QString, 3> SubServiceNames;
extern const std::array<QString, 7> WeekDayNames;

/// Shows a short information text in the suite's message box.
void ShowInfoMessage(const QString& Text);
