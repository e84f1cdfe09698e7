#pragma once

#include <memory>
#include <QList>
#include <QString>
#include <QWidget>

class QGroupBox;
class QLabel;
class TQRVComboBox;
class TQRVDatasetComboBox;

namespace Ui {
class TFrameSelectPorteMonnaie;
}

/// The wallet filter: service, sub-service ("Forfait"/"Ticket"), year and term, each a
/// filter combo box on its PORTE_MONNAIE column. No entry is selected at first, so nothing
/// restricts until the operator chooses.
class TFrameSelectPorteMonnaie : public QWidget {
    Q_OBJECT
public:
    explicit TFrameSelectPorteMonnaie(QWidget* parent = nullptr);
    ~TFrameSelectPorteMonnaie() override;

    /// The conditions of the frame's combo boxes in their order, joined by " and "; empty
    /// when none restricts. With WithAnd, the first one is preceded by " and " too.
    QString GetWhereClause(bool WithAnd);

    QGroupBox* GroupBox1;
    QLabel* Label3;
    TQRVDatasetComboBox* ComboService;
    TQRVDatasetComboBox* ComboForfait;
    QLabel* Label6;
    QLabel* Label4;
    TQRVComboBox* ComboAnnee;
    QLabel* Label5;
    TQRVComboBox* ComboTrimestre;

private:
    std::unique_ptr<Ui::TFrameSelectPorteMonnaie> ui;
};

/// Sets the combo box's field and flags (no "Aucun"; the no-choice entry when
/// AllServicesEntry), then fills it with FillServiceItems.
void FillServiceCombo(TQRVComboBox* Combo, const QList<int>& Codes, bool AllServicesEntry, const QString& FieldName);
/// Replaces the entries with the service names of `Codes` (code 6 skipped), headed by
/// "Tous services" (identifier 6) when AllServicesEntry; entry 0 is selected.
void FillServiceItems(TQRVComboBox* Combo, const QList<int>& Codes, bool AllServicesEntry);
