/*
 * Cycles a grid column's order through ascending, descending and none on each title click, by
 * adding or reusing a named index on the dataset and selecting it. FColumn and FDirection hold the
 * current order: SortBy sets them on request, and OnDataSetReset clears them when the dataset's
 * selected index is no longer one of these. Each path ends in ShowIndicator, so the header's arrow
 * follows the kept state.
 */
#include "platform/widgets/GridSort.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ErrorGuard.h"

#include <QHeaderView>

namespace {

// Each field and direction get their own name, so ascending and descending on one field are two
// indexes, each added once and reused; the leading \x01 is what OnDataSetReset tests.
QString IndexName(const QString& field, TGridSort::TDirection direction)
{
    // a name no index definition of the program uses
    return QStringLiteral("\x01tri %1 %2").arg(field, direction == TGridSort::TDirection::Descending ? QStringLiteral("-") : QStringLiteral("+"));
}

} // namespace

TGridSort::TGridSort(TDBGrid* grid) : QObject(grid), FGrid(grid)
{
    grid->horizontalHeader()->setSortIndicatorShown(true);
    // Section -1 shows no arrow until a first sort.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(grid, &TDBGrid::TitleClick, this, Guarded([this](int column, const QString&) { TitleClicked(column); }));
    connect(grid->GridModel(), &QAbstractItemModel::modelReset, this, Guarded(this, &TGridSort::OnDataSetReset));
}

void TGridSort::TitleClicked(int column)
{
    TDirection next = TDirection::Ascending;
    // A click on another column always starts at Ascending; the same column goes Ascending,
    // Descending, None, then Ascending again.
    if (column == FColumn)
        next = FDirection == TDirection::Ascending ? TDirection::Descending
             : FDirection == TDirection::Descending ? TDirection::None
                                                    : TDirection::Ascending;
    SortBy(column, next);
}

void TGridSort::SortBy(int column, TDirection direction)
{
    TClientDataSet* ds = FGrid->GridModel()->DataSet();
    TField* field = FGrid->GridModel()->FieldOfColumn(column);
    // A refused request still calls ShowIndicator so the header shows the kept order; a Blob
    // column can only be set back to None.
    if (!ds || !ds->Active() || !field || (direction != TDirection::None && field->DataType() == TFieldType::Blob)) {
        ShowIndicator();
        return;
    }
    // a cell being typed is committed first; a refused one keeps the order as it is
    if (!FGrid->PostEditor()) {
        ShowIndicator();
        return;
    }
    if (direction == TDirection::None) {
        // An empty index name gives back the dataset's order without an index.
        ds->SetIndexName(QString());
        FColumn = -1;
        FDirection = TDirection::None;
    } else {
        const QString name = IndexName(field->FieldName(), direction);
        bool live = false;
        // Looking the name up among live indexes keeps a second click from adding the same index
        // twice.
        for (const TIndexDef& index : ds->LiveIndexes())
            live = live || index.Name == name;
        if (!live)
            ds->AddIndex(name, field->FieldName(),
                         direction == TDirection::Descending ? TIndexOptions(TIndexOption::ixDescending) : TIndexOptions(),
                         QString(), field->FieldName());
        ds->SetIndexName(name);
        FColumn = column;
        FDirection = direction;
    }
    ShowIndicator();
}

void TGridSort::ShowIndicator()
{
    QHeaderView* header = FGrid->horizontalHeader();
    if (FDirection == TDirection::None)
        header->setSortIndicator(-1, Qt::AscendingOrder);
    else
        header->setSortIndicator(FColumn, FDirection == TDirection::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TGridSort::OnDataSetReset()
{
    TClientDataSet* ds = FGrid->GridModel()->DataSet();
    bool sorted = false;
    // The order is kept only when the dataset's selected index is still live and carries the \x01
    // prefix; a load that dropped it sets None.
    if (ds && ds->Active() && FDirection != TDirection::None)
        for (const TIndexDef& index : ds->LiveIndexes())
            sorted = sorted || (index.Name == ds->IndexName() && index.Name.startsWith(u'\x01'));
    if (!sorted) {
        FColumn = -1;
        FDirection = TDirection::None;
    }
    ShowIndicator();
}
