#pragma once

#include <memory>
#include <QDialog>

class QFrame;
class QPushButton;
class TQRVDatasetCheckListBox;

namespace Ui {
class TFormSelection;
}

/// The multi-choice dialog: every row of a reference table in a check-list, with buttons to
/// check or uncheck everything. "Valider" closes it with OK (1), re-checking everything when
/// nothing is checked; the close box keeps the marks as they are. Esc does nothing.
class TFormSelection : public QDialog {
    Q_OBJECT
public:
    explicit TFormSelection(QWidget* parent = nullptr);
    ~TFormSelection() override;

    TQRVDatasetCheckListBox* QRVDatasetCheckListBox1;
    QFrame* Panel1;
    QPushButton* btnSelectAll;
    QPushButton* BtnUnSelectAll;
    QFrame* Panel2;
    QPushButton* Valider;

public slots:
    void btnSelectAllClick();
    void BtnUnSelectAllClick();
    void ValiderClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<Ui::TFormSelection> ui;
};
