#pragma once

#include "ui_FrameSelectPorteMonnaieUnit.h"

#include <QList>
#include <QString>
#include <QWidget>

class TQRVComboBox;

/// The wallet filter: service, sub-service ("Forfait"/"Ticket"), year and term, each a
/// filter combo box on its PORTE_MONNAIE column. No entry is selected at first, so nothing
/// restricts until the operator chooses. The designed components (GroupBox1, the labels,
/// ComboService, ComboForfait, ComboAnnee, ComboTrimestre) are members under their layout names.
class TFrameSelectPorteMonnaie : public QWidget, public Ui::TFrameSelectPorteMonnaie {
    Q_OBJECT
public:
    explicit TFrameSelectPorteMonnaie(QWidget* parent = nullptr);

    /// The conditions of the frame's combo boxes in their order, joined by " and "; empty
    /// when none restricts. With WithAnd, the first one is preceded by " and " too.
    QString GetWhereClause(bool WithAnd);
};

/// Sets the combo box's field and flags (no "Aucun"; the no-choice entry when
/// AllServicesEntry), then fills it with FillServiceItems.
void FillServiceCombo(TQRVComboBox* Combo, const QList<int>& Codes, bool AllServicesEntry, const QString& FieldName);
/// Replaces the entries with the service names of `Codes` (code 6 skipped), headed by
/// "Tous services" (identifier 6) when AllServicesEntry; entry 0 is selected.
void FillServiceItems(TQRVComboBox* Combo, const QList<int>& Codes, bool AllServicesEntry);
