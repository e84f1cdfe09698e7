/*
 * Shows several wallets in conflict in one table, one row per entry in the given order, each with
 * a combo box whose item data are TConflictDialog choices. Three buttons set every row's box at
 * once. The row index is also the entry index: Choice(i) and SetChoice(i) reach row i's box
 * through Box(), and FDeleted, filled in row order, tells the buttons which rows were deleted
 * meanwhile. Accepting or rejecting only closes the dialog; reading the choices is left to the
 * caller.
 */
#include "editor/ConflictListDialog.h"

#include "platform/dataset/Field.h"
#include "platform/widgets/ErrorGuard.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString Shown(const QVariant& value)
{
    return value.isValid() ? FormatFieldValue(value) : QStringLiteral("(vide)");
}

// Items lack ItemIsEditable, so no cell can be typed into. Bold marks a value that differs, and
// right alignment marks the amounts.
QTableWidgetItem* Item(const QString& text, bool bold, bool right)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (bold) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    if (right)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

TConflictListDialog::TConflictListDialog(const std::vector<TConflictEntry>& entries, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConflictListDialog"));
    setWindowTitle(QStringLiteral("Porte-monnaie modifiés par un autre utilisateur"));
    auto* layout = new QVBoxLayout(this);
    auto* explanation = new QLabel(QStringLiteral("%1 porte-monnaie ont été modifiés ou supprimés par un autre utilisateur depuis qu'ils "
                                                  "ont été sélectionnés. Les valeurs qui diffèrent des valeurs chargées sont en gras. "
                                                  "Choisissez pour chacun, ou pour tous, puis cliquez sur « Appliquer ».")
                                       .arg(entries.size()),
                                   this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    // Eleven columns: 0 is the wallet, then amount a fills 1 + 3a (loaded), 2 + 3a (current) and 3
    // + 3a (corrected). So a = 2 ends at column 9, and ChoiceColumn (10) holds the box.
    Table = new QTableWidget(int(entries.size()), ChoiceColumn + 1, this);
    QStringList heads{QStringLiteral("Porte-monnaie")};
    for (size_t a = 0; a < 3; ++a) {
        // The amount titles come from the first entry and are used for every row. With no entries,
        // the headings carry an empty title, as in " chargé".
        const QString title = entries.empty() ? QString() : entries.front().Amounts[a].Title;
        heads << QStringLiteral("%1 chargé").arg(title) << QStringLiteral("%1 actuel").arg(title) << QStringLiteral("%1 corrigé").arg(title);
    }
    heads << QStringLiteral("Choix");
    Table->setHorizontalHeaderLabels(heads);
    Table->verticalHeader()->setVisible(false);
    Table->setSelectionMode(QAbstractItemView::NoSelection);
    for (int r = 0; r < int(entries.size()); ++r) {
        const TConflictEntry& entry = entries[size_t(r)];
        FDeleted.push_back(entry.Deleted);
        Table->setItem(r, 0, Item(entry.Deleted ? QStringLiteral("%1 — supprimé par un autre utilisateur").arg(entry.Wallet) : entry.Wallet,
                                  entry.Deleted, false));
        for (int a = 0; a < 3; ++a) {
            const TConflictAmount& amount = entry.Amounts[size_t(a)];
            // Current is bold when it differs from loaded. A deleted wallet has no current value
            // to compare, so it is never bold there.
            const bool currentDiffers = !entry.Deleted && amount.Current != amount.Loaded;
            Table->setItem(r, 1 + 3 * a, Item(Shown(amount.Loaded), false, true));
            Table->setItem(r, 2 + 3 * a, Item(entry.Deleted ? QStringLiteral("supprimé") : Shown(amount.Current), currentDiffers, true));
            // The corrected column shows "—" for a wallet deleted meanwhile and "supprimé" when
            // the correction is a deletion. Otherwise it shows the corrected value, bold when the
            // operator changed that amount.
            Table->setItem(r, 3 + 3 * a, Item(entry.Deleted ? QStringLiteral("—") : entry.Deletion ? QStringLiteral("supprimé") : Shown(amount.Corrected), amount.ChangedByOperator, true));
        }
        auto* box = new QComboBox(Table);
        // These are the same choices TConflictDialog offers for one wallet. Each item's data is
        // the TChoice value that Choice() returns.
        if (entry.Deleted) {
            box->addItem(QStringLiteral("Abandonner ma correction"), int(TConflictDialog::DropDeleted));
        } else {
            box->addItem(QStringLiteral("Garder ma correction"), int(TConflictDialog::KeepMine));
            box->addItem(QStringLiteral("Prendre les valeurs actuelles"), int(TConflictDialog::TakeCurrent));
        }
        box->addItem(QStringLiteral("Laisser en attente"), int(TConflictDialog::LeavePending));
        // The last item, "Laisser en attente", is preselected, so applying without touching a row
        // leaves that wallet pending.
        box->setCurrentIndex(box->count() - 1);
        Table->setCellWidget(r, ChoiceColumn, box);
    }
    Table->resizeColumnsToContents();
    layout->addWidget(Table);

    auto* all = new QHBoxLayout;
    KeepAllButton = new QPushButton(QStringLiteral("Garder toutes mes corrections"), this);
    TakeAllButton = new QPushButton(QStringLiteral("Prendre toutes les valeurs actuelles"), this);
    LeaveAllButton = new QPushButton(QStringLiteral("Tout laisser en attente"), this);
    for (QPushButton* button : {KeepAllButton, TakeAllButton, LeaveAllButton}) {
        // With autoDefault off, pressing Enter while one of these buttons has the focus does not
        // press it.
        button->setAutoDefault(false);
        all->addWidget(button);
    }
    all->addStretch();
    layout->addLayout(all);
    // for all: a wallet deleted meanwhile cannot keep a correction; taking what the database
    // holds now drops it
    const auto setAll = [this](int choice, int deletedChoice) {
        // Example: "Garder toutes mes corrections" sets KeepMine on rows still in the database and
        // LeavePending on deleted rows, whose box has no KeepMine item.
        for (int r = 0; r < Table->rowCount(); ++r)
            SetChoice(r, FDeleted[size_t(r)] ? deletedChoice : choice);
    };
    connect(KeepAllButton, &QPushButton::clicked, this, Guarded([setAll] { setAll(TConflictDialog::KeepMine, TConflictDialog::LeavePending); }));
    connect(TakeAllButton, &QPushButton::clicked, this, Guarded([setAll] { setAll(TConflictDialog::TakeCurrent, TConflictDialog::DropDeleted); }));
    connect(LeaveAllButton, &QPushButton::clicked, this, Guarded([setAll] { setAll(TConflictDialog::LeavePending, TConflictDialog::LeavePending); }));

    auto* buttons = new QDialogButtonBox(this);
    ApplyButton = buttons->addButton(QStringLiteral("Appliquer"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    // Accept and reject only close the dialog; the caller treats a rejection as leaving every
    // wallet pending.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(1000, 500);
}

QComboBox* TConflictListDialog::Box(int index) const
{
    // Relies on every row carrying the QComboBox set in the constructor, so index must be an
    // existing row.
    return static_cast<QComboBox*>(Table->cellWidget(index, ChoiceColumn));
}

int TConflictListDialog::Choice(int index) const
{
    return Box(index)->currentData().toInt();
}

void TConflictListDialog::SetChoice(int index, int choice)
{
    // findData gives -1 for a choice the row's box lacks, such as KeepMine on a deleted wallet.
    // The box then keeps its current selection.
    if (const int at = Box(index)->findData(choice); at >= 0)
        Box(index)->setCurrentIndex(at);
}
