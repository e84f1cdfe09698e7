// How a grid cell is drawn. The style's drawing of an item lays its text out three times (to
// place it, to elide it, to draw it): on a grid repainted at each sort, filter or scroll, most
// of the time goes there. A cell whose text holds on one line within its room, as nearly every
// cell of a data grid does, is drawn here with the style's own background, colours, margins and
// focus frame, its text laid out once; a text too wide, or anything else, is left to the style.
#include "platform/widgets/DBGrid.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

void TDBGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect room = opt.rect.adjusted(margin, 0, -margin, 0);
    // a text that cannot be wider than its room, whatever its letters, is not measured; one
    // too wide is wrapped or elided by the style
    const QFontMetrics& metrics = opt.fontMetrics;
    constexpr auto plain = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::Alternate | QStyleOptionViewItem::WrapText;
    const bool oneLine = !(opt.features & ~plain) && !opt.text.contains(u'\n')
                         && (qint64(metrics.maxWidth()) * opt.text.size() <= room.width() || metrics.horizontalAdvance(opt.text) <= room.width());
    if (!oneLine) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
        group = QPalette::Inactive;
    if (!opt.text.isEmpty()) {
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(opt.font);
        painter->drawText(room, int(QStyle::visualAlignment(opt.direction, opt.displayAlignment)) | Qt::TextSingleLine, opt.text);
    }
    if (opt.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(opt);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup frameGroup = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor = opt.palette.color(frameGroup, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}
