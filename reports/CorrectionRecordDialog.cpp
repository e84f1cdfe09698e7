/*
 * A modal dialog asks for a period and an output, and ShowCorrectionRecord runs the whole record
 * around it. The two date editors keep First no later than Last by moving the other editor. Each
 * output button stores its choice in FOutput before accepting. ShowCorrectionRecord reads First,
 * Last and Output only after exec returns Accepted. It then reads the journal for that period
 * under a busy cursor, builds the document with CorrectionRecord, and either previews it or saves
 * a PDF whose name is derived from the dates.
 */
#include "reports/CorrectionRecordDialog.h"

#include "data/JournalReader.h"
#include "platform/widgets/ErrorGuard.h"
#include "platform/widgets/Hourglass.h"
#include "reports/CorrectionRecord.h"
#include "reports/ReportOutput.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QDateEdit* DateEdit(QWidget* parent)
{
    // Both editors start on today and cannot go past it, so no period can end in the future.
    auto* edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setMaximumDate(QDate::currentDate());
    return edit;
}

} // namespace

TCorrectionRecordDialog::TCorrectionRecordDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bordereau des corrections"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Corrections validées à reprendre sur le bordereau :"), this));
    auto* form = new QFormLayout;
    FirstEdit = DateEdit(this);
    LastEdit = DateEdit(this);
    form->addRow(QStringLiteral("Du"), FirstEdit);
    form->addRow(QStringLiteral("Au"), LastEdit);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    // Both output buttons have AcceptRole. The choice comes from which clicked handler set
    // FOutput, not from the role.
    PreviewButton = buttons->addButton(QStringLiteral("Aperçu avant impression…"), QDialogButtonBox::AcceptRole);
    PdfButton = buttons->addButton(QStringLiteral("Enregistrer en PDF…"), QDialogButtonBox::AcceptRole);
    CloseButton = buttons->addButton(QStringLiteral("Fermer"), QDialogButtonBox::RejectRole);
    PreviewButton->setDefault(true);
    layout->addWidget(buttons);
    // the period never ends before it starts
    connect(FirstEdit, &QDateEdit::dateChanged, this, Guarded([this](QDate date) {
        // Moving the start past the end drags the end along: a start set to the 10th while the end
        // is on the 8th moves the end to the 10th. The other handler then finds First equal to its
        // date and does nothing, so the two never loop.
        if (LastEdit->date() < date)
            LastEdit->setDate(date);
    }));
    connect(LastEdit, &QDateEdit::dateChanged, this, Guarded([this](QDate date) {
        if (FirstEdit->date() > date)
            FirstEdit->setDate(date);
    }));
    connect(PreviewButton, &QPushButton::clicked, this, Guarded([this] {
        // FOutput must be set before accept, because exec returns on accept and the caller then
        // reads Output.
        FOutput = TOutput::Preview;
        accept();
    }));
    connect(PdfButton, &QPushButton::clicked, this, Guarded([this] {
        FOutput = TOutput::Pdf;
        accept();
    }));
    connect(CloseButton, &QPushButton::clicked, this, Guarded([this] { reject(); }));
}

QDate TCorrectionRecordDialog::First() const
{
    return FirstEdit->date();
}

QDate TCorrectionRecordDialog::Last() const
{
    return LastEdit->date();
}

void ShowCorrectionRecord(QWidget* parent, const TCorrectionRecordSource& source)
{
    TCorrectionRecordDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // When is taken after the dialog has closed, so the footer tells when the record was made.
    // Database and user come from `source`.
    const TCorrectionRecordContext context{dialog.First(), dialog.Last(), source.Database, QDateTime::currentDateTime(), source.WorkstationUser};
    TReportDocument document;
    {
        // The busy cursor ends with this block, before the preview or the save, which wait on the
        // operator.
        TBusyCursor busy;
        document = CorrectionRecord(TJournalReader(source.JournalFolder).Period(context.First, context.Last), context);
    }
    if (dialog.Output() == TCorrectionRecordDialog::TOutput::Preview) {
        ReportOutput::Preview(parent, document);
        return;
    }
    // One day gives "bordereau-yyyy-MM-dd.pdf"; a range gives "bordereau-…-au-….pdf". Year-first
    // dates keep the files sorted by period.
    const QString name = context.First == context.Last
        ? QStringLiteral("bordereau-%1.pdf").arg(context.First.toString(QStringLiteral("yyyy-MM-dd")))
        : QStringLiteral("bordereau-%1-au-%2.pdf").arg(context.First.toString(QStringLiteral("yyyy-MM-dd")), context.Last.toString(QStringLiteral("yyyy-MM-dd")));
    // The name is joined to PdfFolder, or to the home folder when PdfFolder is empty.
    ReportOutput::SavePdf(parent, document, QDir(source.PdfFolder.isEmpty() ? QDir::homePath() : source.PdfFolder).filePath(name));
}
