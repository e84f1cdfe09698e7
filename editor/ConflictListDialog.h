#pragma once

#include "editor/ConflictDialog.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QPushButton;
class QTableWidget;

/// A wallet of the list: who, its amounts (loaded, current, corrected), deleted meanwhile.
struct TConflictEntry {
    QString Wallet;
    std::array<TConflictAmount, 3> Amounts;
    bool Deleted = false;
    /// The operator's correction is the wallet's deletion.
    bool Deletion = false;
};

/// Every wallet a commit found changed or deleted by somebody else, in one list: the amounts
/// as loaded, as they are now and as corrected (the values that differ from the loaded ones in
/// bold), a choice per wallet, and the same choice for all in one click. Settles nothing
/// itself: the caller reads Choice() once it is accepted (rejected: every one left pending).
class TConflictListDialog : public QDialog {
    Q_OBJECT
public:
    TConflictListDialog(const std::vector<TConflictEntry>& entries, QWidget* parent = nullptr);

    /// TConflictDialog's choice for entry `index`.
    int Choice(int index) const;
    void SetChoice(int index, int choice);

    QTableWidget* Table;
    QPushButton* KeepAllButton;
    QPushButton* TakeAllButton;
    QPushButton* LeaveAllButton;
    QPushButton* ApplyButton;

    /// The table's columns: the wallet, three per amount, the choice.
    static constexpr int ChoiceColumn = 10;

private:
    QComboBox* Box(int index) const;
    std::vector<bool> FDeleted;
};
