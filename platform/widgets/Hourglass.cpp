/*
 * Pushes a wait cursor on Qt's override stack only when its top isn't one already, and pops only a
 * wait cursor on top, so repeated calls need no counting.
 */
#include "platform/widgets/Hourglass.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

namespace Hourglass {

bool Shown()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

void Show(bool repaint)
{
    if (!Shown())
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (repaint)
        QCoreApplication::processEvents();
}

void Hide()
{
    if (Shown())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace Hourglass
