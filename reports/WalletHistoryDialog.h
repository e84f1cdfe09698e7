#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
struct TJournalReading;

/// « Historique de ce porte-monnaie » : every committed correction of one wallet that the
/// journal holds, newest first: when, who, what was done, each amount before → after (the
/// amounts changed in bold). Says so when the wallet was never corrected, when it was deleted,
/// and when damaged lines of the journal may have concerned it.
class TWalletHistoryDialog : public QDialog {
    Q_OBJECT
public:
    /// `wallet`: how the window names it ("DUPONT Jean (Restauration, Forfait, 2004, trimestre 2)");
    /// `history`: TJournalReader::History of it.
    TWalletHistoryDialog(const QString& wallet, const TJournalReading& history, QWidget* parent = nullptr);

    QLabel* Intro;
    QTableWidget* Table;
    /// Never corrected, deleted, damaged lines; hidden when there is nothing to say.
    QLabel* Note;
    QPushButton* CloseButton;
};

/// Reads the history of wallet `walletId` of `database` from the journal of `journalFolder`
/// (a Windows path of the suite or a local path) and shows it, modal. Raises Exception when a
/// journal file cannot be read.
void ShowWalletHistory(QWidget* parent, const QString& journalFolder, qint32 walletId, const QString& database, const QString& wallet);
