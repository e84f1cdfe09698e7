/*
 * Builds the wallet-history window from a TJournalReading that has already been read. It holds a
 * read-only table with one row per record, in the order the reading gives them, a note label for
 * the never-corrected, deleted and damaged-lines cases, and a Fermer button. ShowWalletHistory
 * first reads the journal under a busy cursor, then builds the dialog and runs it, so a reading
 * error is raised before any window appears.
 */
#include "reports/WalletHistoryDialog.h"

#include "data/JournalReader.h"
#include "platform/widgets/ErrorGuard.h"
#include "platform/widgets/Hourglass.h"
#include "reports/CorrectionTexts.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

TWalletHistoryDialog::TWalletHistoryDialog(const QString& wallet, const TJournalReading& history, QWidget* parent) : QDialog(parent)
{
    using namespace CorrectionTexts;
    setWindowTitle(QStringLiteral("Historique de ce porte-monnaie"));
    resize(780, 360);
    auto* layout = new QVBoxLayout(this);
    Intro = new QLabel(QStringLiteral("Corrections validées du porte-monnaie de %1, les plus récentes en premier :").arg(wallet), this);
    Intro->setWordWrap(true);
    layout->addWidget(Intro);

    // Six columns: date, operator, operation, then the three amounts, with amount index a shown in
    // column 3 + a.
    Table = new QTableWidget(int(history.Records.size()), 6, this);
    Table->setHorizontalHeaderLabels({QStringLiteral("Date et heure"), QStringLiteral("Opérateur"), QStringLiteral("Opération"), AmountTitle(0),
                                      AmountTitle(1), AmountTitle(2)});
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->verticalHeader()->hide();
    for (int r = 0; r < history.Records.size(); ++r) {
        const TJournalRecord& record = history.Records[r];
        const TJournalEntry& e = record.Entry;
        // Every cell is centred vertically. Bold is applied through the item's own font, so the
        // font it already has is kept.
        const auto put = [&](int column, const QString& text, bool bold = false, Qt::Alignment align = Qt::AlignLeft) {
            auto* item = new QTableWidgetItem(text);
            item->setTextAlignment(align | Qt::AlignVCenter);
            if (bold) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
            Table->setItem(r, column, item);
        };
        put(0, record.Context.When.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        put(1, QStringLiteral("%1 (compte %2)").arg(record.Context.WorkstationUser, record.Context.DatabaseAccount));
        put(2, e.Deleted ? QStringLiteral("suppression") : QStringLiteral("modification"), e.Deleted);
        // An amount is bold when the record deletes the wallet, when its Difference is not
        // TBcdSum(2), or when only one of Before and After is valid, for example an amount given
        // where there was none.
        for (int a = 0; a < 3; ++a)
            put(3 + a, BeforeAfter(e, a), e.Deleted || Difference(e, a) != TBcdSum(2) || e.Before[size_t(a)].isValid() != e.After[size_t(a)].isValid(),
                Qt::AlignRight);
    }
    Table->resizeColumnsToContents();
    // The stretch is set after sizing to contents, so the last column takes any width the window
    // has to spare.
    Table->horizontalHeader()->setStretchLastSection(true);
    // wide enough for every column, as far as the screen allows
    resize(std::max(width(), Table->horizontalHeader()->length() + 2 * Table->frameWidth() + 40), height());
    // With no records the table is hidden and only the note shows. The stretch added below keeps
    // the note at the top.
    Table->setVisible(!history.Records.isEmpty());
    layout->addWidget(Table, 1);

    QStringList notes;
    // Only the first record is checked: the newest record being a deletion means the wallet ended
    // deleted.
    if (history.Records.isEmpty())
        notes.append(QStringLiteral("Ce porte-monnaie n'a jamais été corrigé : le journal des corrections ne contient aucune correction "
                                    "validée de ce porte-monnaie."));
    else if (history.Records.first().Entry.Deleted)
        notes.append(QStringLiteral("Ce porte-monnaie a été supprimé le %1 par %2.")
                         .arg(history.Records.first().Context.When.toString(QStringLiteral("dd/MM/yyyy à HH:mm")), history.Records.first().Context.WorkstationUser));
    // The plural is built from one count. With 1 the text reads "1 ligne endommagée … n'a pas pu
    // être lue ; elle pourrait". With 3 it reads "3 lignes endommagées … n'ont pas pu être lues ;
    // elles pourraient".
    const qsizetype damaged = history.Damaged.size();
    if (damaged > 0)
        notes.append(QStringLiteral("Attention : %1 ligne%2 endommagée%2 du journal %3 pas pu être lue%2 ; elle%2 pourrai%4 concerner ce "
                                    "porte-monnaie (%5).")
                         .arg(damaged)
                         .arg(damaged > 1 ? QStringLiteral("s") : QString(), damaged > 1 ? QStringLiteral("n'ont") : QStringLiteral("n'a"),
                              damaged > 1 ? QStringLiteral("ent") : QStringLiteral("t"), Places(history.Damaged)));
    // The notes are joined one per line. The label is hidden when the list is empty.
    Note = new QLabel(notes.join(u'\n'), this);
    Note->setWordWrap(true);
    Note->setVisible(!notes.isEmpty());
    layout->addWidget(Note);
    if (history.Records.isEmpty())
        layout->addStretch();

    auto* buttons = new QDialogButtonBox(this);
    CloseButton = buttons->addButton(QStringLiteral("Fermer"), QDialogButtonBox::RejectRole);
    connect(CloseButton, &QPushButton::clicked, this, Guarded([this] { reject(); }));
    // As the default button with the focus, Fermer closes the window on Enter.
    CloseButton->setDefault(true);
    CloseButton->setFocus();
    layout->addWidget(buttons);
}

void ShowWalletHistory(QWidget* parent, const QString& journalFolder, qint32 walletId, const QString& database, const QString& wallet)
{
    TJournalReading history;
    {
        // The busy cursor covers only the reading, so it is gone before the modal dialog opens.
        TBusyCursor busy;
        history = TJournalReader(journalFolder).History(walletId, database);
    }
    TWalletHistoryDialog dialog(wallet, history, parent);
    dialog.exec();
}
