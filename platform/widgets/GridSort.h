#pragma once

#include <QObject>
#include <QString>

class TDBGrid;

/// Sorts a grid's records on a click on a column title: ascending, then descending, then
/// back to the statement's order, with the title's indicator. The records are ordered by the
/// dataset itself (a live index of its own), never by a statement: text in the suite's
/// collation without regard to case, amounts and numbers by value, nulls first; records of
/// equal keys keep the statement's order. A new load starts in the statement's order.
class TGridSort : public QObject {
    Q_OBJECT
public:
    enum class TDirection { None, Ascending, Descending };

    explicit TGridSort(TDBGrid* grid);

    /// What a click on the title of `column` does.
    void TitleClicked(int column);
    /// Sorts on `column` (ignored for None), or back to the statement's order.
    void SortBy(int column, TDirection direction);
    int Column() const { return FColumn; }
    TDirection Direction() const { return FDirection; }

private:
    void ShowIndicator();
    /// A load or a close dropped the dataset's indexes: the order is the statement's again.
    void OnDataSetReset();

    TDBGrid* FGrid;
    int FColumn = -1;
    TDirection FDirection = TDirection::None;
};
