/*
 * Runs the multi-choice dialog around a dataset check-list. Two buttons check or uncheck every
 * row, and Valider closes with result 1 once something is checked. A plain Esc is swallowed, so
 * the dialog ends through Valider or the close box.
 */
#include "selection/Selection.h"

#include "filters/QRVCheckListBox.h"
#include "platform/widgets/Anchors.h"
#include "platform/widgets/ErrorGuard.h"

#include <QKeyEvent>

TFormSelection::TFormSelection(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormSelection"));
    setupUi(this);

    // the panels take their designed width before "Valider" is anchored to the right edge
    layout()->activate();
    Anchors::Set(Valider, Qt::TopEdge | Qt::RightEdge);

    connect(btnSelectAll, &QPushButton::clicked, this, Guarded(this, &TFormSelection::btnSelectAllClick));
    connect(BtnUnSelectAll, &QPushButton::clicked, this, Guarded(this, &TFormSelection::BtnUnSelectAllClick));
    connect(Valider, &QPushButton::clicked, this, Guarded(this, &TFormSelection::ValiderClick));
    // This connection comes after the one to ValiderClick, and Qt calls slots in connection order.
    // The check-list is therefore already corrected when done(1) ends the modal run.
    connect(Valider, &QPushButton::clicked, this, Guarded([this] { done(1); }));
}

void TFormSelection::btnSelectAllClick()
{
    QRVDatasetCheckListBox1->CheckAll();
}

void TFormSelection::BtnUnSelectAllClick()
{
    QRVDatasetCheckListBox1->UnCheckAll();
}

void TFormSelection::ValiderClick()
{
    // an empty selection would select nothing at all: validating it means everything
    if (QRVDatasetCheckListBox1->NoneChecked())
        QRVDatasetCheckListBox1->CheckAll();
}

void TFormSelection::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Other keys, and Esc with a modifier, go to QDialog's own handling.
    QDialog::keyPressEvent(event);
}
