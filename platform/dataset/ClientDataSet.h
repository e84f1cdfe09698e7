#pragma once

#include "platform/dataset/Field.h"
#include "platform/dataset/RecordStore.h"

#include <QFlags>
#include <QList>
#include <QObject>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

class TDataSetProvider;
class TFilterExpression;
class TKeyComparator;
class TRowLoader;
struct TFieldDef;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit };

enum class TIndexOption {
    ixDescending = 1,
    ixCaseInsensitive = 2,
};
Q_DECLARE_FLAGS(TIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TIndexOptions)

enum class TLocateOption { loCaseInsensitive = 1, loPartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

struct TIndexDef {
    QString Name;
    QString Fields;       ///< field names separated by ';'
    TIndexOptions Options;
    QString DescFields;   ///< fields ordered downwards even without ixDescending
    QString CaseInsFields;
    int GroupingLevel = 0;
};

class TClientDataSet;

/// The index definitions of a dataset. The list is a description: Clear empties it without
/// dropping the dataset's live indexes, and Update lists the live indexes again. Names are
/// compared exactly, letter case included.
class TIndexDefs {
public:
    explicit TIndexDefs(TClientDataSet& owner) : FOwner(owner) {}
    int Count() const { return int(FDefs.size()); }
    const TIndexDef& operator[](int i) const { return FDefs[i]; }
    TIndexDef& operator[](int i) { return FDefs[i]; }
    TIndexDef* Find(const QString& name);
    void Add(const TIndexDef& def) { FDefs.append(def); }
    void Clear() { FDefs.clear(); }
    /// Lists the dataset's live indexes.
    void Update();

private:
    TClientDataSet& FOwner;
    QList<TIndexDef> FDefs;
};

/// One change of the change log: whether the row was deleted, and the values its fields had
/// when it was loaded (or as they were read again when the change was rebased). An original
/// value is kept only once its field has been written; until then the store holds it. Its
/// current values are in the record store. Read the originals through OriginalValue.
struct TRowChange {
    bool Deleted = false;
    /// By field index.
    std::vector<QVariant> Original;
    std::vector<bool> Kept;
    /// Whether the stored value differs from the original one.
    std::vector<bool> Changed;
};

/// Where the current record stands in the change log.
enum class TUpdateStatus { usUnmodified, usModified, usDeleted };

/// An in-memory dataset filled by a provider, with a cursor, an edit buffer, a change log
/// that the provider turns back into SQL, a filter evaluated in memory and named indexes.
/// It raises EDatabaseError for every misuse, with the texts the user reads.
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
    int FieldCount() const { return int(FFields.size()); }
    TField& Fields(int index) const { return *FFields[size_t(index)]; }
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
    int ChangeCount() const { return int(FChanges.size()); }
    /// Gives every changed row its loaded values back and restores deleted rows.
    void CancelUpdates();
    /// Posts a pending edit, then has the provider write the change log in one transaction.
    /// On success the log is emptied; on failure it stays whole and the error is raised
    /// (EUpdateErrors when the database refused changes). Returns the number of rows written.
    int ApplyUpdates(int maxErrors);
    /// Takes every change of the log as written: the provider wrote it, or the database was
    /// found to hold it. Deleted rows are gone for good; the others keep their values.
    void MergeChangeLog();
    const std::map<std::uint32_t, TRowChange>& ChangeLog() const { return FChanges; }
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
    int ModifiedCount() const { return ChangeCount() - FDeletedCount; }
    int DeletedCount() const { return FDeletedCount; }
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

    // --- filter -----------------------------------------------------------------------
    /// An expression on the dataset's own fields: =, <>, <, >, <=, >=, is [not] null, and,
    /// or, not, parentheses, integer, decimal and quoted text literals.
    QString Filter() const { return FFilterText; }
    void SetFilter(const QString& filter);
    bool Filtered() const { return FFiltered; }
    /// Switching the filter on or off moves to the first record.
    void SetFiltered(bool filtered);

