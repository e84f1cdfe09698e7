/*
 * Builds the choice for one wallet in conflict. A heading sentence is picked by whether the wallet
 * was deleted meanwhile or the correction is itself a deletion. Below it sits a three-by-three
 * table of the amounts (loaded, current, corrected) and one button per choice that is open to the
 * wallet. Each button ends the dialog with its TChoice value, so exec() returns that value for the
 * caller to carry out. The value cells are kept in FCells for Cell().
 */
#include "editor/ConflictDialog.h"

#include "platform/dataset/Field.h"
#include "platform/widgets/ErrorGuard.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An invalid QVariant shows as "(vide)"; any other value goes through FormatFieldValue.
QString Shown(const QVariant& value)
{
    return value.isValid() ? FormatFieldValue(value) : QStringLiteral("(vide)");
}

} // namespace

TConflictDialog::TConflictDialog(const QString& wallet, const std::array<TConflictAmount, 3>& amounts, bool deleted, bool deletion,
                                 QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ConflictDialog"));
    setWindowTitle(deleted ? QStringLiteral("Porte-monnaie supprimé par un autre utilisateur")
                           : QStringLiteral("Porte-monnaie modifié par un autre utilisateur"));
    auto* layout = new QVBoxLayout(this);
    Explanation = new QLabel(this);
    Explanation->setWordWrap(true);
    Explanation->setText(deleted ? QStringLiteral("Le porte-monnaie de %1 a été supprimé par un autre utilisateur depuis qu'il a été "
                                                  "sélectionné. Votre correction ne peut plus être enregistrée.")
                                       .arg(wallet)
                   : deletion ? QStringLiteral("Le porte-monnaie de %1 a été modifié par un autre utilisateur depuis qu'il a été "
                                               "sélectionné. Votre correction est sa suppression : « Garder ma correction » le supprime "
                                               "avec les valeurs actuelles ci-dessous, « Prendre les valeurs actuelles » le garde.")
                                    .arg(wallet)
                              : QStringLiteral("Le porte-monnaie de %1 a été modifié par un autre utilisateur depuis qu'il a été "
                                               "sélectionné. Vos corrections sont en gras.")
                                    .arg(wallet));
    layout->addWidget(Explanation);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    const QStringList heads = {QStringLiteral("Chargé"), deleted ? QStringLiteral("Actuel (supprimé)") : QStringLiteral("Actuel"),
                               QStringLiteral("Votre correction")};
    // Headings sit in grid row 0, columns 1 to 3, and column 0 holds each amount's title, so
    // FCells[r][c] lands at grid cell (r + 1, c + 1).
    for (int c = 0; c < 3; ++c) {
        auto* head = new QLabel(heads[c], this);
        head->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(head, 0, c + 1);
    }
    for (int r = 0; r < 3; ++r) {
        const TConflictAmount& a = amounts[size_t(r)];
        grid->addWidget(new QLabel(a.Title, this), r + 1, 0);
        // A wallet deleted meanwhile has no current value and shows "—". A correction that is a
        // deletion has no corrected value and shows "supprimé" for every amount.
        const std::array<QString, 3> texts = {Shown(a.Loaded), deleted ? QStringLiteral("—") : Shown(a.Current),
                                              deletion ? QStringLiteral("supprimé") : Shown(a.Corrected)};
        for (int c = 0; c < 3; ++c) {
            auto* cell = new QLabel(texts[size_t(c)], this);
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Only the corrected column is bold: the amounts the operator changed, or all three
            // when the correction is a deletion.
            if (c == 2 && (a.ChangedByOperator || deletion)) {
                QFont bold = cell->font();
                bold.setBold(true);
                cell->setFont(bold);
            }
            FCells[size_t(r)][size_t(c)] = cell;
            grid->addWidget(cell, r + 1, c + 1);
        }
    }
    layout->addLayout(grid);

    auto* buttons = new QDialogButtonBox(this);
    // done(choice) makes exec() return choice. The values 10 to 13 stay apart from QDialog's
    // Rejected (0) and Accepted (1), which Escape or closing the window still return.
    const auto add = [&](const QString& text, int choice, QDialogButtonBox::ButtonRole role) {
        QPushButton* button = buttons->addButton(text, role);
        connect(button, &QPushButton::clicked, this, Guarded([this, choice] { done(choice); }));
        return button;
    };
    // A deleted wallet can neither keep a correction nor take current values, so only dropping or
    // leaving is offered.
    if (deleted) {
        DropButton = add(QStringLiteral("Abandonner ma correction"), DropDeleted, QDialogButtonBox::AcceptRole);
    } else {
        KeepButton = add(QStringLiteral("Garder ma correction"), KeepMine, QDialogButtonBox::AcceptRole);
        TakeButton = add(QStringLiteral("Prendre les valeurs actuelles"), TakeCurrent, QDialogButtonBox::AcceptRole);
    }
    LeaveButton = add(QStringLiteral("Laisser en attente"), LeavePending, QDialogButtonBox::RejectRole);
    // Leaving pending is the default button, so Enter changes nothing in the dataset.
    LeaveButton->setDefault(true);
    layout->addWidget(buttons);
}
