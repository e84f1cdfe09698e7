/*
 * Records once the child's distances to its parent's four edges and its size, then at each resize
 * of the parent sets the child's geometry from them: a right or bottom edge alone moves the child,
 * both opposite edges stretch it. The anchor is a QObject child of the widget, so it is deleted
 * with it.
 */
#include "platform/widgets/Anchors.h"

#include <QEvent>
#include <QWidget>

namespace {

class TAnchor : public QObject {
public:
    TAnchor(QWidget* widget, Qt::Edges edges) : QObject(widget), FWidget(widget), FEdges(edges)
    {
        const QRect g = widget->geometry();
        // The widget must already have a parent.
        const QSize p = widget->parentWidget()->size();
        FLeft = g.left();
        FTop = g.top();
        // right() is left + width - 1: at parent width 400, left 10, width 100, the distance is
        // 400 - 109 - 1 = 290.
        FRight = p.width() - g.right() - 1;
        FBottom = p.height() - g.bottom() - 1;
        FSize = g.size();
        widget->parentWidget()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == FWidget->parentWidget())
            Apply();
        // False, so the parent still gets its own resize.
        return false;
    }

private:
    void Apply()
    {
        const QSize p = FWidget->parentWidget()->size();
        int x = FLeft, w = FSize.width(), y = FTop, h = FSize.height();
        if (FEdges.testFlag(Qt::RightEdge)) {
            // Stretching is clamped at 0 once the parent is narrower than both distances together.
            if (FEdges.testFlag(Qt::LeftEdge))
                w = qMax(0, p.width() - FRight - FLeft);
            else
                x = p.width() - FRight - w;
        }
        if (FEdges.testFlag(Qt::BottomEdge)) {
            if (FEdges.testFlag(Qt::TopEdge))
                h = qMax(0, p.height() - FBottom - FTop);
            else
                y = p.height() - FBottom - h;
        }
        FWidget->setGeometry(x, y, w, h);
    }

    QWidget* FWidget;
    Qt::Edges FEdges;
    int FLeft, FTop, FRight, FBottom;
    QSize FSize;
};

} // namespace

namespace Anchors {

void Set(QWidget* widget, Qt::Edges edges)
{
    new TAnchor(widget, edges);
}

} // namespace Anchors
