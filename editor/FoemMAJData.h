#pragma once

#include "editor/WorkWatch.h"
#include "ui_FoemMAJData.h"

#include "platform/values/Bcd.h"

#include <QList>
#include <cstdint>
#include <QString>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QCloseEvent;
class QMenu;
class QShortcut;
class TBackgroundTask;
class TClientDataSet;
class TDataSetProvider;
class TDataSetTotals;
class TDataSource;
class TRecoveryLink;
class TGridActions;
class TRowLoader;
class TSQLQuery;
class EUpdateErrors;
class ECommitInDoubt;
struct TCurrentValues;
struct TJournalEntry;
struct TUpdateBatch;
struct TUpdateFailure;
class TWalletGridView;

/// The wallet editing window, the program's main window: filters and a free condition narrow
/// the wallets, "Sélectionner" loads them, the grid corrects the three amounts in place and
/// "Valider" writes every correction in one transaction. Its query works on the connection
/// module's `Database`, which must exist before the window; building the window queries the
/// population frame's lists on the shared connection, and their errors reach the creator.
/// The designed components (Panel1, Label1, Label2, ButtonSelect, Valider, EditWhere,
/// FrameSelectPorteMonnaie1, Frame_SelectIndiv1, DBGrid1) are members under their layout names,
/// with the status area under the grid (StatusLabel, TotalsLabel, ButtonStop).
///
/// A selection and a commit run off the GUI thread: the window stays alive, says what runs
/// and for how long, and the operator may stop it (ButtonStop, Esc). Meanwhile nothing else
/// of the window reaches the database or the wallets.
class TFMAJData : public QWidget, public Ui::TFMAJData {
    Q_OBJECT
public:
    explicit TFMAJData(QWidget* parent = nullptr);
    ~TFMAJData() override;

    /// The statement's fixed parts.
    static QString BaseStatement();
    static QString OrderClause();
    static QString PendingChangesQuestion();
    static QString CancelAllQuestion(int modified, int deleted);

    TSQLQuery* SQLQuery1;
    TDataSetProvider* DataSetProvider1;
    TClientDataSet* CDS;
    TDataSource* DataSource1;

    /// The grid's context menu and its keys.
    QAction* ActionRevert;
    QAction* ActionRevertAll;
    QAction* ActionExport;
    /// Widths, sort, find, layout and keys of the grid.
    TWalletGridView* GridView = nullptr;

    /// Whether a selection or a commit is running.
    bool Busy() const;
    /// Rows the running selection has fetched so far (0 while the engine sorts them).
    std::uint32_t RowsFetched() const;
    /// The sums of the loaded wallets' amounts.
    const TDataSetTotals& Totals() const { return *FTotals; }
    /// The journal's folder (a Windows path of the suite): "Journal" in the installation folder.
    QString JournalFolder() const;
    /// The recovery store's link: what it keeps of the pending corrections.
    TRecoveryLink* Recovery() const { return FRecovery; }
    /// Closes without questions, the pending corrections kept in the recovery store for the
    /// next start (the system asks the program to end).
    void EndKeepingCorrections()
    {
        FEnding = true;
        close();
    }

public slots:
    /// Loads the wallets that the filters and the free condition select.
    void ButtonSelectClick();
    /// Writes the pending corrections in one transaction; on refusal nothing is written, the
    /// operator is told which wallets and why, and every correction stays pending.
    void ValiderClick();
    /// The population frame's "..." button: the frame's own search.
    void Frame_SelectIndiv1ButtonOneIndivClick();
    /// Stops the selection or the commit that runs: asked twice, the connection is cut.
    void StopClick();
    /// The current wallet back to its loaded values.
    void RevertCurrent();
    /// Every correction dropped, deleted wallets back, after a question.
    void RevertAll();
    /// The grid's rows, as shown, into a file a spreadsheet opens.
    void ExportClick();

protected:
    friend class TWalletGridView;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class TRecoveryLink;
    /// Whether pending corrections may be dropped: true when there are none, else the
    /// operator's answer.
    bool MayDiscardChanges();
    /// Runs `work` off the GUI thread, watched as a work of `kind`; raises what the work
    /// raised. Only the stop reaches the window meanwhile.
    void RunInBackground(TWorkWatch::TKind kind, const std::function<void()>& work);
    void SetBusy(bool busy);
    void ShowProgress();

    void Refused(const EUpdateErrors& errors);
    /// Reads again the wallets of `failures` somebody else changed; those found as typed are
    /// taken as written and leave `failures`. The others' values.
    std::vector<TCurrentValues> ReadConflicts(std::vector<TUpdateFailure>& failures);
    /// Lets the operator settle each wallet somebody else changed (`written` were found as typed).
    void SettleConflicts(const std::vector<TCurrentValues>& current, int written);
    /// After a commit of unknown outcome: the pending changes read back first, those written
    /// taken as such. Whether anything is left to write.
    bool ReadBackFirst();
    void SettleCommitInDoubt(const TUpdateBatch& batch, const ECommitInDoubt& error, const QList<TJournalEntry>& entries,
                             int modified, int deleted);
    /// After a commit: the change log merged, the journal written, the status said.
    void Committed(const QList<TJournalEntry>& entries, int modified, int deleted);
    void WriteJournal(const QList<TJournalEntry>& entries);
    /// What the database holds now for the changes of `batch` in `rows`, read off the GUI thread.
    std::vector<TCurrentValues> ReadCurrent(const TUpdateBatch& batch, const std::vector<std::uint32_t>& rows);
    void MakeCurrent(std::uint32_t row);

    void ShowContextMenu(const QPoint& position);
    /// The menu's entries available for the current wallet.
    void UpdateActions();
    /// The status line and the totals, from the wallets and the last event.
    void UpdateStatus();
    void UpdateTotals();
    /// The text of sum `i` of the totals line: a typed cell changes two of the four sums.
    const QString& MoneyText(size_t i, const TBcdSum& sum);
    void SetEvent(const QString& text);

    TBackgroundTask* FTask;
    TDataSetTotals* FTotals;
    TGridActions* FActions;
    QMenu* FMenu;
    QShortcut* FStopKey;
    TWorkWatch FWatch;
    /// Stops the running work as the watch says: a cancel of the engine's call, then a cut.
    std::function<void()> FCancelWork;
    bool FBusy = false;
    TRowLoader* FLoader = nullptr;
    /// Statements the running commit has run, written by the worker.
    std::atomic<int> FProgress = 0;
    /// Changes the running commit writes.
    int FChanges = 0;
    QString FEvent;
    QString FExportFolder;
    bool FCloseRequested = false;
    /// The last commit's answer was lost and reading back failed too.
    bool FOutcomeUnknown = false;
    TRecoveryLink* FRecovery;
    bool FEnding = false;
    /// The totals line's sums as last written, with their texts.
    std::array<std::optional<std::pair<TBcdSum, QString>>, 4> FMoneyShown;
};
