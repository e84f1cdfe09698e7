#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>
#include <array>

class QLabel;
class QPushButton;

/// One amount of a wallet in conflict: as loaded, as it is now in the database, as corrected.
struct TConflictAmount {
    QString Title;
    QVariant Loaded;
    QVariant Current;
    QVariant Corrected;
    bool ChangedByOperator = false;
};

/// Asks the operator what to do with a pending correction that somebody else's change made the
/// database refuse: keep the correction on top of the current values, take the current values,
/// or leave it pending as it is. For a wallet deleted meanwhile, drop the correction or leave it.
class TConflictDialog : public QDialog {
    Q_OBJECT
public:
    enum TChoice { KeepMine = 10, TakeCurrent = 11, LeavePending = 12, DropDeleted = 13 };

    /// `wallet` names the wallet (name, service, year, term); `deleted`: it no longer exists;
    /// `deletion`: the operator's correction is the wallet's deletion.
    TConflictDialog(const QString& wallet, const std::array<TConflictAmount, 3>& amounts, bool deleted, bool deletion = false,
                    QWidget* parent = nullptr);

    QPushButton* KeepButton = nullptr;
    QPushButton* TakeButton = nullptr;
    QPushButton* DropButton = nullptr;
    QPushButton* LeaveButton = nullptr;
    QLabel* Explanation = nullptr;

    /// The cell of the table: row 0..2 (amounts), column 0 loaded, 1 current, 2 corrected.
    QLabel* Cell(int row, int column) const { return FCells[size_t(row)][size_t(column)]; }

private:
    std::array<std::array<QLabel*, 3>, 3> FCells{};
};
