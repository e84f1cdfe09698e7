#pragma once

#include "platform/dataset/ClientDataSet.h"
#include "ui_FrameSelection.h"

#include <QString>
#include <QWidget>

class TFormSelection;

/// One-line selector over a reference table: its name, "Tous" or "Sélection", and a button
/// opening the multi-choice dialog. The selection is the check marks of that dialog, which
/// the frame owns and keeps between showings. Its condition is the dialog's check-list
/// condition: empty while everything is checked. The designed components (LabelDesignation,
/// LabelTous, BtnSelect) are members under their layout names.
class TFrameSelect : public QWidget, public Ui::TFrameSelect {
    Q_OBJECT
public:
    explicit TFrameSelect(QWidget* parent = nullptr);

    /// Loads the table from `DataSet` (its SQL set beforehand, columns "ID" and
    /// "designation"), headed by "Aucun", everything checked; conditions test `Fieldname`.
    /// Dataset errors go through; the label keeps the caption set before.
    void SetupSelection(TDataSet* DataSet, const QString& Fieldname, const QString& Designation);
    /// The check-list's condition; empty before SetupSelection.
    QString GetSQLClause(bool WithAnd);

    /// The dialog, null before SetupSelection.
    TFormSelection* SelectionForm() const { return FSelectionForm; }

public slots:
    /// Shows the dialog modally, then says whether everything is selected.
    void BtnSelectClick();

private:
    void LoadSelection(TDataSet* DataSet, const QString& Fieldname, const QString& Designation);

    TFormSelection* FSelectionForm = nullptr;
};
