/*
 * Keeps the window layout in a current-user registry key, storing column widths as name=width
 * pairs joined by semicolons and the geometry as four comma-separated integers. Read starts from a
 * default layout and fills in only the values that exist. Write creates the key if needed and
 * always writes the widths and the maximised flag. Both log any exception instead of passing it
 * on.
 */
#include "editor/GridLayoutMemory.h"

#include "platform/errors/Exception.h"
#include "platform/registry/Registry.h"

#include <QStringList>

namespace {

const QString Key = QStringLiteral("\\software\\Tervane\\MajPorteMonnaie");
const QString WidthsValue = QStringLiteral("ColumnWidths");
const QString GeometryValue = QStringLiteral("WindowGeometry");
const QString MaximizedValue = QStringLiteral("WindowMaximized");

// a width or a window no screen could show is a damaged value
constexpr int MaxWidth = 5000;

// Returns an empty QRect when there are not exactly four parts, when a part is not an integer, or
// when the width or height is outside 1..100000; x and y are not checked, so negative positions
// are kept. For example "10, 20, 800, 600" gives QRect(10,20,800,600), while "10,20,0,600" gives
// an empty rectangle.
QRect ParseGeometry(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4)
        return {};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return {};
    }
    if (v[2] <= 0 || v[3] <= 0 || v[2] > 100000 || v[3] > 100000)
        return {};
    return QRect(v[0], v[1], v[2], v[3]);
}

} // namespace

namespace GridLayoutMemory {

// QMap iterates in key order, so the text is sorted by name: {PAYE:80, NOM:120} gives
// "NOM=120;PAYE=80", and an empty map gives "".
QString WidthsText(const QMap<QString, int>& widths)
{
    QStringList parts;
    for (auto it = widths.cbegin(); it != widths.cend(); ++it)
        parts.append(QStringLiteral("%1=%2").arg(it.key()).arg(it.value()));
    return parts.join(u';');
}

QMap<QString, int> ParseWidths(const QString& text)
{
    QMap<QString, int> widths;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        // -1 means there is no '=', and 0 means the name is empty; both entries are skipped.
        if (equals <= 0)
            continue;
        bool ok = false;
        const int width = part.mid(equals + 1).trimmed().toInt(&ok);
        // Widths outside 1..MaxWidth are dropped. A repeated name keeps its last width, since
        // insert replaces the earlier one.
        if (ok && width > 0 && width <= MaxWidth)
            widths.insert(part.left(equals).trimmed(), width);
    }
    return widths;
}

TWindowLayout Read()
{
    TWindowLayout layout;
    try {
        TRegistry registry(TRegistryAccess::Read);
        registry.SetRootKey(TRegistryRoot::CurrentUser);
        // A missing key leaves the default layout: no widths, an empty geometry and not maximised.
        if (!registry.OpenKey(Key, false))
            return layout;
        if (registry.ValueExists(WidthsValue))
            layout.Widths = ParseWidths(registry.ReadString(WidthsValue));
        if (registry.ValueExists(GeometryValue))
            layout.Geometry = ParseGeometry(registry.ReadString(GeometryValue));
        if (registry.ValueExists(MaximizedValue))
            layout.Maximized = registry.ReadBool(MaximizedValue);
    } catch (const std::exception& error) {
        // Values read before the failure stay in the returned layout.
        qCWarning(lcTervane) << "disposition de la fenêtre illisible :" << error.what();
    }
    return layout;
}

void Write(const TWindowLayout& layout)
{
    try {
        TRegistry registry(TRegistryAccess::All);
        registry.SetRootKey(TRegistryRoot::CurrentUser);
        // The true argument creates the key when it does not exist yet.
        if (!registry.OpenKey(Key, true)) {
            qCWarning(lcTervane) << "disposition de la fenêtre non enregistrée :" << registry.LastError();
            return;
        }
        registry.WriteString(WidthsValue, WidthsText(layout.Widths));
        // An invalid geometry writes nothing, so a geometry stored earlier is left as it was.
        if (layout.Geometry.isValid())
            registry.WriteString(GeometryValue, QStringLiteral("%1,%2,%3,%4")
                                                    .arg(layout.Geometry.x())
                                                    .arg(layout.Geometry.y())
                                                    .arg(layout.Geometry.width())
                                                    .arg(layout.Geometry.height()));
        registry.WriteBool(MaximizedValue, layout.Maximized);
    } catch (const std::exception& error) {
        qCWarning(lcTervane) << "disposition de la fenêtre non enregistrée :" << error.what();
    }
}

} // namespace GridLayoutMemory
