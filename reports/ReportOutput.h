#pragma once

#include <QString>

class QWidget;
class TReportDocument;

/// A document to paper or to a PDF file: an A4 page with margins of 12 mm, in the orientation
/// the document prefers.
namespace ReportOutput {

/// Opens Qt's print preview of `document`, modal; the operator prints from there, or changes
/// the page, and the document is laid out again for it.
void Preview(QWidget* parent, const TReportDocument& document);

/// Writes `document` as a PDF file at `localPath`, replaced whole or not at all. Raises
/// Exception with the French text when the file cannot be written; it is then as it was.
void WritePdf(const TReportDocument& document, const QString& localPath);

/// « Enregistrer en PDF » : asks where, starting at `suggested` (a local path), and writes the
/// file there. Returns the file written, empty when the operator cancelled.
QString SavePdf(QWidget* parent, const TReportDocument& document, const QString& suggested);

} // namespace ReportOutput
