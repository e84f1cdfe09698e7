#pragma once

#include <memory>
#include "platform/dataset/ClientDataSet.h"

#include <QString>
#include <QWidget>

class QPushButton;
class TFormSelection;
class TSkinLabel;

namespace Ui {
class TFrameSelect;
}

/// One-line selector over a reference table: its name, "Tous" or "Sélection", and a button
/// opening the multi-choice dialog. The selection is the check marks of that dialog, which
/// the frame owns and keeps between showings. Its condition is the dialog's check-list
/// condition: empty while everything is checked.
class TFrameSelect : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSelect(QWidget* parent = nullptr);
    ~TFrameSelect() override;

    /// Loads the table from `DataSet` (its SQL set beforehand, columns "ID" and
    /// "designation"), headed by "Aucun", everything checked; conditions test `Fieldname`.
    /// Dataset errors go through; the label keeps the caption set before.
    void SetupSelection(TDataSet* DataSet, const QString& Fieldname, const QString& Designation);
    /// The check-list's condition; empty before SetupSelection.
    QString GetSQLClause(bool WithAnd);

    /// The dialog, null before SetupSelection.
    TFormSelection* SelectionForm() const { return FSelectionForm; }

    TSkinLabel* LabelDesignation;
    TSkinLabel* LabelTous;
    QPushButton* BtnSelect;

public slots:
    /// Shows the dialog modally, then says whether everything is selected.
    void BtnSelectClick();

private:
    void LoadSelection(TDataSet* DataSet, const QString& Fieldname, const QString& Designation);

    std::unique_ptr<Ui::TFrameSelect> ui;
    TFormSelection* FSelectionForm = nullptr;
};
