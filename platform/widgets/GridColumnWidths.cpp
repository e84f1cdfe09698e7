#include "platform/widgets/GridColumnWidths.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ErrorGuard.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <cstdint>

namespace {

bool IsAmount(const TField* field)
{
    return field && field->DataType() == TFieldType::FMTBcd;
}

} // namespace

TGridColumnWidths::TGridColumnWidths(TDBGrid* grid) : QObject(grid), FGrid(grid)
{
    // after the grid's own handler, which puts the designed widths back
    connect(grid->GridModel(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { FResetting = true; });
    connect(grid->GridModel(), &QAbstractItemModel::modelReset, this, Guarded([this] {
        FResetting = false;
        OnModelReset();
        Apply();
    }));
    connect(grid->horizontalHeader(), &QHeaderView::sectionResized, this, Guarded(this, &TGridColumnWidths::OnSectionResized));
    grid->horizontalHeader()->viewport()->installEventFilter(this);
    OnModelReset();
    Apply();
}

void TGridColumnWidths::SetHandWidths(const QMap<QString, int>& widths)
{
    FHand = widths;
    Apply();
}

void TGridColumnWidths::Restore()
{
    FHand.clear();
    Apply();
    emit HandWidthsChanged();
}

int TGridColumnWidths::TextRoom(const TDBGrid* grid, int width)
{
    // the item's text margins on either side, and the grid line
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    return width - 2 * margin - (grid->showGrid() ? 1 : 0);
}

int TGridColumnWidths::TextWidth(const QString& text) const
{
    // a corrected value is shown in bold: the wider of the two
    QFont bold = FGrid->font();
    bold.setBold(true);
    return std::max(QFontMetrics(FGrid->font()).horizontalAdvance(text), QFontMetrics(bold).horizontalAdvance(text));
}

int TGridColumnWidths::FittedWidth(int column) const
{
    const TField* field = FGrid->GridModel()->FieldOfColumn(column);
    TClientDataSet* ds = FGrid->GridModel()->DataSet();
    if (!IsAmount(field) || !ds || !ds->Active())
        return 0;
    // the text of an amount grows with its digits and its sign: the largest and the most
    // negative value are the widest
    const TExtremes extremes = Extremes(*ds, field->Index());
    if (!extremes.Any)
        return 0;
    TMeasured& measured = FMeasured[field->Index()];
    if (!measured.Of.Any || measured.Of.High != extremes.High || measured.Of.Low != extremes.Low) {
        measured.Needed = 0;
        for (const std::int64_t units : {extremes.High, extremes.Low})
            measured.Needed = std::max(measured.Needed, TextWidth(FormatFieldValue(QVariant::fromValue(TBcd(units, field->Size())))));
        measured.Of = extremes;
    }
    const int needed = measured.Needed;
    if (needed == 0)
        return 0;
    // two pixels to spare, so that no style's rounding cuts the last digit
    return needed + 2 + (FGrid->columnWidth(column) - TextRoom(FGrid, FGrid->columnWidth(column)));
}

TGridColumnWidths::TExtremes TGridColumnWidths::Extremes(const TClientDataSet& dataSet, int field) const
{
    // every stored row is read, whatever the order and the filter, so that a sort or a filter
    // leaves the widths as they are
    const TRecordStore& store = dataSet.Store();
    if (&dataSet != FWatched || store.RowCount() != FExtremesRows) {
        FExtremes.clear();
        FExtremesRows = store.RowCount();
    }
    if (const auto known = FExtremes.constFind(field); known != FExtremes.cend())
        return known.value();
    TExtremes e;
    for (std::uint32_t row = 0; row < store.RowCount(); ++row) {
        if (store.IsNull(row, field))
            continue;
        const std::int64_t units = store.Int64(row, field);
        e.Include(units);
    }
    if (&dataSet == FWatched)
        FExtremes.insert(field, e);
    return e;
}

void TGridColumnWidths::OnModelReset()
{
    TClientDataSet* ds = FGrid->GridModel()->DataSet();
    if (ds && ds == FWatched && ds->ResetKeepsRows())
        return;
    FExtremes.clear();
    FMeasured.clear();
    if (ds != FWatched) {
        if (FWatched)
            disconnect(FWatched, nullptr, this, nullptr);
        FWatched = ds;
        // a value written anywhere, shown or not, may be the new widest
        if (ds)
            connect(ds, &TClientDataSet::StoredRowChanged, this, Guarded(this, &TGridColumnWidths::OnStoredRowChanged));
    }
}

void TGridColumnWidths::SetWidth(int column, int width)
{
    FApplying = true;
    FGrid->setColumnWidth(column, width);
    FApplying = false;
}

void TGridColumnWidths::Apply()
{
    FCovered.clear();
    const QList<TDBGridColumn>& columns = FGrid->GridModel()->Columns();
    for (int c = 0; c < columns.size(); ++c) {
        const auto hand = FHand.constFind(columns[c].FieldName);
        const int chosen = hand != FHand.cend() ? hand.value() : columns[c].Width;
        const int fitted = FittedWidth(c);
        if (chosen < 0 && fitted == 0)
            continue;
        SetWidth(c, std::max(chosen, fitted));
        // every stored value fits now
        if (fitted > 0) {
            const int field = FGrid->GridModel()->FieldOfColumn(c)->Index();
            FCovered.insert(field, Extremes(*FGrid->GridModel()->DataSet(), field));
        }
    }
}

void TGridColumnWidths::OnSectionResized(int column, int /*oldWidth*/, int newWidth)
{
    if (FApplying || FResetting)
        return;
    const QList<TDBGridColumn>& columns = FGrid->GridModel()->Columns();
    if (column < 0 || column >= columns.size())
        return;
    // money is never cut, not even by hand
    const int fitted = FittedWidth(column);
    FHand[columns[column].FieldName] = std::max(newWidth, fitted);
    if (newWidth < fitted)
        QMetaObject::invokeMethod(this, [this, column, fitted] { SetWidth(column, fitted); }, Qt::QueuedConnection);
    emit HandWidthsChanged();
}

void TGridColumnWidths::OnStoredRowChanged(std::uint32_t row)
{
    TClientDataSet* ds = FGrid->GridModel()->DataSet();
    if (!ds || !ds->Active())
        return;
    const TRecordStore& store = ds->Store();
    const int columns = FGrid->GridModel()->columnCount();
    for (int c = 0; c < columns; ++c) {
        const TField* field = FGrid->GridModel()->FieldOfColumn(c);
        if (!IsAmount(field) || store.IsNull(row, field->Index()))
            continue;
        // a value between two that fit has no more digits than the wider of them: only a new
        // extreme is measured, so that a paste of thousands of amounts measures a handful
        const std::int64_t units = store.Int64(row, field->Index());
        if (const auto known = FExtremes.find(field->Index()); known != FExtremes.end())
            known->Include(units);
        TExtremes& covered = FCovered[field->Index()];
        if (covered.Contains(units))
            continue;
        const int width = FGrid->columnWidth(c);
        const int needed = TextWidth(FormatFieldValue(QVariant::fromValue(TBcd(units, field->Size())))) + 2;
        if (needed > TextRoom(FGrid, width))
            SetWidth(c, width + needed - TextRoom(FGrid, width));
        covered.Include(units);
    }
}

bool TGridColumnWidths::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || watched != FGrid->horizontalHeader()->viewport())
        return QObject::eventFilter(watched, event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = TitleToolTip(FGrid->horizontalHeader()->logicalIndexAt(help->pos()));
    if (!tip.isEmpty())
        QToolTip::showText(help->globalPos(), tip, FGrid->horizontalHeader());
    else
        QToolTip::hideText();
    return true;
}

QString TGridColumnWidths::TitleToolTip(int column) const
{
    QHeaderView* header = FGrid->horizontalHeader();
    if (column < 0 || column >= header->count())
        return {};
    const QString title = header->model()->headerData(column, Qt::Horizontal).toString();
    // the title's margins on either side, and room for the sort indicator
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int indicator = header->isSortIndicatorShown() && header->sortIndicatorSection() == column
                              ? header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header)
                              : 0;
    return header->fontMetrics().horizontalAdvance(title) + 2 * margin + indicator > header->sectionSize(column) ? title : QString();
}
