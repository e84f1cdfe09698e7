/*
 * Sends a TReportDocument to the printer or to a PDF file, with one page layout built by PageFor.
 * Preview hands a high-resolution printer to Qt's preview dialog, which asks the document to paint
 * itself whenever it needs pages. WritePdf paints the whole PDF into memory first and only then
 * writes the file. SavePdf asks for a file name and calls WritePdf with it.
 */
#include "reports/ReportOutput.h"

#include "platform/errors/Exception.h"
#include "platform/paths/LocalFiles.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ErrorGuard.h"
#include "reports/ReportDocument.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

QPageLayout PageFor(const TReportDocument& document)
{
    // The orientation is chosen once here from the document; in the preview the operator can still
    // change it.
    return QPageLayout(QPageSize(QPageSize::A4), document.PreferredOrientation(), QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

} // namespace

namespace ReportOutput {

void Preview(QWidget* parent, const TReportDocument& document)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(PageFor(document));
    printer.setDocName(document.Title);
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QStringLiteral("Aperçu avant impression — %1").arg(document.Title));
    // paintRequested can fire again each time the page is changed in the preview; `document` is
    // captured by reference and outlives exec.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, Guarded([&document](QPrinter* target) { document.Paint(*target); }));
    dialog.exec();
}

void WritePdf(const TReportDocument& document, const QString& localPath)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own block, so it is destroyed before buffer.data() is read
        // below.
        QPdfWriter writer(&buffer);
        writer.setPageLayout(PageFor(document));
        writer.setTitle(document.Title);
        writer.setCreator(QStringLiteral("maj-porte-monnaie"));
        // Everything is painted into memory first, so a failure while painting leaves any existing
        // file on disk untouched.
        document.Paint(writer);
    }
    QString reason;
    if (!LocalFiles::Replace(localPath, buffer.data(), false, &reason))
        throw Exception(QStringLiteral("Impossible d'écrire le fichier %1 : %2.\nAucun fichier n'a été enregistré sous ce nom.").arg(localPath, reason));
}

QString SavePdf(QWidget* parent, const TReportDocument& document, const QString& suggested)
{
    const QString file = Dialogs::AskSaveFileName(parent, QStringLiteral("Enregistrer en PDF"), suggested, QStringLiteral("Documents PDF (*.pdf)"));
    // A cancelled dialog gives an empty name: nothing is written and the empty name is returned.
    if (!file.isEmpty())
        WritePdf(document, file);
    return file;
}

} // namespace ReportOutput
