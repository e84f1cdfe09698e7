/*
 * Wires the wallet window's grid to its helpers (column widths, title sort, find bar), its
 * window-wide keys, the extra entries of the grid's menu and the layout kept across starts. The
 * constructor builds all of this and applies the saved layout last; the event filter saves the
 * layout when the window is hidden. Each filter action goes through SetFilter, which applies a row
 * filter to CDS, keeps its description in FFilter and refreshes the status line and totals.
 * FFilter is cleared when a reset leaves CDS without a row filter. The static helpers take a view
 * that may be null, so the window can build its status text before the view exists.
 */
#include "editor/WalletGridView.h"

#include "editor/ConditionCompleter.h"
#include "editor/ConditionErrors.h"
#include "editor/FoemMAJData.h"
#include "editor/GridLayoutMemory.h"
#include "editor/WalletCorrections.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/RowFilters.h"
#include "platform/widgets/Anchors.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/ErrorGuard.h"
#include "platform/widgets/FindBar.h"
#include "platform/widgets/GridColumnWidths.h"
#include "platform/widgets/GridSort.h"

#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QShortcut>

namespace {

// a few rows of the grid and the status area under the panel
constexpr int MinimumGridAndStatus = 160;

} // namespace

TWalletGridView::TWalletGridView(TFMAJData* window, QMenu* menu)
    : QObject(window), FWindow(window), FWidths(new TGridColumnWidths(window->DBGrid1)), FSort(new TGridSort(window->DBGrid1)),
      FFindBar(new TFindBar(window->DBGrid1, {QStringLiteral("NOM"), QStringLiteral("PRENOM"), QStringLiteral("BADGE")})),
      FRestoreLayout(new QAction(QStringLiteral("Rétablir la disposition"), this)),
      FFilterValue(new QAction(QStringLiteral("Filtrer sur cette valeur"), this)),
      FFilterPending(new QAction(QStringLiteral("Filtrer les porte-monnaie corrigés"), this)),
      FRemoveFilter(new QAction(QStringLiteral("Enlever le filtre"), this)), FDesignedSize(window->size())
{
    // Each shortcut belongs to the window with a window context, so it fires from any child that
    // has focus and not only from the grid; the slot goes through Guarded like every connection
    // here.
    const auto key = [window](const QKeySequence& sequence, const std::function<void()>& slot) {
        auto* shortcut = new QShortcut(sequence, window);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, Guarded(slot));
        return shortcut;
    };
    key(QKeySequence(Qt::Key_F5), [window] { window->ButtonSelectClick(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_S), [window] { window->ValiderClick(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { FFindBar->Open(); });
    key(QKeySequence(Qt::Key_F3), [this] { FFindBar->FindNext(); });
    key(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FFindBar->FindPrevious(); });
    window->ButtonSelect->setToolTip(QStringLiteral("Charge les porte-monnaie choisis (F5)"));
    window->Valider->setToolTip(QStringLiteral("Enregistre toutes les corrections en attente (Ctrl+S)"));
    new TConditionCompleter(window->EditWhere, ConditionErrors::ColumnNames());
    window->EditWhere->setToolTip(ConditionErrors::ConditionHelp());
    connect(window->EditWhere, &QLineEdit::returnPressed, window, Guarded([window] { window->ButtonSelectClick(); }));
    connect(FRestoreLayout, &QAction::triggered, this, Guarded(this, &TWalletGridView::RestoreLayout));
    connect(FFilterValue, &QAction::triggered, this, Guarded(this, &TWalletGridView::FilterOnValue));
    connect(FFilterPending, &QAction::triggered, this, Guarded(this, &TWalletGridView::FilterPending));
    connect(FRemoveFilter, &QAction::triggered, this, Guarded(this, &TWalletGridView::RemoveFilter));
    // The enabled states are worked out just before the menu shows, so they match the current
    // cell, row filter and pending changes at that moment.
    connect(menu, &QMenu::aboutToShow, this, Guarded(this, &TWalletGridView::UpdateFilterActions));
    // a new load shows every wallet again
    connect(window->CDS, &TClientDataSet::Reset, this, Guarded([this] {
        // A reset that keeps a row filter keeps its description; only one that drops it clears
        // FFilter and the status line.
        if (!FFilter.isEmpty() && !FWindow->CDS->HasRowFilter()) {
            FFilter.clear();
            FWindow->UpdateStatus();
        }
    }));
    connect(window->DBGrid1, &TDBGrid::ReadOnlyKey, this, Guarded([this](int column) {
        // The column comes from the grid's signal; its header title names it in the message.
        const QString title = FWindow->DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
        FWindow->StatusLabel->setText(QStringLiteral("La colonne « %1 » ne peut pas être corrigée ici : seuls le solde antérieur, "
                                                     "le payé et le consommé se corrigent.").arg(title));
    }));
    // The entries go after the grid's own: a separator, the three filters, another separator, then
    // the layout reset.
    menu->addSeparator();
    menu->addAction(FFilterValue);
    menu->addAction(FFilterPending);
    menu->addAction(FRemoveFilter);
    menu->addSeparator();
    menu->addAction(FRestoreLayout);
    // the free condition stretches with the window; under the designed width the buttons
    // anchored right would cover the individuals' frame
    Anchors::Set(window->EditWhere, Qt::TopEdge | Qt::LeftEdge | Qt::RightEdge);
    // The height is the top panel's largest height plus room for the grid and status, e.g. a panel
    // of 120 gives at least 280.
    window->setMinimumSize(FDesignedSize.width(), window->Panel1->maximumHeight() + MinimumGridAndStatus);
    // Lets eventFilter see the window's Hide and save the layout then.
    window->installEventFilter(this);
    // Applied after the minimum size is set, so Qt enlarges any saved size smaller than that
    // minimum.
    ApplySavedLayout();
}

void TWalletGridView::ApplySavedLayout()
{
    // The widths apply in any case; the geometry only when one was stored.
    const TWindowLayout layout = GridLayoutMemory::Read();
    FWidths->SetHandWidths(layout.Widths);
    if (layout.Geometry.isValid()) {
        // a place no screen shows any more (a screen gone) keeps only the size
        bool onScreen = false;
        // Any overlap with one screen's available area is enough to keep the saved position.
        for (const QScreen* screen : QGuiApplication::screens())
            onScreen = onScreen || screen->availableGeometry().intersects(layout.Geometry);
        if (onScreen)
            FWindow->setGeometry(layout.Geometry);
        else
            FWindow->resize(layout.Geometry.size());
    }
    // Maximizing comes after the geometry, so un-maximizing later returns to the saved normal
    // frame.
    if (layout.Maximized)
        FWindow->setWindowState(FWindow->windowState() | Qt::WindowMaximized);
}

void TWalletGridView::SaveLayout() const
{
    TWindowLayout layout;
    layout.Widths = FWidths->HandWidths();
    layout.Maximized = FWindow->isMaximized();
    // A maximized window stores its normal frame plus the Maximized flag, so the next start can
    // restore both.
    layout.Geometry = layout.Maximized ? FWindow->normalGeometry() : FWindow->geometry();
    GridLayoutMemory::Write(layout);
}

void TWalletGridView::RestoreLayout()
{
    FWidths->Restore();
    // The maximized state is dropped first so the designed size takes effect; saving right away
    // makes it the stored layout.
    FWindow->setWindowState(FWindow->windowState() & ~Qt::WindowMaximized);
    FWindow->resize(FDesignedSize);
    SaveLayout();
}

bool TWalletGridView::eventFilter(QObject* watched, QEvent* event)
{
    // Only while the form is a top-level window; the event is passed on, not consumed.
    if (watched == FWindow && event->type() == QEvent::Hide && FWindow->isWindow())
        SaveLayout();
    return QObject::eventFilter(watched, event);
}

// --- filters of the loaded wallets ---------------------------------------------------------

void TWalletGridView::UpdateFilterActions()
{
    const TClientDataSet& ds = *FWindow->CDS;
    const bool open = !FWindow->Busy() && ds.Active();
    // Filtering on a value needs a current record (RecNo above 0) and a current column that maps
    // to a field.
    FFilterValue->setEnabled(open && ds.RecNo() > 0 && FWindow->DBGrid1->GridModel()->FieldOfColumn(FWindow->DBGrid1->currentIndex().column()));
    FFilterPending->setEnabled(open && ds.ChangeCount() > 0);
    FRemoveFilter->setEnabled(open && ds.HasRowFilter());
}

void TWalletGridView::SetFilter(const QString& description, const std::function<void()>& apply)
{
    // Nothing changes while busy, with no data, or when PostEditor returns false; PostEditor is
    // only called once the first two checks pass.
    if (FWindow->Busy() || !FWindow->CDS->Active() || !FWindow->DBGrid1->PostEditor())
        return;
    apply();
    // The description is set after the filter is applied; RemoveFilter passes an empty one, so
    // FFilter becomes empty.
    FFilter = description;
    FWindow->UpdateStatus();
    FWindow->UpdateTotals();
}

void TWalletGridView::FilterOnValue()
{
    TClientDataSet& ds = *FWindow->CDS;
    const int column = FWindow->DBGrid1->currentIndex().column();
    const TField* field = FWindow->DBGrid1->GridModel()->FieldOfColumn(column);
    if (!ds.Active() || ds.RecNo() <= 0 || !field)
        return;
    // RecNo counts from 1, hence the row index RecNo - 1. The raw value drives the filter; the
    // display text only builds the description, e.g. header "Payé" and text "12,50" give « Payé =
    // 12,50 », an empty text « Payé vide ».
    const QVariant value = ds.ValueAt(ds.RecNo() - 1, field->Index());
    const QString title = FWindow->DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
    const QString shown = ds.DisplayTextAt(ds.RecNo() - 1, field->Index());
    SetFilter(shown.isEmpty() ? QStringLiteral("%1 vide").arg(title) : QStringLiteral("%1 = %2").arg(title, shown),
              [&] { ds.SetRowFilter(RowFilters::EqualTo(ds, field->Index(), value)); });
}

void TWalletGridView::FilterPending()
{
    TClientDataSet& ds = *FWindow->CDS;
    SetFilter(QStringLiteral("corrigés, non validés"), [&] { ds.SetRowFilter(RowFilters::Pending(ds)); });
}

void TWalletGridView::RemoveFilter()
{
    TClientDataSet& ds = *FWindow->CDS;
    SetFilter(QString(), [&] { ds.SetRowFilter({}); });
}

int TWalletGridView::LoadedCount(const TWalletGridView* view, const TClientDataSet& dataSet)
{
    if (!dataSet.Active())
        return 0;
    // counting the live rows costs a pass: only when a filter hides some
    return view && dataSet.HasRowFilter() ? dataSet.LiveRowCount() : dataSet.RecordCount();
}

QString TWalletGridView::WithFilter(const TWalletGridView* view, const QString& status)
{
    if (!view || !view->FWindow->CDS->Active() || !view->FWindow->CDS->HasRowFilter())
        return status;
    const TClientDataSet& ds = *view->FWindow->CDS;
    const int shown = ds.RecordCount();
    // For filter « Payé = 12,50 » with 3 of 40 shown: « Filtre « Payé = 12,50 » : 3 affichés sur
    // 40 — » then the status; the plural s appears only for more than one.
    return QStringLiteral("Filtre « %1 » : %2 affiché%3 sur %4 — %5")
        .arg(view->FFilter, WalletCorrections::Number(shown), shown > 1 ? QStringLiteral("s") : QString(),
             WalletCorrections::Number(LoadedCount(view, ds)), status);
}

QString TWalletGridView::TotalsTitle(const TWalletGridView* view)
{
    if (!view || !view->FWindow->CDS->Active() || !view->FWindow->CDS->HasRowFilter())
        return QStringLiteral("Totaux");
    // The totals are not narrowed by the filter, so the title says they cover every loaded wallet.
    return QStringLiteral("Totaux de tous les porte-monnaie chargés, filtre non appliqué");
}
