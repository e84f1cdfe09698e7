#pragma once

#include "platform/dataset/ChangeLog.h"
#include "platform/dataset/DataSetIndexes.h"
#include "platform/dataset/EditBuffer.h"
#include "platform/dataset/Field.h"
#include "platform/dataset/FieldList.h"
#include "platform/dataset/KeyComparator.h"
#include "platform/dataset/RecordStore.h"
#include "platform/dataset/RecordView.h"
#include "platform/dataset/RowStates.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

class TDataSetProvider;
class TFilterExpression;
class TRowLoader;
struct TFieldDef;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit };

enum class TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

/// Where the current record stands in the change log.
enum class TUpdateStatus { usUnmodified, usModified, usDeleted };

/// An in-memory dataset filled by a provider, with a cursor, an edit buffer, a change log
/// that the provider turns back into SQL, a filter evaluated in memory and named indexes.
/// It raises EDatabaseError for every misuse, with the texts the user reads.
///
/// A façade over plain pieces that know nothing of each other: the record store (the rows),
/// the change log (what is pending), the record view (which rows are records, in which order)
/// and the edit buffer; it keeps them in step and tells the controls. It belongs to one
/// thread: a worker is handed a copy of what it needs (TDataSetProvider::MakeUpdateBatch).
class TClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit TClientDataSet(QObject* owner = nullptr);
    ~TClientDataSet() override;

    // --- provider ---------------------------------------------------------------------
    /// Name of a provider among the owner's children, used when no provider is bound.
    QString ProviderName;
    /// Binds the dataset to a provider in the same process.
    void SetProvider(TDataSetProvider* provider);
    /// The bound provider, else the one named by ProviderName, else null.
    TDataSetProvider* Provider() const;
    /// SQL text handed to the provider, which runs it instead of its query's own text.
    QString CommandText;

    // --- state ------------------------------------------------------------------------
    bool Active() const { return FState != TDataSetState::dsInactive; }
    /// Opening asks the provider for every row at once; closing drops rows, change log,
    /// live indexes and the fields that are not persistent.
    virtual void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    /// Has the provider run CommandText as a statement without rows.
    virtual void Execute();
    /// Descriptions of the persistent fields, for a loader that fetches the rows elsewhere
    /// (another thread): then AdoptRows.
    std::vector<TFieldDef> PersistentFieldDefs() const;
    /// Takes the loader's rows (and its fields, when it made them from the statement) and
    /// opens on them, with one reset of the controls.
    void AdoptRows(TRowLoader& loader);
    TDataSetState State() const { return FState; }

    // --- fields -----------------------------------------------------------------------
    /// A persistent field; the statement must return a column of that name.
    TField& DefineField(const QString& name, TFieldType type, int size = 0, int precision = 0);
    int FieldCount() const { return FFields.Count(); }
    /// Changes whenever a field is added or dropped (see TFieldList::Generation).
    std::uint64_t FieldsGeneration() const { return FFields.Generation(); }
    /// The fields a change of the dataset can write: those not read-only, and those updates
    /// write back (a conflict settled reads them again). What an action keeps of a row.
    std::vector<int> WritableFields() const;
    TField& Fields(int index) const { return FFields[index]; }
    TField* FindField(const QString& name) const;
    TField& FieldByName(const QString& name) const;

    // --- cursor -----------------------------------------------------------------------
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    /// 1-based position of the current record, 0 when there is none.
    int RecNo() const { return FCurrent + 1; }
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return FEof; }
    bool Bof() const { return FBof; }
    /// Moves to the first record, in the current order and under the filter, whose fields
    /// (names separated by ';') hold `keyValues` (one value, or a QVariantList).
    bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);

    // --- editing ----------------------------------------------------------------------
    void Edit();
    void Post();
    void Cancel();
    /// Deletes the current record; the provider deletes its row at the next ApplyUpdates.
    void Delete();
    /// Refused: rows come only from the provider.
    void Append();
    /// Posts the record being edited, if any.
    void CheckBrowseMode();

    // --- change log -------------------------------------------------------------------
    int ChangeCount() const { return FChangeLog.Count(); }
    /// Gives every changed row its loaded values back and restores deleted rows.
    void CancelUpdates();
    /// Posts a pending edit, then has the provider write the change log in one transaction.
    /// On success the log is emptied; on failure it stays whole and the error is raised
    /// (EUpdateErrors when the database refused changes). No error is tolerated: `maxErrors`
    /// must be 0. Returns the number of rows written.
    int ApplyUpdates(int maxErrors);
    /// Takes every change of the log as written: the provider wrote it, or the database was
    /// found to hold it. Deleted rows are gone for good; the others keep their values.
    void MergeChangeLog();
    const TChangeLog& ChangeLog() const { return FChangeLog; }
    /// Value of field `field` of stored row `row`, whether visible, filtered out or deleted.
    QVariant StoredValue(std::uint32_t row, int field) const;
    /// Value of field `field` of stored row `row` as loaded (or as read again by a rebase).
    QVariant OriginalValue(std::uint32_t row, int field) const;
    /// Whether stored row `row` is one of the records: neither deleted (pending or written)
    /// nor forgotten. A filter does not matter.
    bool IsLiveRow(std::uint32_t row) const;

    /// The current record in the change log, as posted (an edit in progress is not in the log).
    TUpdateStatus UpdateStatus() const;
    /// Whether field `field` of the record at `recIndex` holds a posted value that differs
    /// from the loaded one, still to be written.
    bool FieldChangedAt(int recIndex, int field) const;
    /// Whether the record at `recIndex` has a change still to be written.
    bool RowHasChange(int recIndex) const;
    /// Changes of the log that are modifications, and deletions.
    int ModifiedCount() const { return FChangeLog.ModifiedCount(); }
    int DeletedCount() const { return FChangeLog.DeletedCount(); }
    /// Gives the current record its loaded values back; its change leaves the log. An edit in
    /// progress is cancelled first.
    void RevertRecord();

    // --- conflicts: after the database refused changes ----------------------------------
    // `current` holds, by field index, what the database holds now in the fields that
    // updates write (pfInUpdate), as TDataSetProvider::ReadCurrentValues reads them; other
    // entries are not read. An edit in progress is posted first.
    /// The pending change of `row` is conditioned from now on on `current` (its original
    /// values); the fields the operator did not change show `current`, the others keep the
    /// operator's values. A change left with nothing to write leaves the log.
    void RebaseChange(std::uint32_t row, const std::vector<QVariant>& current);
    /// Drops the change of `row`: its fields take `current` as loaded values (those updates
    /// do not write, their loaded ones), and a deleted row comes back.
    void DiscardChange(std::uint32_t row, const std::vector<QVariant>& current);
    /// Someone else deleted the row: its change is dropped and it leaves the records as if
    /// its deletion had been written.
    void ForgetRow(std::uint32_t row);

    // --- many rows at once, for the grid's actions and their undo (ClientDataSetRows.cpp) ---
    /// `fields` of stored `rows` as they stand now.
    TRowStates SaveRows(std::vector<std::uint32_t> rows, std::vector<int> fields) const;
    /// Puts rows back as saved: values, change log, and records back or gone as their
    /// deletion says. An edit in progress is cancelled first; one ChangeLogChanged at the end.
    void RestoreRows(const TRowStates& states);
    /// Writes `values` (row by row, each in the order of `fields`) as posted edits: all are
    /// converted by their fields first, so that a refused one changes nothing.
    void WriteRows(const std::vector<std::uint32_t>& rows, const std::vector<int>& fields, const std::vector<QVariant>& values);
    /// Deletes stored rows as Delete does the current one.
    void DeleteRows(const std::vector<std::uint32_t>& rows);
    /// While many rows change at once: an observer of single rows may wait for ChangeLogChanged.
    bool ChangingRows() const { return FChangingRows; }

    // --- filter -----------------------------------------------------------------------
    /// An expression on the dataset's own fields: =, <>, <, >, <=, >=, is [not] null, and,
    /// or, not, parentheses, integer, decimal and quoted text literals.
    QString Filter() const { return FFilterText; }
    void SetFilter(const QString& filter);
    bool Filtered() const { return FFiltered; }
    /// Switching the filter on or off moves to the first record.
    void SetFiltered(bool filtered);

    // --- row filter (ClientDataSetRowFilter.cpp) ---------------------------------------
    /// Keeps, among the loaded rows, those that `select` keeps, beside the filter above; none
    /// keeps every row. The current record stays current when it is kept. A close drops it.
    void SetRowFilter(TRecordView::TSelect select);
    bool HasRowFilter() const { return bool(FRowFilter); }
    /// Rows neither deleted nor forgotten, whatever the filters keep.
    int LiveRowCount() const;

    // --- indexes ----------------------------------------------------------------------
    TIndexDefs IndexDefs;
    QString IndexName() const { return FIndexName; }
    /// Orders the records by the live index, or by the definition, of that name; empty
    /// gives the order of the statement.
    void SetIndexName(const QString& name);
    void AddIndex(const QString& name, const QString& fields, TIndexOptions options,
                  const QString& descFields = {}, const QString& caseInsFields = {}, int groupingLevel = 0);
    /// The live indexes, built by AddIndex or from a definition.
    const QList<TIndexDef>& LiveIndexes() const { return FIndexes.List(); }

    // --- controls ---------------------------------------------------------------------
    /// Until the matching EnableControls the controls that show the dataset are told
    /// nothing, and observers of rows and of the change log neither; then they are reset
    /// once, so that several changes in a row cost a grid one update. Calls nest.
    void DisableControls();
    void EnableControls();
    /// While Reset is signalled for a new order or filter only: the stored rows and their
    /// values are as they were, so that figures over every row need not be read again.
    bool ResetKeepsRows() const { return FResetKeepsRows; }

    // --- access by position, for grids --------------------------------------------------
    QVariant ValueAt(int recIndex, int field) const;
    QString DisplayTextAt(int recIndex, int field) const;
    /// Stored row of the record at `recIndex` (0-based, in the visible order).
    std::uint32_t RowAt(int recIndex) const { return FView.RowAt(recIndex); }
    /// Positions among the records of stored `rows`, in their order, -1 for a row not among
    /// them (deleted, filtered out); found at once, whatever the order shown.
    std::vector<int> RecIndexesOf(const std::vector<std::uint32_t>& rows) const;
    const TRecordStore& Store() const { return FStore; }

