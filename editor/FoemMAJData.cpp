/*
 * Lets the operator select wallets through two selection frames and a free condition, correct
 * their three amounts in a grid, and write the corrections back. SQLQuery1 runs the built
 * statement, and DataSetProvider1 fills rows from it and applies update batches. CDS holds the
 * rows with their change log, and DataSource1 links CDS to DBGrid1. Selecting and saving both run
 * through RunInBackground, which marks the window busy, disables the panel and the grid, and shows
 * progress until the work ends. Dataset signals keep the status line, the totals and the menu's
 * actions current.
 */
#include "editor/FoemMAJData.h"

#include "common/FonctionsUtiles.h"
#include "common/LocalSettings.h"
#include "config/TervaneIniU.h"
#include "data/Journal.h"
#include "data/UDBExpressConnection.h"
#include "editor/ConditionErrors.h"
#include "editor/ConflictDialog.h"
#include "editor/GridActions.h"
#include "editor/RecoveryLink.h"
#include "editor/WalletCorrections.h"
#include "editor/WalletGridView.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSetExport.h"
#include "platform/dataset/DataSetProvider.h"
#include "platform/dataset/DataSetTotals.h"
#include "platform/dataset/DataSource.h"
#include "platform/dataset/RowLoader.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/widgets/Anchors.h"
#include "platform/widgets/BackgroundTask.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"
#include "platform/widgets/Hourglass.h"
#include "selection/FrameSelectIndiv.h"
#include "selection/FrameSelectPorteMonnaieUnit.h"

#include <QAction>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QScopeGuard>
#include <QShortcut>
#include <QTime>
#include <QTimer>

namespace {

using WalletCorrections::Counts;
using WalletCorrections::Wallets;

QString Money(const TBcdSum& sum)
{
    return sum.ToString(u',', QChar(0x202F));
}

} // namespace

