#include "platform/widgets/RowIndicatorHeader.h"

#include "platform/widgets/DBGridModel.h"

#include <QStyleOptionHeader>

TRowIndicatorHeader::TRowIndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
{
    // as the table's own: a click on an indicator selects its row
    setSectionsClickable(true);
    setHighlightSections(true);
}

QSize TRowIndicatorHeader::sizeHint() const
{
    return QSize(minimumWidth(), defaultSectionSize());
}

void TRowIndicatorHeader::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (model() && model()->headerData(logicalIndex, Qt::Vertical, TDBGridModel::PendingRole).toBool())
        option->palette = PendingPalette(option->palette);
}

const QPalette& TRowIndicatorHeader::PendingPalette(const QPalette& base) const
{
    // made again only when the header's own palette changes (a theme, a style sheet)
    if (!FPendingMade || FPendingBase != base.cacheKey()) {
        FPendingMade = true;
        FPendingBase = base.cacheKey();
        FPending = base;
        FPending.setBrush(QPalette::Button, TDBGridModel::PendingColor());
        FPending.setBrush(QPalette::Window, TDBGridModel::PendingColor());
    }
    return FPending;
}
