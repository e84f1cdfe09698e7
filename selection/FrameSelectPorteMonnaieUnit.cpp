#include "selection/FrameSelectPorteMonnaieUnit.h"

#include "common/Globals.h"
#include "filters/QRVComboBox.h"

namespace {
constexpr int AllServicesCode = 6;
}

TFrameSelectPorteMonnaie::TFrameSelectPorteMonnaie(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameSelectPorteMonnaie"));
    setupUi(this);

    // the box selects its first item as soon as it has one: the layout wants none selected
    for (TQRVComboBox* combo : {static_cast<TQRVComboBox*>(ComboForfait), ComboAnnee, ComboTrimestre})
        combo->setCurrentIndex(-1);

    FillServiceCombo(ComboService, {1, 2, 5, 7}, false, QStringLiteral("PORTE_MONNAIE.service"));
    ComboService->setCurrentIndex(-1);
}

QString TFrameSelectPorteMonnaie::GetWhereClause(bool WithAnd)
{
    QString where;
    // the combo boxes in the order the layout creates them
    for (TQRVComboBox* combo : findChildren<TQRVComboBox*>())
        where += combo->GetSQLClause(!where.isEmpty() || WithAnd);
    return where;
}

void FillServiceCombo(TQRVComboBox* Combo, const QList<int>& Codes, bool AllServicesEntry, const QString& FieldName)
{
    Combo->SetFieldname(FieldName);
    Combo->SetWithNoneSelection(false);
    Combo->SetNoChoiceAllowed(AllServicesEntry);
    FillServiceItems(Combo, Codes, AllServicesEntry);
}

void FillServiceItems(TQRVComboBox* Combo, const QList<int>& Codes, bool AllServicesEntry)
{
    // the box's own Clear would add the no-choice and "Aucun" entries
    Combo->ItemsIDs().clear();
    Combo->clear();
    if (AllServicesEntry)
        Combo->AddIDItem(QString::number(AllServicesCode), ServiceNames.at(AllServicesCode));
    for (int code : Codes)
        if (code != AllServicesCode)
            Combo->AddIDItem(QString::number(code), ServiceNames.at(size_t(code)));
}
