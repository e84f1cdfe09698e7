#pragma once

#include <QHeaderView>
#include <QPalette>

/// The grid's row indicator: a vertical header that tints the rows the model marks with
/// `TDBGridModel::PendingRole`.
///
/// The tint is not given as the model's header background: the header would then set it on
/// a copy of its palette for every section it paints, and the style, which caches each
/// section's picture under its palette's identity, would keep one more picture at every
/// paint (a cache that grows through a day of corrections until it evicts everything else).
/// One tinted palette, made once and reused, keeps a single picture per size and state.
class TRowIndicatorHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TRowIndicatorHeader(QWidget* parent = nullptr);

    /// The grid fixes the indicator's width and its rows have one height: nothing is measured
    /// (the base class would measure two hundred sections' contents after every reset, a sort,
    /// a filter or a load of a million rows).
    QSize sizeHint() const override;

protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;

private:
    const QPalette& PendingPalette(const QPalette& base) const;

    mutable QPalette FPending;
    mutable qint64 FPendingBase = 0;
    mutable bool FPendingMade = false;
};