signals:
    /// Every record may have changed (open, close, order, filter, CancelUpdates): observers
    /// that keep figures read everything again.
    void AboutToReset();
    void Reset();
    void RecordChanged(int recIndex);
    void AboutToRemoveRecord(int recIndex);
    void RecordRemoved(int recIndex);
    /// A record comes back (a deletion dropped) at `recIndex`.
    void AboutToInsertRecord(int recIndex);
    void RecordInserted(int recIndex);
    /// Around every change of one stored row's values or of whether it is live, outside the
    /// resets: the first is emitted while the row still holds its former values.
    void StoredRowAboutToChange(std::uint32_t row);
    void StoredRowChanged(std::uint32_t row);
    /// The change log changed: an entry came, went or now holds other values.
    void ChangeLogChanged();
    /// The cursor moved to `recIndex` (0-based; -1 when there is no record).
    void CurrentChanged(int recIndex);
    void StateChanged();

protected:
    void CheckActive() const;

private:
    friend class TField;

    QVariant CurrentFieldValue(const TField& field) const;
    void SetCurrentFieldValue(const TField& field, const QVariant& value);
    /// A field of the record being edited: what was set, else what is stored.
    QVariant EditValue(int field) const;
    QVariant ReadStore(std::uint32_t row, int field) const;
    void WriteStore(std::uint32_t row, int field, const QVariant& value);
    bool IsLive(std::uint32_t row) const;
    /// Writes a field of a row, keeping its original value in the change log first.
    void WriteChanged(std::uint32_t row, int field, const QVariant& value);
    /// Raises EDatabaseError unless `row` is a stored row still known to the dataset.
    void CheckRow(std::uint32_t row) const;
    /// `current` converted by the fields that updates write; the other entries invalid.
    std::vector<QVariant> ReadBack(const std::vector<QVariant>& current) const;
    /// Position of stored row `row` among the records, -1 when it is not one of them.
    int RecIndexOf(std::uint32_t row) const;
    /// Takes the record at `recIndex` out of the records, keeping the cursor on its record
    /// (or, for the current one, moving on as a deletion does).
    void RemoveRecord(int recIndex);
    /// Puts stored row `row` back among the records, where the order puts it, when it passes
    /// the filter.
    void InsertRecord(std::uint32_t row);
    void RebuildView(bool notify);
    /// Stored rows that are not deleted, in store order.
    std::vector<std::uint32_t> LiveRows() const;
    /// The records follow the current index and the filter (at the next RebuildView).
    void ConfigureView();
    /// The filters of the records in one: the textual one, then the row filter.
    TRecordView::TSelect ViewSelect() const;
    TFieldLookup FieldLookup() const;
    /// Makes `recIndex` current, and says so when it changes (or when forced, after the
    /// records themselves changed).
    void MoveTo(int recIndex, bool force = false);
    void MoveToFirst(bool force);
    void SetState(TDataSetState state);
    /// Everything of an open dataset dropped: rows, changes, indexes, filter, the fields made
    /// from the statement.
    void ClearContents();

    TFieldList FFields;
    TRecordStore FStore;
    TDataSetState FState = TDataSetState::dsInactive;
    TDataSetProvider* FProvider = nullptr;

    /// The records: stored rows live and passing the filter, in the index's order.
    TRecordView FView;
    std::vector<bool> FRemoved; // deletions already written to the database
    /// Rows set in FRemoved: the status line counts the live rows at every typed cell.
    int FRemovedCount = 0;
    void MarkRemoved(std::uint32_t row);
    void ClearRemoved();

    int FCurrent = -1;
    bool FEof = true;
    bool FBof = true;

    TEditBuffer FEdit;
    TChangeLog FChangeLog;

    QString FFilterText;
    bool FFiltered = false;
    std::unique_ptr<TFilterExpression> FFilter;
    TRecordView::TSelect FRowFilter;

    QString FIndexName;
    TIndexList FIndexes;

    int FControlsDisabled = 0;
    bool FChangingRows = false;
    bool FResetKeepsRows = false;
};

/// The only kind of dataset this program has: a client dataset.
using TDataSet = TClientDataSet;

/// The texts of the data-access layer.
namespace DataSetTexts {
inline QString ClosedDataSet() { return QStringLiteral("Impossible d'effectuer cette opération sur un ensemble de données fermé"); }
inline QString MissingProvider() { return QStringLiteral("Fournisseur de données ou paquet de données manquant"); }
inline QString RecordNotFound() { return QStringLiteral("Enregistrement non trouvé ou modifié par un autre utilisateur"); }
inline QString TooManyRecords() { return QStringLiteral("La mise à jour a affecté plus d'un enregistrement"); }
}
