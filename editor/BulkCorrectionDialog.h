#pragma once

#include "platform/values/Bcd.h"

#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

/// « Corriger la sélection… »: one amount set, added or taken away in one column for every
/// selected wallet, with the line that says what will be done before it is done.
class TBulkCorrectionDialog : public QDialog {
    Q_OBJECT
public:
    enum class TOperation { Set, Add, Subtract };
    struct TColumn {
        QString Title;
        int Scale = 2;
        int Precision = 15;
    };

    /// `wallets` selected; `columns` the editable amount columns, `current` the one offered.
    TBulkCorrectionDialog(int wallets, QList<TColumn> columns, int current, QWidget* parent = nullptr);

    int ColumnIndex() const;
    TOperation Operation() const;
    /// The amount typed: null for an empty one (only a "set" takes it: the amounts emptied).
    /// False when it is no amount.
    bool Amount(QVariant* value) const;

    /// « 40 porte-monnaie : Payé + 5,00 »
    static QString PreviewLine(int wallets, const QString& title, TOperation operation, const QVariant& amount);
    /// The new value of an amount `current` (null counts as zero for an addition or a
    /// subtraction); std::nullopt when the result does not fit the column.
    static std::optional<QVariant> Apply(TOperation operation, const QVariant& current, const QVariant& amount, int scale, int precision);

    QComboBox* ColumnBox;
    QRadioButton* SetButton;
    QRadioButton* AddButton;
    QRadioButton* SubtractButton;
    QLineEdit* AmountEdit;
    QLabel* Preview;
    QPushButton* OkButton;

private:
    void UpdatePreview();

    int FWallets;
    QList<TColumn> FColumns;
};
