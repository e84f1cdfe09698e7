#pragma once

#include "filters/QRVControlsInterface.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QStringList>

/// A drop-down list whose entries carry hidden identifiers (ItemsIDs, parallel to the
/// items). The chosen entry becomes Fieldname=id, Fieldname='id' with StringIdentifiers, or
/// Fieldname is null for the entry "Aucun"; the no-choice entry restricts nothing.
/// The condition depends on the selected index and the identifiers only, never on the text.
class TQRVComboBox : public QComboBox, public IQRVSQLControl {
    Q_OBJECT
    Q_PROPERTY(QString Fieldname READ Fieldname WRITE SetFieldname)
    Q_PROPERTY(QString FieldLabel READ FieldLabel WRITE SetFieldLabel)
    Q_PROPERTY(bool WithNoneSelection READ WithNoneSelection WRITE SetWithNoneSelection)
    Q_PROPERTY(QString NoChoiceDesignation READ NoChoiceDesignation WRITE SetNoChoiceDesignation)
    Q_PROPERTY(bool NoChoiceAllowed READ NoChoiceAllowed WRITE SetNoChoiceAllowed)
    Q_PROPERTY(bool StringIdentifiers READ StringIdentifiers WRITE SetStringIdentifiers)
    Q_PROPERTY(QString text READ Text WRITE SetText)
    Q_PROPERTY(QStringList ItemsIDs READ ItemsIDs WRITE SetItemsIDs)
public:
    explicit TQRVComboBox(QWidget* parent = nullptr);

    /// Identifier of each entry, by position.
    QStringList& ItemsIDs() { return FItemsIDs; }
    const QStringList& ItemsIDs() const { return FItemsIDs; }
    void SetItemsIDs(const QStringList& Value) { FItemsIDs = Value; }

    const QString& Fieldname() const { return FFieldname; }
    void SetFieldname(const QString& Value) { FFieldname = Value; }
    const QString& FieldLabel() const { return FFieldLabel; }
    void SetFieldLabel(const QString& Value) { FFieldLabel = Value; }
    /// The flags only take effect at the next Clear.
    bool WithNoneSelection() const { return FWithNoneSelection; }
    void SetWithNoneSelection(bool Value) { FWithNoneSelection = Value; }
    bool NoChoiceAllowed() const { return FNoChoiceAllowed; }
    void SetNoChoiceAllowed(bool Value) { FNoChoiceAllowed = Value; }
    const QString& NoChoiceDesignation() const { return FNoChoiceDesignation; }
    void SetNoChoiceDesignation(const QString& Value) { FNoChoiceDesignation = Value; }
    bool StringIdentifiers() const { return FStringIdentifiers; }
    void SetStringIdentifiers(bool Value) { FStringIdentifiers = Value; }

    /// The displayed text; a single blank (the default no-choice entry) reads as empty.
    QString Text() const;
    /// Selects the entry showing `Value` (none when no entry does); an editable box shows it.
    void SetText(const QString& Value);

    /// Empties the list, then adds the no-choice entry and "Aucun" as the flags ask, both
    /// with an empty identifier; no entry is selected afterwards.
    void Clear();
    /// Appends an entry and selects entry 0.
    void AddIDItem(const QString& ID, const QString& Caption);
    /// Empty when no entry is selected. EListError when the identifiers fall short.
    QString GetSelectedID() const;
    /// -1 when the identifier is not a number or nothing is selected; never fails.
    int GetSelectedIDAsInteger() const;

    QString GetSQLClause(bool WithAnd) override;
    void AppendSQLClause(QString& Where) override;
    QString GetFilterDescription(const QString& Separator) override;

    static QString NoneCaption() { return QStringLiteral("Aucun"); }

private:
    QStringList FItemsIDs;
    QString FFieldname;
    QString FFieldLabel;
    bool FNoChoiceAllowed = false;
    QString FNoChoiceDesignation = QStringLiteral(" ");
    bool FWithNoneSelection = false;
    bool FStringIdentifiers = false;
};

/// A filter combo box filled from a dataset of identifiers and designations.
class TQRVDatasetComboBox : public TQRVComboBox {
    Q_OBJECT
public:
    explicit TQRVDatasetComboBox(QWidget* parent = nullptr);

    /// Clear, then one entry per row of `DataSet` (reopened; columns "designation" and
    /// "ID", any letter case), then selects entry 0. The dataset is left open after its last
    /// row. Dataset errors go through; the entries added before stay.
    void LoadFromDataSet(TDataSet* DataSet);
};
