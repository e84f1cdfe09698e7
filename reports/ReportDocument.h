#pragma once

#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;

/// A column of a printed table.
struct TReportColumn {
    QString Title;
    /// Right-aligned and never shortened: amounts, numbers.
    bool Numeric = false;
};

/// A row of a printed table: one text per column, each of one line or more ('\n').
struct TReportRow {
    QStringList Cells;
    /// Texts in italics, by column: the corrections not yet validated.
    QList<bool> Italic;
    /// A row of totals: bold, under a rule.
    bool Totals = false;
};

/// A document for paper or PDF, laid out for the page it is printed on: a title, lines about
/// it and warnings on the first page, a table whose column titles come again at the top of
/// every page, lines after it, lines left blank for a date and a signature, and on every
/// page its number and a foot line. Columns share the width of the page: text columns are
/// shortened (with "…") before the characters get smaller than legible; amounts never are. A
/// row is never split between two pages.
class TReportDocument {
public:
    QString Title;
    /// Under the title, on the first page.
    QStringList Heading;
    /// In bold after the heading: what the reader must not miss.
    QStringList Warnings;
    QList<TReportColumn> Columns;
    QList<TReportRow> Rows;
    /// After the table.
    QStringList Closing;
    /// Labels of the lines left blank at the end, to be filled in by hand ("Date", "Signature").
    QStringList Signatures;
    /// At the foot of every page, before its number.
    QString Footer;

    /// Portrait when the table fits the width of a portrait A4 page with characters of the
    /// usual size, landscape otherwise.
    QPageLayout::Orientation PreferredOrientation() const;
    /// Paints every page on `device` (a printer, a PDF writer), laid out for its page size,
    /// orientation and margins. Returns the number of pages.
    int Paint(QPagedPaintDevice& device) const;
};
