#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <cstdint>

class TClientDataSet;
class TDBGrid;

/// The widths of a data grid's columns. Each column starts at its designed width; an amount
/// column widens to its widest value, loaded or typed, so that money is never cut; a width the
/// operator sets by hand sticks across reloads (an amount column never narrower than its
/// values). A title too long for its column shows whole in a tooltip.
class TGridColumnWidths : public QObject {
    Q_OBJECT
public:
    explicit TGridColumnWidths(TDBGrid* grid);

    /// Widths set by hand, by field name.
    const QMap<QString, int>& HandWidths() const { return FHand; }
    void SetHandWidths(const QMap<QString, int>& widths);
    /// Back to the designed widths (amounts still fitted to their values).
    void Restore();
    /// The width an amount column needs for its widest value; 0 for another column.
    int FittedWidth(int column) const;
    /// The whole title of a column too narrow to show it; empty when it shows whole.
    QString TitleToolTip(int column) const;
    /// The room a cell's text has in a column `width` pixels wide.
    static int TextRoom(const TDBGrid* grid, int width);

signals:
    /// The operator resized a column.
    void HandWidthsChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Apply();
    void SetWidth(int column, int width);
    void OnSectionResized(int column, int oldWidth, int newWidth);
    /// A value written wider than its column widens it.
    void OnStoredRowChanged(std::uint32_t row);
    int TextWidth(const QString& text) const;
    /// After a reset of the grid's model: the extremes read before stay true only when the
    /// dataset kept its rows (a sort, a filter).
    void OnModelReset();

    /// The largest and the most negative value of an amount field over every stored row.
    struct TExtremes {
        bool Any = false;
        std::int64_t High = 0;
        std::int64_t Low = 0;

        bool Contains(std::int64_t units) const { return Any && units >= Low && units <= High; }
        void Include(std::int64_t units)
        {
            High = Any ? std::max(High, units) : units;
            Low = Any ? std::min(Low, units) : units;
            Any = true;
        }
    };
    TExtremes Extremes(const TClientDataSet& dataSet, int field) const;

    TDBGrid* FGrid;
    QMap<QString, int> FHand;
    bool FApplying = false;
    /// Between a reset of the grid's model and this object's turn: the widths the grid puts
    /// back meanwhile are not the operator's.
    bool FResetting = false;
    /// Extremes by field index, read once per load of FWatched and widened by every value
    /// written since (so that they may be wider than the values, never narrower): a sort or a
    /// filter, which resets the grid, reads no row for its widths.
    mutable QMap<int, TExtremes> FExtremes;
    mutable std::uint32_t FExtremesRows = 0;
    /// By field index: the values known to fit their column as it is now wide.
    QMap<int, TExtremes> FCovered;
    /// By field index: the text width the extremes of FExtremes need, so that a sort or a
    /// filter, which resets the grid and its widths, shapes no text to set them again.
    struct TMeasured {
        TExtremes Of;
        int Needed = 0;
    };
    mutable QMap<int, TMeasured> FMeasured;
    QPointer<TClientDataSet> FWatched;
};
