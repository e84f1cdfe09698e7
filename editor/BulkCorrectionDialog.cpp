/*
 * A dialog that sets, adds or subtracts one typed amount in a chosen column for a count of
 * selected wallets, and the static helpers that do the arithmetic and build the summary line. The
 * constructor lays out the widgets and ties every input to UpdatePreview, which reads the state
 * back through ColumnIndex, Operation and Amount and enables Corriger only when Amount accepts the
 * text. Callers read those same three getters after the dialog is accepted and pass each wallet's
 * value through Apply. Apply works in whole units of the column's scale and refuses results that
 * overflow the column's digits.
 */
#include "editor/BulkCorrectionDialog.h"

#include "editor/WalletCorrections.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// `current` indexes `columns` and must be a valid index: ColumnIndex feeds FColumns[] unchecked in
// Amount and UpdatePreview.
TBulkCorrectionDialog::TBulkCorrectionDialog(int wallets, QList<TColumn> columns, int current, QWidget* parent)
    : QDialog(parent), FWallets(wallets), FColumns(std::move(columns))
{
    setWindowTitle(QStringLiteral("Corriger la sélection"));
    ColumnBox = new QComboBox(this);
    for (const TColumn& column : FColumns)
        ColumnBox->addItem(column.Title);
    ColumnBox->setCurrentIndex(current);
    SetButton = new QRadioButton(QStringLiteral("Remplacer par"), this);
    AddButton = new QRadioButton(QStringLiteral("Ajouter"), this);
    SubtractButton = new QRadioButton(QStringLiteral("Retrancher"), this);
    // Add is the operation chosen when the dialog opens.
    AddButton->setChecked(true);
    AmountEdit = new QLineEdit(this);
    AmountEdit->setAlignment(Qt::AlignRight);
    Preview = new QLabel(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OkButton = buttons->button(QDialogButtonBox::Ok);
    OkButton->setText(QStringLiteral("Corriger"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));

    auto* operations = new QHBoxLayout;
    for (QRadioButton* button : {SetButton, AddButton, SubtractButton})
        operations->addWidget(button);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Colonne"), ColumnBox);
    form->addRow(QStringLiteral("Opération"), operations);
    form->addRow(QStringLiteral("Montant"), AmountEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Preview);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Any change of column, text or operation recomputes the preview and the state of Corriger,
    // since a change of column changes the scale an amount is checked against.
    connect(ColumnBox, &QComboBox::currentIndexChanged, this, &TBulkCorrectionDialog::UpdatePreview);
    connect(AmountEdit, &QLineEdit::textChanged, this, &TBulkCorrectionDialog::UpdatePreview);
    for (QRadioButton* button : {SetButton, AddButton, SubtractButton})
        connect(button, &QRadioButton::toggled, this, &TBulkCorrectionDialog::UpdatePreview);
    // Run once by hand so the preview and Corriger start out matching the empty field, which is
    // refused under the default Add.
    UpdatePreview();
}

int TBulkCorrectionDialog::ColumnIndex() const
{
    return ColumnBox->currentIndex();
}

TBulkCorrectionDialog::TOperation TBulkCorrectionDialog::Operation() const
{
    return SetButton->isChecked() ? TOperation::Set : SubtractButton->isChecked() ? TOperation::Subtract : TOperation::Add;
}

// An empty field is valid only for a Set, which empties the amounts; any other text must parse
// with at most Precision − Scale integer digits and Scale decimals of the chosen column, else the
// value is null and false is returned.
bool TBulkCorrectionDialog::Amount(QVariant* value) const
{
    const QString text = AmountEdit->text().trimmed();
    const TColumn& column = FColumns[ColumnIndex()];
    if (text.isEmpty()) {
        *value = QVariant();
        return Operation() == TOperation::Set;
    }
    const auto amount = TBcd::Parse(text, column.Scale, column.Precision);
    *value = amount ? QVariant::fromValue(*amount) : QVariant();
    return amount.has_value();
}

QString TBulkCorrectionDialog::PreviewLine(int wallets, const QString& title, TOperation operation, const QVariant& amount)
{
    const QString shown = amount.isValid() ? amount.value<TBcd>().ToString(u',') : QStringLiteral("(vide)");
    // Subtraction is shown with the typographic minus sign U+2212, not a hyphen.
    const QString sign = operation == TOperation::Set ? QStringLiteral("=") : operation == TOperation::Add ? QStringLiteral("+") : QStringLiteral("−");
    return QStringLiteral("%1 : %2 %3 %4").arg(WalletCorrections::Wallets(wallets), title, sign, shown);
}

// Set returns the typed amount unchanged, null included, without checking it against the column.
std::optional<QVariant> TBulkCorrectionDialog::Apply(TOperation operation, const QVariant& current, const QVariant& amount, int scale, int precision)
{
    if (operation == TOperation::Set)
        return amount;
    // Each operand becomes a count of 10^-scale units; a null or invalid value counts as 0, and a
    // value that cannot be rescaled to the column's scale makes the whole result nullopt.
    const auto units = [scale](const QVariant& v) -> std::optional<std::int64_t> {
        if (!v.isValid() || v.isNull())
            return std::int64_t(0);
        const auto rescaled = v.value<TBcd>().Rescaled(scale);
        return rescaled ? std::optional<std::int64_t>(rescaled->Units()) : std::nullopt;
    };
    const auto a = units(current), b = units(amount);
    if (!a || !b)
        return std::nullopt;
    // both below 10^18: the sum cannot overflow 64 bits
    const std::int64_t sum = operation == TOperation::Add ? *a + *b : *a - *b;
    const TBcd result(sum, scale);
    // Example: scale 2, precision 15 leaves 13 integer digits; current 12,50 is 1250 units, Add
    // 5,00 is 500 units, so the sum is 1750 and the result is 17,50; a sum with a 14th integer
    // digit returns nullopt.
    if (result.IntegerDigits() > precision - scale)
        return std::nullopt;
    return QVariant::fromValue(result);
}

// Corriger is enabled exactly when Amount succeeds; a refused text gets a message giving the
// column's digit limits, and an empty field under Add or Subtract asks for an amount.
void TBulkCorrectionDialog::UpdatePreview()
{
    QVariant amount;
    const bool ok = Amount(&amount);
    OkButton->setEnabled(ok);
    const TColumn& column = FColumns[ColumnIndex()];
    if (ok)
        Preview->setText(PreviewLine(FWallets, column.Title, Operation(), amount));
    else if (AmountEdit->text().trimmed().isEmpty())
        Preview->setText(QStringLiteral("Indiquez le montant."));
    else
        Preview->setText(QStringLiteral("« %1 » n'est pas un montant valide : au plus %2 chiffres avant la virgule et %3 après.")
                             .arg(AmountEdit->text())
                             .arg(column.Precision - column.Scale)
                             .arg(column.Scale));
}
