#pragma once

#include <Qt>

class QWidget;

/// Keeps a child widget at its distances from the edges of its parent named in `edges`, as
/// the stored layouts' anchors do: a control anchored right moves with the right edge, one
/// anchored left and right stretches. Call it once the parent has its designed size.
namespace Anchors {
void Set(QWidget* widget, Qt::Edges edges);
}