// FWatch is given a clock in milliseconds since the epoch.
TFMAJData::TFMAJData(QWidget* parent) : QWidget(parent), FWatch([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setObjectName(QStringLiteral("FMAJData"));
    setupUi(this);
    Frame_SelectIndiv1->RouteButtonOneIndivClick(this, [this] { Frame_SelectIndiv1ButtonOneIndivClick(); });
    // anchors keep the distances of the designed layout: the panel takes its designed size first
    Panel1->resize(width(), Panel1->maximumHeight());
    Anchors::Set(ButtonSelect, Qt::TopEdge | Qt::RightEdge);
    Anchors::Set(Valider, Qt::TopEdge | Qt::RightEdge);
    // a long free condition is taken whole; the engine says if a statement is too long
    EditWhere->setMaxLength(std::numeric_limits<int>::max());

    // Thrown before anything is built on the connection, since the query below reads
    // DBExpressConnection->Database.
    if (!DBExpressConnection)
        throw EDatabaseError(QStringLiteral("Le module de connexion DBExpressConnection n'est pas créé"));
    SQLQuery1 = new TSQLQuery(this);
    SQLQuery1->setObjectName(QStringLiteral("SQLQuery1"));
    SQLQuery1->SQLConnection = DBExpressConnection->Database;
    SQLQuery1->MaxBlobSize = -1;
    // the statement carries the operator's free condition: it may read anything, write nothing
    SQLQuery1->ReadOnly = true;

    DataSetProvider1 = new TDataSetProvider(this);
    DataSetProvider1->setObjectName(QStringLiteral("DataSetProvider1"));
    DataSetProvider1->DataSet = SQLQuery1;
    DataSetProvider1->Options = TProviderOption::poAllowCommandText;
    // key and the loaded values of what a change sets: a wallet changed by someone else since
    // it was loaded is refused instead of overwritten
    DataSetProvider1->UpdateMode = TUpdateMode::upWhereChanged;
    // a wallet another workstation is writing is waited for, but not for ever
    DataSetProvider1->LockTimeout = LocalSettings::LockTimeoutSeconds();

    CDS = new TClientDataSet(this);
    CDS->setObjectName(QStringLiteral("CDS"));
    CDS->ProviderName = QStringLiteral("DataSetProvider1");
    // ID alone carries pfInKey and the three amounts alone carry pfInUpdate. So the amounts are
    // the only writable fields, and ID is the key a write names the wallet by.
    const auto define = [this](const QString& name, TFieldType type, int size, int precision, TProviderFlags flags, bool required) {
        TField& field = CDS->DefineField(name, type, size, precision);
        field.ProviderFlags = flags;
        field.Required = required;
        // only the amounts are corrected: nothing writes the others, and an action keeps no copy
        field.ReadOnly = !flags.testFlag(TProviderFlag::pfInUpdate);
    };
    const TProviderFlags none;
    define(QStringLiteral("ID"), TFieldType::Integer, 0, 0, TProviderFlag::pfInKey, true);
    define(QStringLiteral("NOM"), TFieldType::String, 50, 0, none, true);
    define(QStringLiteral("PRENOM"), TFieldType::String, 50, 0, none, false);
    define(QStringLiteral("BADGE"), TFieldType::Integer, 0, 0, none, false);
    define(QStringLiteral("SOLDE_ANTERIEUR"), TFieldType::FMTBcd, 2, 15, TProviderFlag::pfInUpdate, false);
    define(QStringLiteral("PAYE"), TFieldType::FMTBcd, 2, 15, TProviderFlag::pfInUpdate, false);
    define(QStringLiteral("CONSOMME"), TFieldType::FMTBcd, 2, 15, TProviderFlag::pfInUpdate, false);
    define(QStringLiteral("SService"), TFieldType::String, 20, 0, none, false);
    define(QStringLiteral("Trimestre"), TFieldType::Integer, 0, 0, none, false);
    define(QStringLiteral("annee"), TFieldType::Integer, 0, 0, none, false);
    define(QStringLiteral("servicedes"), TFieldType::String, 20, 0, none, false);

    DataSource1 = new TDataSource(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource1->SetDataSet(CDS);
    DBGrid1->SetDataSource(DataSource1);
    // Each column gives its field, heading and width; the last value is false only for the three
    // amounts.
    DBGrid1->SetColumns({
        {QStringLiteral("NOM"), QStringLiteral("NOM"), 113, true},
        {QStringLiteral("PRENOM"), QStringLiteral("PRENOM"), 87, true},
        {QStringLiteral("BADGE"), QStringLiteral("Badge"), 42, true},
        {QStringLiteral("SOLDE_ANTERIEUR"), QStringLiteral("SoldeAnterieur"), 56, false},
        {QStringLiteral("PAYE"), QStringLiteral("Payé"), 42, false},
        {QStringLiteral("CONSOMME"), QStringLiteral("Conso"), 43, false},
        {QStringLiteral("servicedes"), QStringLiteral("Service"), 79, true},
        {QStringLiteral("SService"), QStringLiteral("SService"), 48, true},
        {QStringLiteral("annee"), QStringLiteral("annee"), 36, true},
        {QStringLiteral("Trimestre"), QStringLiteral("Trimestre"), 50, true},
    });

    FTask = new TBackgroundTask(this);
    // FCancelWork is what FTask runs to stop the work (see RunInBackground). FWatch.Stop() counts
    // the stops and picks between cancelling the call and cutting the connection.
    FCancelWork = Guarded([this] {
        // the first stop cancels the running call; a second one, asked for or after a grace
        // time, cuts the connection, for a server that does not answer the cancel
        TSQLConnection& connection = DataSetProvider1->Connection();
        if (FWatch.Stop() == TWorkWatch::TStop::Cancel)
            connection.CancelOperation();
        else
            connection.AbortConnection();
    });
    connect(FTask, &TBackgroundTask::Tick, this, Guarded(this, &TFMAJData::ShowProgress));
    // Sums 0, 1 and 2 are the three amounts in this order, the indices UpdateTotals reads.
    FTotals = new TDataSetTotals(CDS, {QStringLiteral("SOLDE_ANTERIEUR"), QStringLiteral("PAYE"), QStringLiteral("CONSOMME")}, this);
    connect(FTotals, &TDataSetTotals::Changed, this, Guarded(this, &TFMAJData::UpdateTotals));
    // Any change to the pending corrections clears the last event, so a message such as a save's
    // time does not outlive the next correction.
    connect(CDS, &TClientDataSet::ChangeLogChanged, this, Guarded([this] {
        FEvent.clear();
        UpdateStatus();
        UpdateActions();
    }));
    // A reset keeps the event line and only refreshes the status and the actions.
    connect(CDS, &TClientDataSet::Reset, this, Guarded([this] {
        UpdateStatus();
        UpdateActions();
    }));
    connect(CDS, &TClientDataSet::CurrentChanged, this, Guarded(this, &TFMAJData::UpdateActions));

    // the grid's menu, also on the menu key and Shift+F10; Ctrl+E while the grid has the focus
    // (Ctrl+Z undoes the last action: GridActions)
    ActionRevert = new QAction(QStringLiteral("Annuler la correction de ce porte-monnaie"), this);
    ActionRevertAll = new QAction(QStringLiteral("Annuler toutes les corrections…"), this);
    ActionExport = new QAction(QStringLiteral("Exporter pour un tableur…"), this);
    ActionExport->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    // showMenu sits in no menu; it only gives the grid keys that open FMenu at the current cell.
    auto* showMenu = new QAction(this);
    // the menu key as a shortcut too: only some platform plugins turn it into a menu request
    showMenu->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    // only what has a key is the grid's: the per-wallet revert, enabled and disabled as the
    // cursor goes over corrected wallets, tells the menu alone
    for (QAction* action : {ActionExport, showMenu}) {
        // With WidgetShortcut, Ctrl+E and the menu keys work only while DBGrid1 has the focus.
        action->setShortcutContext(Qt::WidgetShortcut);
        DBGrid1->addAction(action);
    }
    FMenu = new QMenu(this);
    FMenu->addAction(ActionRevert);
    FMenu->addAction(ActionRevertAll);
    FMenu->addSeparator();
    FMenu->addAction(ActionExport);
    FActions = new TGridActions(this, DBGrid1, CDS, FMenu);
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this, Guarded(this, &TFMAJData::ShowContextMenu));
    connect(showMenu, &QAction::triggered, this, Guarded([this] {
        // visualRect is in viewport coordinates, the ones ShowContextMenu maps from. With no
        // current cell, the menu opens at the viewport's corner.
        const QRect cell = DBGrid1->visualRect(DBGrid1->currentIndex());
        ShowContextMenu(cell.isValid() ? cell.center() : QPoint(0, 0));
    }));
    connect(ActionRevert, &QAction::triggered, this, Guarded(this, &TFMAJData::RevertCurrent));
    connect(ActionRevertAll, &QAction::triggered, this, Guarded(this, &TFMAJData::RevertAll));
    connect(ActionExport, &QAction::triggered, this, Guarded(this, &TFMAJData::ExportClick));

    FStopKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // SetBusy enables Escape only while work runs.
    FStopKey->setEnabled(false);
    connect(FStopKey, &QShortcut::activated, this, Guarded(this, &TFMAJData::StopClick));
    connect(ButtonStop, &QPushButton::clicked, this, Guarded(this, &TFMAJData::StopClick));
    connect(ButtonSelect, &QPushButton::clicked, this, Guarded(this, &TFMAJData::ButtonSelectClick));
    connect(Valider, &QPushButton::clicked, this, Guarded(this, &TFMAJData::ValiderClick));
    GridView = new TWalletGridView(this, FMenu);
    // These calls give the status line, the totals and the actions their first state before any
    // signal arrives.
    UpdateStatus();
    UpdateTotals();
    UpdateActions();
    FRecovery = new TRecoveryLink(this);
}

TFMAJData::~TFMAJData()
{
    // the work uses the window's connection and watch: it ends before they go
    FTask->StopAndWait();
    // hidden while still whole (its layout saved); then the base class, which closes the window
    // and moves the focus (posting a cell still being typed), reaches no handler of this window
    hide();
    // CDS is a child deleted after this body runs. Blocking its signals keeps its teardown from
    // calling the slots connected above on a half-destroyed window.
    CDS->blockSignals(true);
}

// Holds columns and joins only. ButtonSelectClick appends the where clause and then OrderClause.
QString TFMAJData::BaseStatement()
{
    return QStringLiteral(
        " select pm.id, i.nom, i.prenom, i.badge, solde_anterieur, paye, consomme,  service.designation as servicedes, "
        "sous_service.designation as sservice, PM.trimestre, pm.annee  from PORTE_MONNAIE pm  join INDIVIDU i on "
        "pm.individu=i.id  left join SERVICE s on Pm.service=s.id  left join SOUS_SERVICE ss on Pm.sous_service=ss.id ");
}

// Also passed to ConditionErrors::Check as the tail that follows the free condition in the
// statement.
QString TFMAJData::OrderClause()
{
    return QStringLiteral(" order by nom, prenom, PM.service, PM.annee, PM.trimestre ");
}

QString TFMAJData::PendingChangesQuestion()
{
    return QStringLiteral("Des modifications n'ont pas été validées. Voulez-vous les abandonner ?");
}

QString TFMAJData::CancelAllQuestion(int modified, int deleted)
{
    return QStringLiteral("Annuler toutes les corrections non validées (%1) ? Les porte-monnaie retrouvent les valeurs "
                          "chargées, et les porte-monnaie supprimés reviennent.")
        .arg(Counts(modified, deleted));
}

bool TFMAJData::Busy() const
{
    return FBusy;
}

// FLoader is set only while ButtonSelectClick's local loader lives, so outside a selection this
// returns 0.
std::uint32_t TFMAJData::RowsFetched() const
{
    return FLoader ? FLoader->Fetched() : 0;
}

QString TFMAJData::JournalFolder() const
{
    // Falls back to the default install path when there is no connection module or it has no
    // configuration.
    const TTervaneIni* configuration = DBExpressConnection ? DBExpressConnection->Configuration() : nullptr;
    return JoinPath(configuration ? configuration->InstallPath : GetDefaultInstallPath(), QStringLiteral("Journal"));
}

bool TFMAJData::MayDiscardChanges()
{
    // The cell being typed is posted first so it counts among the changes. With nothing loaded or
    // nothing changed, no question is asked.
    DBGrid1->PostEditor();
    if (!CDS->Active() || CDS->ChangeCount() == 0)
        return true;
    return Dialogs::AskYesNo(this, PendingChangesQuestion());
}

// --- running off the GUI thread -------------------------------------------------------

void TFMAJData::RunInBackground(TWorkWatch::TKind kind, const std::function<void()>& work)
{
    // Started before SetBusy, which calls ShowProgress and so reads FWatch.Kind().
    FWatch.Start(kind);
    SetBusy(true);
    // The guard runs whether the work returns or throws, so callers handle the outcome with the
    // window no longer busy.
    const auto idle = qScopeGuard([this] {
        SetBusy(false);
        // a close asked for meanwhile comes back once the work has stopped
        if (FCloseRequested) {
            FCloseRequested = false;
            // Queued to the event loop rather than called from here. The close then goes through
            // closeEvent again, this time not busy.
            QTimer::singleShot(0, this, &QWidget::close);
        }
    });
    // Callers pass work that uses their own locals by reference and catch its errors around this
    // call, so the work has ended when Run returns or throws.
    FTask->Run(work, FCancelWork);
}

void TFMAJData::SetBusy(bool busy)
{
    FBusy = busy;
    // FProgress restarts at 0 for each run; a save's worker counts into it.
    FProgress = 0;
    // nothing else may reach the connection or the wallets while the work runs
    Panel1->setEnabled(!busy);
    DBGrid1->setEnabled(!busy);
    // Called after FBusy is set, because UpdateActions enables nothing while Busy() holds.
    UpdateActions();
    ButtonStop->setVisible(busy);
    FStopKey->setEnabled(busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
        // Shows the progress line at once rather than at the first Tick.
        ShowProgress();
    } else {
        unsetCursor();
        // Called after FBusy is cleared, since UpdateStatus does nothing while busy.
        UpdateStatus();
    }
}

void TFMAJData::ShowProgress()
{
    const bool saving = FWatch.Kind() == TWorkWatch::TKind::Saving;
    // A save measures progress by FProgress and a selection by rows fetched. Tick also learns
    // whether the connection is up, and a true result cancels the task as FWatch gives up.
    if (FWatch.Tick(saving ? FProgress.load(std::memory_order_relaxed) : RowsFetched(), DataSetProvider1->Connection().Connected()))
        FTask->Cancel();
    // The silent time is shown only once FWatch warns; otherwise 0 is passed.
    StatusLabel->setText(WalletCorrections::ProgressLine({FWatch.Kind(), FWatch.ElapsedMs(), FWatch.Stops() > 0, RowsFetched(),
                                                          FProgress.load(std::memory_order_relaxed), FChanges,
                                                          FWatch.Warning() ? FWatch.SilentMs() : 0}));
}

void TFMAJData::StopClick()
{
    // A stop with nothing running does nothing.
    if (Busy())
        FTask->Cancel();
}

// --- Sélectionner -------------------------------------------------------------------------

void TFMAJData::ButtonSelectClick()
{
    // Stops when work is running, when FRecovery->OfferOnce() returns true, or when the operator
    // keeps the pending changes.
    if (Busy() || FRecovery->OfferOnce() || !MayDiscardChanges())
        return;
    // CDS is closed before loading and stays closed if the selection fails or is stopped.
    CDS->Close();
    FEvent.clear();

    QString statement = BaseStatement();
    // Example: with "A" from the wallet frame, " and B" from the individual frame and a free
    // condition C, the statement gets "where A and B and C". With both frames empty, it gets
    // "where C".
    QString condition = FrameSelectPorteMonnaie1->GetWhereClause(false);
    // the population condition carries its own " and "
    condition += Frame_SelectIndiv1->GetWhereClause(!condition.isEmpty());
    const QString freeCondition = EditWhere->text();
    // The free condition goes last, right before OrderClause. That is the shape
    // ConditionErrors::Check expects when it locates the condition inside the statement.
    if (!freeCondition.isEmpty())
        condition = condition.isEmpty() ? freeCondition : condition + QStringLiteral(" and ") + freeCondition;
    if (!condition.isEmpty())
        statement += QStringLiteral(" where ") + condition;
    statement += OrderClause();
    SQLQuery1->SQL = statement;

    // the rows are fetched into a store of their own, and shown once all are there
    TRowLoader loader(CDS->PersistentFieldDefs());
    // FLoader points at this local only while the guard lives, and the guard clears it on every
    // exit, thrown ones included.
    FLoader = &loader;
    const auto forget = qScopeGuard([this] { FLoader = nullptr; });
    try {
        // Fill gets FTask's cancel flag, so a stop ends the fetch.
        RunInBackground(TWorkWatch::TKind::Selecting,
                        [this, &loader] { DataSetProvider1->Fill(loader, QString(), &FTask->CancelRequested()); });
    } catch (const EFirebirdError& error) {
        // A cancel, or a lost connection after a stop was asked for, counts as a stop rather than
        // an error. Any other error goes first to Check, which throws the operator's sentence when
        // the engine refused the free condition.
        if (!error.IsCancelled() && !(FTask->Cancelled() && error.IsConnectionLost())) {
            ConditionErrors::Check(error, statement, freeCondition, OrderClause());
            throw EDatabaseError(error.Explanation() + QStringLiteral(" Aucun porte-monnaie n'a été chargé."), error.Message());
        }
        SetEvent(FWatch.GaveUp() ? QStringLiteral("Sélection abandonnée, le serveur ne répondait plus : aucun porte-monnaie chargé.")
                                 : QStringLiteral("Sélection arrêtée : aucun porte-monnaie chargé."));
        return;
    }
    // Rows are adopted only after a complete fetch.
    CDS->AdoptRows(loader);
}

void TFMAJData::Frame_SelectIndiv1ButtonOneIndivClick()
{
    Frame_SelectIndiv1->ButtonOneIndivClick();
}

// --- Valider ------------------------------------------------------------------------------

void TFMAJData::ValiderClick()
{
    // PostEditor returning false means the typed cell was refused, so nothing is saved.
    if (Busy() || !DBGrid1->PostEditor())
        return;
    if (!CDS->Active())
        throw EDatabaseError(DataSetTexts::ClosedDataSet());
    if (CDS->ChangeCount() == 0) {
        SetEvent(QStringLiteral("rien à enregistrer : aucune correction en attente"));
        return;
    }
    // While an earlier commit's outcome is unknown, ReadBackFirst runs before any new write, and a
    // false result stops here.
    if (FOutcomeUnknown && !ReadBackFirst())
        return;
    // the worker writes from this copy and touches nothing of the window meanwhile
    const TUpdateBatch batch = DataSetProvider1->MakeUpdateBatch(*CDS);
    // The journal entries and the counts are taken before the write, because Committed merges the
    // change log and they could no longer be read from CDS afterwards.
    const QList<TJournalEntry> entries = WalletCorrections::JournalEntries(*CDS);
    const int modified = CDS->ModifiedCount();
    const int deleted = CDS->DeletedCount();
    // FChanges is the total the progress line measures FProgress against.
    FChanges = int(batch.Changes.size());
    TSQLConnection& connection = DataSetProvider1->Connection();
    try {
        // batch and connection are captured by reference, which holds because Run returns only
        // after the work.
        RunInBackground(TWorkWatch::TKind::Saving, [this, &connection, &batch] {
            TDataSetProvider::ApplyBatch(connection, batch, {&FTask->CancelRequested(), &FProgress});
        });
    } catch (const EUpdateErrors& errors) {
        // Each of the handlers below leaves the corrections in CDS and reports or settles them in
        // its own way.
        Refused(errors);
        return;
    } catch (const ECommitInDoubt& error) {
        SettleCommitInDoubt(batch, error, entries, modified, deleted);
        return;
    } catch (const EFirebirdError& error) {
        // The same test as a stopped selection; nothing was written.
        if (error.IsCancelled() || (FTask->Cancelled() && error.IsConnectionLost())) {
            SetEvent(QStringLiteral("enregistrement arrêté : rien n'a été enregistré"));
            Dialogs::Information(this, QStringLiteral("%1 : rien n'a été enregistré. Toutes les corrections restent en attente.")
                                           .arg(FWatch.GaveUp() ? QStringLiteral("Le serveur ne répondait plus, l'enregistrement a été abandonné")
                                                                : QStringLiteral("L'enregistrement a été arrêté")));
            return;
        }
        // A lost connection with no stop asked for is reported as an error of its own.
        if (error.IsConnectionLost())
            throw EDatabaseError(QStringLiteral("La connexion à la base de données a été perdue. Rien n'a été enregistré : toutes "
                                                "les corrections restent en attente."),
                                 error.Message());
        throw EDatabaseError(error.Explanation() + QStringLiteral(" Rien n'a été enregistré : toutes les corrections restent en attente."),
                             error.Message());
    }
    // Reached only when ApplyBatch returned without throwing.
    Committed(entries, modified, deleted);
}

void TFMAJData::Committed(const QList<TJournalEntry>& entries, int modified, int deleted)
{
    // The merge makes the corrections the loaded values. FActions is cleared too, so no undo
    // reaches back past the commit.
    CDS->MergeChangeLog();
    FActions->Clear();
    // Set after the merge, since every ChangeLogChanged signal clears FEvent.
    SetEvent(QStringLiteral("enregistré à %1 : %2").arg(QTime::currentTime().toString(QStringLiteral("HH:mm")), Counts(modified, deleted)));
    // Written last: a failing journal is reported but cannot undo the commit.
    WriteJournal(entries);
}

void TFMAJData::WriteJournal(const QList<TJournalEntry>& entries)
{
    // the trail of what was written; its failure undoes nothing
    try {
        // The context is the local time, the workstation's user, and the connection's User_Name
        // and Database parameters.
        const TJournalContext context{QDateTime::currentDateTime(), TJournal::WorkstationUser(),
                                      SQLQuery1->SQLConnection->ParamValue(QStringLiteral("User_Name")),
                                      SQLQuery1->SQLConnection->ParamValue(QStringLiteral("Database"))};
        TJournal(JournalFolder()).Append(context, entries);
    } catch (const Exception& error) {
        Dialogs::Error(this, QStringLiteral("Les corrections SONT enregistrées dans la base de données, mais le journal des "
                                            "corrections n'a pas pu être écrit :\n%1")
                                 .arg(error.Message()));
    }
}

void TFMAJData::Refused(const EUpdateErrors& errors)
{
    // A copy, because ReadConflicts may drop from it the wallets that already hold the typed
    // values. Its size's difference with errors.Failures() is the number already written.
    std::vector<TUpdateFailure> failures = errors.Failures();
    // a wallet that holds what the operator typed was written: it is no conflict
    const std::vector<TCurrentValues> conflicts = ReadConflicts(failures);
    // Example: of three refused wallets, one already holds the typed amounts, which leaves two
    // failures and SettleConflicts is told 1. If all three hold them, only the event line reports
    // it.
    if (failures.empty()) {
        SetEvent(WalletCorrections::AlreadyWrittenEvent(int(errors.Failures().size())));
        return;
    }
    // The first refused wallet is made current before the error message, so the grid shows it.
    MakeCurrent(failures.front().Row);
    SetEvent(QStringLiteral("rien n'a été enregistré : %1 refusé(s)").arg(WalletCorrections::Number(qint64(failures.size()))));
    Dialogs::Error(this, WalletCorrections::RefusedMessage(*CDS, failures, DataSetProvider1->LockTimeout));
    // Conflicts are settled only after the operator has read the refusal.
    if (!conflicts.empty())
        SettleConflicts(conflicts, int(errors.Failures().size() - failures.size()));
}

// --- undo and export ----------------------------------------------------------------------

void TFMAJData::RevertCurrent()
{
    // Nothing to revert without loaded rows.
    if (Busy() || !CDS->Active() || CDS->IsEmpty())
        return;
    FActions->RevertCurrent();
}

void TFMAJData::RevertAll()
{
    if (Busy() || !CDS->Active())
        return;
    // The typed cell is posted first so it counts in the question's totals.
    DBGrid1->PostEditor();
    if (CDS->ChangeCount() == 0)
        return;
    if (Dialogs::AskYesNo(this, CancelAllQuestion(CDS->ModifiedCount(), CDS->DeletedCount())))
        FActions->CancelAll();
}

void TFMAJData::ExportClick()
{
    if (Busy() || !CDS->Active())
        return;
    if (!DBGrid1->PostEditor())
        return;
    // The folder is remembered for the window's life, starting at the home folder.
    if (FExportFolder.isEmpty())
        FExportFolder = QDir::homePath();
    // The suggested name is porte-monnaie- followed by today's date as yyyy-MM-dd.
    const QString suggested =
        FExportFolder + QStringLiteral("/porte-monnaie-%1.csv").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    const QString file = Dialogs::AskSaveFileName(this, QStringLiteral("Exporter les porte-monnaie"), suggested,
                                                  QStringLiteral("Fichiers CSV (*.csv)"));
    if (file.isEmpty())
        return;
    FExportFolder = QFileInfo(file).absolutePath();
    std::vector<TExportColumn> columns;
    // Columns keep the grid's order and include only those with a dataset field. Each is headed by
    // the grid title, or by the field name when the title is empty.
    for (const TDBGridColumn& column : DBGrid1->GridModel()->Columns())
        if (const TField* field = CDS->FindField(column.FieldName))
            columns.push_back({field->Index(), column.Title.isEmpty() ? column.FieldName : column.Title});
    {
        // The busy cursor ends before the event line is written.
        TBusyCursor busy;
        ExportCsv(*CDS, columns, file);
    }
    // The export covers every loaded row, pending corrections included, as the event line says.
    SetEvent(QStringLiteral("%1 exportés dans %2%3")
                 .arg(Wallets(CDS->RecordCount()), QDir::toNativeSeparators(file),
                      CDS->ChangeCount() > 0 ? QStringLiteral(" (avec les corrections non validées)") : QString()));
}

void TFMAJData::ShowContextMenu(const QPoint& position)
{
    if (Busy())
        return;
    // Refreshed first so the actions match the current row when the menu opens.
    UpdateActions();
    FMenu->popup(DBGrid1->viewport()->mapToGlobal(position));
}

// --- status line ----------------------------------------------------------------------------

void TFMAJData::UpdateActions()
{
    const bool open = !Busy() && CDS->Active();
    // RecNo() is 1-based and 0 with no current row, while RowHasChange takes the 0-based row,
    // hence RecNo() - 1.
    ActionRevert->setEnabled(open && !CDS->IsEmpty() && CDS->RecNo() > 0 && CDS->RowHasChange(CDS->RecNo() - 1));
    ActionRevertAll->setEnabled(open && CDS->ChangeCount() > 0);
    ActionExport->setEnabled(open);
}

void TFMAJData::SetEvent(const QString& text)
{
    FEvent = text;
    UpdateStatus();
}

void TFMAJData::UpdateStatus()
{
    // While busy, ShowProgress owns StatusLabel.
    if (Busy())
        return;
    const bool loaded = CDS->Active();
    // With nothing loaded, the modified and deleted counts passed are 0.
    const QString text = TWalletGridView::WithFilter(GridView, WalletCorrections::StatusLine(loaded, TWalletGridView::LoadedCount(GridView, *CDS),
                                                       loaded ? CDS->ModifiedCount() : 0, loaded ? CDS->DeletedCount() : 0, FEvent));
    // the whole line shows as its tool tip when the label cuts it (TElidedLabel)
    StatusLabel->setText(text);
}

const QString& TFMAJData::MoneyText(size_t i, const TBcdSum& sum)
{
    // Slots 0 to 2 cache the three sums and slot 3 the balance. A sum is formatted again only when
    // it changed, and the returned reference stays valid until a later call for the same slot with
    // another sum.
    std::optional<std::pair<TBcdSum, QString>>& shown = FMoneyShown[i];
    if (!shown || !(shown->first == sum))
        shown.emplace(sum, Money(sum));
    return shown->second;
}

void TFMAJData::UpdateTotals()
{
    if (!CDS->Active()) {
        TotalsLabel->clear();
        return;
    }
    // balance = SOLDE_ANTERIEUR + PAYE − CONSOMME; for example, 100 + 20 − 30 = 90.
    TBcdSum balance = FTotals->Sum(0);
    balance += FTotals->Sum(1);
    balance -= FTotals->Sum(2);
    // piece by piece rather than formatted: the line is written again at every typed cell
    QString text;
    text.reserve(192);
    text += TWalletGridView::TotalsTitle(GridView);
    text += QStringLiteral(" : solde antérieur ");
    text += MoneyText(0, FTotals->Sum(0));
    text += QStringLiteral(" · payé ");
    text += MoneyText(1, FTotals->Sum(1));
    text += QStringLiteral(" · consommé ");
    text += MoneyText(2, FTotals->Sum(2));
    text += QStringLiteral(" · solde ");
    text += MoneyText(3, balance);
    TotalsLabel->setText(text);
    // told once: a tool tip set again is an event sent again, at every correction
    if (TotalsLabel->toolTip().isEmpty())
        TotalsLabel->setToolTip(QStringLiteral("Sommes exactes des porte-monnaie chargés, corrections non validées comprises ; "
                                               "solde = solde antérieur + payé − consommé."));
}

void TFMAJData::closeEvent(QCloseEvent* event)
{
    // a running selection or commit is stopped first; the window closes once it has ended
    if (Busy()) {
        // FCloseRequested makes RunInBackground's guard post the close again once the work has
        // ended.
        FCloseRequested = true;
        FTask->Cancel();
        event->ignore();
        return;
    }
    // the system ends the program: no question, the corrections stay in the recovery store
    if (FEnding)
        return FRecovery->Keep();
    // a cell that cannot be posted keeps the window open, as a refusal does
    bool mayClose = false;
    // mayClose starts false, so if the call fails before assigning it, the window stays open.
    ErrorGuard::Run([&] { mayClose = MayDiscardChanges(); });
    // The recovery store is emptied only when closing is accepted.
    event->setAccepted(mayClose);
    if (mayClose)
        FRecovery->Discard();
}
