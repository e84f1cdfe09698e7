#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class TFMAJData;
class TFindBar;
class TGridColumnWidths;
class TGridSort;
class TClientDataSet;

/// How the wallet window shows and reaches its wallets, beside what it does with them: column
/// widths that keep money whole and remember the operator's, the window's layout kept across
/// starts, the sort on a title click, the find bar and the window's keys (F5 Sélectionner,
/// Ctrl+S Valider, Enter in the free condition, Ctrl+F / F3 / Maj+F3 find).
class TWalletGridView : public QObject {
    Q_OBJECT
public:
    /// Its entries go at the end of the grid's menu `menu`.
    TWalletGridView(TFMAJData* window, QMenu* menu);

    TGridColumnWidths* Widths() const { return FWidths; }
    TGridSort* Sort() const { return FSort; }
    TFindBar* FindBar() const { return FFindBar; }
    QAction* ActionRestoreLayout() const { return FRestoreLayout; }

    QAction* ActionFilterValue() const { return FFilterValue; }
    QAction* ActionFilterPending() const { return FFilterPending; }
    QAction* ActionRemoveFilter() const { return FRemoveFilter; }
    /// The loaded wallets whose cell equals the current cell's value.
    void FilterOnValue();
    /// Only the wallets with a correction still to be written.
    void FilterPending();
    void RemoveFilter();
    /// What the filter keeps, « Payé = 12,50 »; empty without a filter.
    QString FilterDescription() const { return FFilter; }

    // the window's status line and totals with what a filter changes (`view` may be null
    // while the window is being built)
    /// The wallets loaded, whatever the filter shows.
    static int LoadedCount(const TWalletGridView* view, const TClientDataSet& dataSet);
    /// The status line, preceded by the filter in force and how many wallets it shows.
    static QString WithFilter(const TWalletGridView* view, const QString& status);
    /// « Totaux », or what they cover when a filter hides wallets.
    static QString TotalsTitle(const TWalletGridView* view);

    /// The designed column widths and window size again, kept as the layout from now on.
    void RestoreLayout();
    /// Keeps the layout as it is now (done when the window is hidden).
    void SaveLayout() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplySavedLayout();
    void UpdateFilterActions();
    void SetFilter(const QString& description, const std::function<void()>& apply);

    TFMAJData* FWindow;
    TGridColumnWidths* FWidths;
    TGridSort* FSort;
    TFindBar* FFindBar;
    QAction* FRestoreLayout;
    QAction* FFilterValue;
    QAction* FFilterPending;
    QAction* FRemoveFilter;
    QString FFilter;
    QSize FDesignedSize;
};
