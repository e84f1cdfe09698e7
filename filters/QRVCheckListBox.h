#pragma once

#include "filters/QRVControlsInterface.h"
#include "platform/dataset/ClientDataSet.h"

#include <QListWidget>
#include <QStringList>

/// A check-list whose entries carry hidden identifiers (ItemIDList, parallel to the
/// entries). The check marks are the whole selection state.
class TQRVCheckListBox : public QListWidget {
    Q_OBJECT
    Q_PROPERTY(int Columns READ Columns WRITE SetColumns)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
public:
    explicit TQRVCheckListBox(QWidget* parent = nullptr);

    QStringList& ItemIDList() { return FItemIDList; }
    const QStringList& ItemIDList() const { return FItemIDList; }

    /// Appends an entry with a check box; the caller keeps ItemIDList parallel.
    void AddCheckItem(const QString& Caption, bool Checked);
    bool Checked(int index) const;
    void SetChecked(int index, bool Value);

    /// Identifiers of the checked entries, in entry order. The list belongs to the control
    /// and is rebuilt by each call. EListError when the identifiers fall short.
    const QStringList& GetCheckedIDs();
    bool AllChecked();
    bool NoneChecked() const;

    /// Entries are laid out top to bottom in this many columns; 0 for a plain list.
    int Columns() const { return FColumns; }
    void SetColumns(int Value);
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Value);

public slots:
    void CheckAll();
    void UnCheckAll();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateGrid();

    QStringList FItemIDList;
    QStringList FCheckedIDList;
    int FColumns = 0;
    int FItemHeight = 0;
};

/// A check-list filled from a dataset, optionally headed by the none entry (identifier
/// "-1", rows whose column is null). The checked entries become a membership condition
/// " (Fieldname in (3,5) or Fieldname is null) "; all or none checked restricts nothing.
class TQRVDatasetCheckListBox : public TQRVCheckListBox, public IQRVSQLControl {
    Q_OBJECT
    Q_PROPERTY(QString Fieldname READ Fieldname WRITE SetFieldname)
    Q_PROPERTY(QString FieldLabel READ FieldLabel WRITE SetFieldLabel)
    Q_PROPERTY(bool StringIdentifiers READ StringIdentifiers WRITE SetStringIdentifiers)
    Q_PROPERTY(QString NoneSelectionDesignation READ NoneSelectionDesignation WRITE SetNoneSelectionDesignation)
public:
    explicit TQRVDatasetCheckListBox(QWidget* parent = nullptr);

    const QString& Fieldname() const { return FFieldname; }
    void SetFieldname(const QString& Value) { FFieldname = Value; }
    const QString& FieldLabel() const { return FFieldLabel; }
    void SetFieldLabel(const QString& Value) { FFieldLabel = Value; }
    bool StringIdentifiers() const { return FStringIdentifiers; }
    void SetStringIdentifiers(bool Value) { FStringIdentifiers = Value; }
    /// Caption of the none entry at the next load; empty gives "Aucun".
    const QString& NoneSelectionDesignation() const { return FNoneSelectionDesignation; }
    void SetNoneSelectionDesignation(const QString& Value) { FNoneSelectionDesignation = Value; }
    /// Entry 0 is the none entry; set by each LoadFromDataSet.
    bool HasNoneItem() const { return FHasNoneItem; }

    /// Rebuilds the entries from `DataSet` (reopened; columns "designation" and "ID", any
    /// letter case), headed by the none entry when asked, every entry checked. The dataset is
    /// left open after its last row. Dataset errors go through; the entries added before stay.
    virtual void LoadFromDataSet(TDataSet* DataSet, bool WithNoneItem);

    QString GetSQLClause(bool WithAnd) override;
    void AppendSQLClause(QString& Where) override;
    /// FieldLabel, " : ", then GetCheckedCaptions(Separator).
    QString GetFilterDescription(const QString& Separator) override;
    /// Captions of the checked entries joined by ",", then Separator; empty when all or none
    /// are checked or the control is disabled.
    QString GetCheckedCaptions(const QString& Separator) const;

    static QString NoneID() { return QStringLiteral("-1"); }
    static QString NoneCaption() { return QStringLiteral("Aucun"); }

private:
    QString FFieldname;
    QString FFieldLabel;
    bool FHasNoneItem = false;
    bool FStringIdentifiers = false;
    QString FNoneSelectionDesignation;
};

/// The identifiers joined by commas, each quoted in double quotes (its own doubled) when it
/// holds a blank, a control character, a comma or a double quote.
QString CommaText(const QStringList& list);