    // --- indexes ----------------------------------------------------------------------
    TIndexDefs IndexDefs;
    QString IndexName() const { return FIndexName; }
    /// Orders the records by the live index, or by the definition, of that name; empty
    /// gives the order of the statement.
    void SetIndexName(const QString& name);
    void AddIndex(const QString& name, const QString& fields, TIndexOptions options,
                  const QString& descFields = {}, const QString& caseInsFields = {}, int groupingLevel = 0);
    /// The live indexes, built by AddIndex or from a definition.
    const QList<TIndexDef>& LiveIndexes() const { return FLiveIndexes; }

    // --- controls ---------------------------------------------------------------------
    /// Until the matching EnableControls the controls that show the dataset are told
    /// nothing, and observers of rows and of the change log neither; then they are reset
    /// once, so that several changes in a row cost a grid one update. Calls nest.
    void DisableControls();
    void EnableControls();

    // --- access by position, for grids --------------------------------------------------
    QVariant ValueAt(int recIndex, int field) const;
    QString DisplayTextAt(int recIndex, int field) const;
    /// Stored row of the record at `recIndex` (0-based, in the visible order).
    std::uint32_t RowAt(int recIndex) const { return FViewIsIdentity ? std::uint32_t(recIndex) : FView[size_t(recIndex)]; }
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
    void ClearEditBuffer();
    QVariant ReadStore(std::uint32_t row, int field) const;
    void WriteStore(std::uint32_t row, int field, const QVariant& value);
    bool IsLive(std::uint32_t row) const;
    /// The change of `row`, made empty when there was none.
    std::map<std::uint32_t, TRowChange>::iterator ChangeOf(std::uint32_t row);
    /// Writes a field of a changed row, keeping its original value first.
    void WriteChanged(std::uint32_t row, TRowChange& change, int field, const QVariant& value);
    /// Drops the change of `row`, if any.
    void EraseChange(std::map<std::uint32_t, TRowChange>::iterator change);
    /// Raises EDatabaseError unless `row` is a stored row still known to the dataset.
    void CheckRow(std::uint32_t row) const;
    void CheckCurrentValues(const std::vector<QVariant>& current) const;
    /// Where stored row `row` belongs among the records, by halving.
    size_t PlaceInView(std::uint32_t row) const;
    /// Position of stored row `row` among the records, -1 when it is not one of them.
    int RecIndexOf(std::uint32_t row) const;
    void MakeViewExplicit();
    /// Takes the record at `recIndex` out of the records, keeping the cursor on its record
    /// (or, for the current one, moving on as a deletion does).
    void RemoveRecord(int recIndex);
    /// Puts stored row `row` back among the records, where the order puts it, when it passes
    /// the filter.
    void InsertRecord(std::uint32_t row);
    void RebuildView(bool notify);
    /// Stored rows that are not deleted, in store order.
    std::vector<std::uint32_t> LiveRows() const;
    /// Orders rows by the current index, if any; equal keys keep their order.
    void SortByIndex(std::vector<std::uint32_t>& rows) const;
    TKeyComparator IndexComparator(const TIndexDef& index) const;
    /// Makes `recIndex` current, and says so when it changes (or when forced, after the
    /// records themselves changed).
    void MoveTo(int recIndex, bool force = false);
    void MoveToFirst(bool force);
    void SetState(TDataSetState state);
    void DropNonPersistentFields();
    const TIndexDef* FindLiveIndex(const QString& name) const;

    std::vector<std::unique_ptr<TField>> FFields;
    TRecordStore FStore;
    TDataSetState FState = TDataSetState::dsInactive;
    TDataSetProvider* FProvider = nullptr;

    // visible records: stored rows in index order, live and passing the filter
    std::vector<std::uint32_t> FView;
    bool FViewIsIdentity = true;
    std::vector<bool> FRemoved; // deletions already written to the database

    int FCurrent = -1;
    bool FEof = true;
    bool FBof = true;

    // the edit buffer holds only the fields set since Edit
    std::uint32_t FEditRow = 0;
    std::vector<QVariant> FEditBuffer;
    std::vector<char> FEditSet;
    std::vector<int> FEditFields;

    std::map<std::uint32_t, TRowChange> FChanges;
    int FDeletedCount = 0;

    QString FFilterText;
    bool FFiltered = false;
    std::unique_ptr<TFilterExpression> FFilter;

    QString FIndexName;
    QList<TIndexDef> FLiveIndexes;

    int FControlsDisabled = 0;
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
