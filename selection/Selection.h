#pragma once

#include "ui_Selection.h"

#include <QDialog>

/// The multi-choice dialog: every row of a reference table in a check-list, with buttons to
/// check or uncheck everything. "Valider" closes it with OK (1), re-checking everything when
/// nothing is checked; the close box keeps the marks as they are. Esc does nothing.
/// The designed components (QRVDatasetCheckListBox1, Panel1, btnSelectAll, BtnUnSelectAll,
/// Panel2, Valider) are members under their layout names.
class TFormSelection : public QDialog, public Ui::TFormSelection {
    Q_OBJECT
public:
    explicit TFormSelection(QWidget* parent = nullptr);

public slots:
    void btnSelectAllClick();
    void BtnUnSelectAllClick();
    void ValiderClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
