#pragma once

#include <QMap>
#include <QRect>
#include <QString>

/// The wallet window's layout as the operator left it: the widths of the columns set by hand
/// (by field name) and the window's place, size and state.
struct TWindowLayout {
    QMap<QString, int> Widths;
    /// The window's place and size when it is not maximised; empty when none was kept.
    QRect Geometry;
    bool Maximized = false;
};

/// Keeps the window's layout on this workstation, in the program's own registry key beside
/// "LockTimeout" (HKEY_CURRENT_USER\software\Tervane\MajPorteMonnaie): values "ColumnWidths"
/// (« NOM=120;PAYE=80 »), "WindowGeometry" (« x,y,width,height ») and "WindowMaximized". A
/// layout is a convenience: a value that cannot be read counts as none, and one that cannot be
/// written is only logged.
namespace GridLayoutMemory {

TWindowLayout Read();
void Write(const TWindowLayout& layout);

/// « NOM=120;PAYE=80 » and back; entries that are not a name and a width are left out.
QString WidthsText(const QMap<QString, int>& widths);
QMap<QString, int> ParseWidths(const QString& text);

} // namespace GridLayoutMemory
