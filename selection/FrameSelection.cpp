/*
 * One selector of a population filter: a designation label, a "Tous"/"Sélection" label and a
 * button that opens a TFormSelection. That form holds a check list loaded from a data set. Until
 * SetupSelection or LoadSelection has created the form, the button does nothing and GetSQLClause
 * returns an empty string.
 */
#include "selection/FrameSelection.h"

#include "filters/QRVCheckListBox.h"
#include "platform/widgets/ErrorGuard.h"
#include "selection/Selection.h"
#include "skin/ACTIVESKINLib_TLB.h"

#include <QScreen>

TFrameSelect::TFrameSelect(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrameSelect"));
    setupUi(this);
    connect(BtnSelect, &QPushButton::clicked, this, Guarded(this, &TFrameSelect::BtnSelectClick));
}

void TFrameSelect::SetupSelection(TDataSet* DataSet, const QString& Fieldname, const QString& Designation)
{
    LabelDesignation->SetCaption(Designation);
    LoadSelection(DataSet, Fieldname, Designation);
}

void TFrameSelect::LoadSelection(TDataSet* DataSet, const QString& Fieldname, const QString& Designation)
{
    // The form is created on the first load only. Later loads refill the same list, and the form
    // belongs to this widget.
    if (!FSelectionForm)
        FSelectionForm = new TFormSelection(this);
    TQRVDatasetCheckListBox* list = FSelectionForm->QRVDatasetCheckListBox1;
    list->LoadFromDataSet(DataSet, true);
    list->SetFieldname(Fieldname);
    list->SetFieldLabel(Designation);
    FSelectionForm->setWindowTitle(Designation);
}

void TFrameSelect::BtnSelectClick()
{
    if (!FSelectionForm)
        return;
    // The form is centred on the usable area of the screen this frame is on. Centring is skipped
    // when there is no screen.
    if (QScreen* screen = this->screen()) {
        QRect placed = FSelectionForm->frameGeometry();
        placed.moveCenter(screen->availableGeometry().center());
        FSelectionForm->move(placed.topLeft());
    }
    FSelectionForm->exec();
    // The label is refreshed after the dialog closes, however it was closed.
    LabelTous->SetCaption(FSelectionForm->QRVDatasetCheckListBox1->AllChecked() ? QStringLiteral("Tous")
                                                                                : QStringLiteral("Sélection"));
}

QString TFrameSelect::GetSQLClause(bool WithAnd)
{
    // Before any load there is no list, so the result is empty.
    return FSelectionForm ? FSelectionForm->QRVDatasetCheckListBox1->GetSQLClause(WithAnd) : QString();
}
