/*
 * Lays out and paints a TReportDocument on any paged device. TLayout measures everything in its
 * constructor, in a fixed order: natural column widths at the table size, then a scale and widths
 * that fit the page, then the line spacing at that scale, then the page breaks. Paint uses the
 * same measurements, so what is painted matches what was paginated. The first page carries the
 * title block and later pages a small running title; every table page repeats the column header.
 * The closing and the signatures follow the last row, or take a page of their own, and each page
 * gets a "Page n / N" footer. PreferredOrientation runs the same layout on a portrait A4 PDF
 * writer that nothing is painted to.
 */
#include "reports/ReportDocument.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <numeric>
#include <vector>

namespace {

constexpr double TablePoints = 8.5;
// below this the table is hard to read: text columns are shortened instead
constexpr double SmallestPoints = 6.5;
constexpr double TitlePoints = 14;
constexpr double HeadingPoints = 9;
constexpr double FooterPoints = 7;

QFont Font(double points, bool bold = false, bool italic = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

/// Where everything goes on the pages of one device.
class TLayout {
public:
    // The order is required. FitColumns needs FNatural and FShortest, the line spacing needs
    // FScale, and Paginate needs both the widths and the spacing.
    TLayout(const TReportDocument& document, QPaintDevice& device) : FDocument(document), FDevice(device)
    {
        FWidth = device.width();
        FHeight = device.height();
        MeasureColumns();
        FitColumns();
        FLineSpacing = Metrics(TableFont()).lineSpacing();
        Paginate();
    }

    /// The width the table takes at the usual size, against the width there is.
    double NaturalWidth() const { return Sum(FNatural); }
    double AvailableWidth() const { return FWidth; }

    // The page count is the table pages, plus one when the closing does not fit after the last
    // row.
    int Pages() const { return int(FPageStarts.size()) + (FClosingAlone ? 1 : 0); }

    void Paint(QPagedPaintDevice& device) const
    {
        QPainter painter(&device);
        painter.setRenderHint(QPainter::Antialiasing);
        const int pages = Pages();
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                device.newPage();
            // Each paint step returns the y where the next one starts.
            double y = page == 0 ? PaintFirstBlock(painter) : PaintRunningTitle(painter);
            // A page beyond the table pages holds only the closing.
            if (page < int(FPageStarts.size())) {
                y = PaintHeader(painter, y);
                const int first = FPageStarts[size_t(page)];
                const int last = page + 1 < int(FPageStarts.size()) ? FPageStarts[size_t(page) + 1] : int(FDocument.Rows.size());
                for (int r = first; r < last; ++r)
                    y = PaintRow(painter, r, y);
            }
            if (page == pages - 1)
                PaintClosing(painter, y + Mm(4));
            PaintFooter(painter, page + 1, pages);
        }
    }

private:
    // Converts millimetres to device units through the vertical logical DPI; it is used for
    // horizontal lengths too.
    double Mm(double mm) const { return mm * FDevice.logicalDpiY() / 25.4; }
    static double Sum(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); }
    QFontMetricsF Metrics(const QFont& font) const { return QFontMetricsF(font, &FDevice); }

    QFont TableFont(bool bold = false, bool italic = false) const { return Font(TablePoints * FScale, bold, italic); }
    double Padding() const { return Mm(1.5) * FScale; }
    double VerticalPadding() const { return Mm(0.6) * FScale; }

    // --- columns ------------------------------------------------------------------------

    /// Widths at the usual size: the longest line of each column, and the longest word of
    /// its title, which may take two lines.
    void MeasureColumns()
    {
        const QFontMetricsF plain = Metrics(Font(TablePoints));
        const QFontMetricsF bold = Metrics(Font(TablePoints, true));
        const int columns = int(FDocument.Columns.size());
        FNatural.assign(size_t(columns), 0);
        FShortest.assign(size_t(columns), 0);
        // A per-column cache measures each distinct line once, so an operator name repeated over
        // thousands of rows is measured a single time. The +1 below keeps a measured empty line
        // away from zero, and zero here means "not yet measured".
        std::vector<QHash<QString, double>> seen(FNatural.size());
        for (const TReportRow& row : FDocument.Rows) {
            for (int c = 0; c < columns && c < row.Cells.size(); ++c) {
                for (const QString& line : row.Cells[c].split(u'\n')) {
                    double& width = seen[size_t(c)][line];
                    if (width == 0)
                        width = (row.Totals ? bold : plain).horizontalAdvance(line) + 1;
                    FNatural[size_t(c)] = std::max(FNatural[size_t(c)], width);
                }
            }
        }
        // The padding is taken at the usual size, as all widths here are, and it is scaled later
        // with them.
        const double padding = 2 * Mm(1.5);
        for (int c = 0; c < columns; ++c) {
            double word = 0;
            // Titles wrap at spaces, so a column must only be as wide as its longest title word.
            for (const QString& w : FDocument.Columns[c].Title.split(u' ', Qt::SkipEmptyParts))
                word = std::max(word, bold.horizontalAdvance(w) + 1);
            FNatural[size_t(c)] = std::max(FNatural[size_t(c)], word) + padding;
            // a text column keeps room for a few characters and the ellipsis
            FShortest[size_t(c)] = FDocument.Columns[c].Numeric ? FNatural[size_t(c)] : std::min(FNatural[size_t(c)], plain.horizontalAdvance(QStringLiteral("MMMMM…")) + padding);
        }
    }

    /// Smaller characters until the table fits, down to the smallest legible; then text
    /// columns shortened; room to spare is shared by every column.
    void FitColumns()
    {
        const double natural = Sum(FNatural);
        // A natural width of 1000 against 800 gives a scale of 0.8. Against 600 the scale would be
        // 0.6, but it stops at 6.5/8.5, about 0.765, and the columns shrink for the rest.
        FScale = natural > FWidth ? std::max(SmallestPoints / TablePoints, FWidth / natural) : 1.0;
        FWidths.resize(FNatural.size());
        for (size_t c = 0; c < FNatural.size(); ++c)
            FWidths[c] = FNatural[c] * FScale;
        double excess = Sum(FWidths) - FWidth;
        if (excess > 0) {
            double shrinkable = 0;
            for (size_t c = 0; c < FWidths.size(); ++c)
                shrinkable += FWidths[c] - FShortest[c] * FScale;
            // With widths summing to 900 against 800, the excess is 100. If the text columns have
            // 250 of slack, each loses 40% of its slack. If the slack is smaller than the excess,
            // every text column ends at its shortest and the table stays wider than the page.
            const double part = shrinkable > 0 ? std::min(1.0, excess / shrinkable) : 0;
            for (size_t c = 0; c < FWidths.size(); ++c)
                FWidths[c] -= (FWidths[c] - FShortest[c] * FScale) * part;
        } else if (excess < 0) {
            // room to spare: shared by every column, for the air between them
            const double all = Sum(FWidths);
            for (double& width : FWidths)
                width += -excess * width / all;
        }
    }

    // --- pages -----------------------------------------------------------------------------

    double WrappedHeight(const QFont& font, const QString& text, double width) const
    {
        // The huge height leaves the width as the only limit on wrapping.
        return Metrics(font).boundingRect(QRectF(0, 0, width, 1e9), Qt::TextWordWrap, text).height();
    }

    double FirstBlockHeight() const
    {
        double h = WrappedHeight(Font(TitlePoints, true), FDocument.Title, FWidth) + Mm(2);
        for (const QString& line : FDocument.Heading)
            h += WrappedHeight(Font(HeadingPoints), line, FWidth);
        for (const QString& line : FDocument.Warnings)
            h += WrappedHeight(Font(HeadingPoints, true), line, FWidth) + Mm(1);
        return h + Mm(4);
    }

    double RunningTitleHeight() const { return Metrics(Font(FooterPoints)).lineSpacing() + Mm(2); }

    double HeaderHeight() const
    {
        double h = 0;
        for (int c = 0; c < FDocument.Columns.size(); ++c)
            h = std::max(h, WrappedHeight(TableFont(true), FDocument.Columns[c].Title, FWidths[size_t(c)] - 2 * Padding()));
        return h + 2 * VerticalPadding();
    }

    double RowHeight(int r) const
    {
        // Cells are elided, never wrapped, in PaintRow, so a row's height depends only on its
        // newline count.
        qsizetype lines = 1;
        for (const QString& cell : FDocument.Rows[r].Cells)
            lines = std::max(lines, cell.count(u'\n') + 1);
        return double(lines) * FLineSpacing + 2 * VerticalPadding();
    }

    double FooterHeight() const { return Metrics(Font(FooterPoints)).lineSpacing() + Mm(3); }

    double ClosingHeight() const
    {
        double h = 0;
        for (const QString& line : FDocument.Closing)
            h += WrappedHeight(Font(HeadingPoints), line, FWidth);
        if (!FDocument.Signatures.isEmpty())
            h += Mm(6) + double(FDocument.Signatures.size()) * Mm(14);
        return h + Mm(4);
    }

    void Paginate()
    {
        // The footer's band is kept free at the bottom of every page.
        const double bottom = FHeight - FooterHeight();
        const double header = HeaderHeight();
        double y = FirstBlockHeight() + header;
        FPageStarts = {0};
        for (int r = 0; r < FDocument.Rows.size(); ++r) {
            const double h = RowHeight(r);
            // a row that fills a page by itself goes where it is
            if (y + h > bottom && r > FPageStarts.back()) {
                FPageStarts.push_back(r);
                y = RunningTitleHeight() + header;
            }
            y += h;
        }
        // The closing takes a page of its own when it does not fit under the last row.
        FClosingAlone = y + ClosingHeight() > bottom;
    }

    // --- painting ----------------------------------------------------------------------------

    double PaintWrapped(QPainter& painter, const QFont& font, const QString& text, double y) const
    {
        painter.setFont(font);
        // The box height comes from WrappedHeight, the same measure FirstBlockHeight uses, so the
        // painted block matches the space paginated for it.
        const QRectF box(0, y, FWidth, WrappedHeight(font, text, FWidth));
        painter.drawText(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        return box.bottom();
    }

    double PaintFirstBlock(QPainter& painter) const
    {
        painter.setPen(Qt::black);
        double y = PaintWrapped(painter, Font(TitlePoints, true), FDocument.Title, 0) + Mm(2);
        for (const QString& line : FDocument.Heading)
            y = PaintWrapped(painter, Font(HeadingPoints), line, y);
        for (const QString& line : FDocument.Warnings) {
            painter.setPen(QColor(0x9c, 0x1c, 0x1c));
            // Each warning sits 1 mm below the previous line, in its own colour, and the pen is
            // restored afterwards.
            y = PaintWrapped(painter, Font(HeadingPoints, true), line, y + Mm(1));
            painter.setPen(Qt::black);
        }
        return y + Mm(4);
    }

    double PaintRunningTitle(QPainter& painter) const
    {
        painter.setFont(Font(FooterPoints));
        painter.setPen(QColor(0x55, 0x55, 0x55));
        const QFontMetricsF metrics = Metrics(Font(FooterPoints));
        painter.drawText(QRectF(0, 0, FWidth, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(FDocument.Title + QStringLiteral(" (suite)"), Qt::ElideRight, FWidth));
        painter.setPen(Qt::black);
        return RunningTitleHeight();
    }

    double PaintHeader(QPainter& painter, double y) const
    {
        const double h = HeaderHeight();
        // The band spans Sum(FWidths), which can exceed FWidth when the columns could not shrink
        // enough.
        painter.fillRect(QRectF(0, y, Sum(FWidths), h), QColor(0xe4, 0xe4, 0xe4));
        painter.setFont(TableFont(true));
        double x = 0;
        for (int c = 0; c < FDocument.Columns.size(); ++c) {
            const double w = FWidths[size_t(c)];
            const Qt::Alignment align = FDocument.Columns[c].Numeric ? Qt::AlignRight : Qt::AlignLeft;
            // Titles are bottom-aligned, so a one-line title sits level with the last line of a
            // two-line one.
            painter.drawText(QRectF(x + Padding(), y + VerticalPadding(), w - 2 * Padding(), h - 2 * VerticalPadding()),
                             int(align | Qt::AlignBottom | Qt::TextWordWrap), FDocument.Columns[c].Title);
            x += w;
        }
        painter.setPen(QPen(Qt::black, Mm(0.25)));
        painter.drawLine(QPointF(0, y + h), QPointF(Sum(FWidths), y + h));
        painter.setPen(Qt::black);
        return y + h;
    }

    double PaintRow(QPainter& painter, int r, double y) const
    {
        const TReportRow& row = FDocument.Rows[r];
        const double h = RowHeight(r);
        const double width = Sum(FWidths);
        if (row.Totals) {
            painter.setPen(QPen(Qt::black, Mm(0.25)));
            painter.drawLine(QPointF(0, y), QPointF(width, y));
            painter.setPen(Qt::black);
        } else if (r % 2 == 1) {
            painter.fillRect(QRectF(0, y, width, h), QColor(0xf3, 0xf3, 0xf3));
        }
        const double spacing = FLineSpacing;
        double x = 0;
        for (int c = 0; c < FDocument.Columns.size(); ++c) {
            const double w = FWidths[size_t(c)];
            const bool numeric = FDocument.Columns[c].Numeric;
            const QFont font = TableFont(row.Totals, c < row.Italic.size() && row.Italic[c]);
            painter.setFont(font);
            const QFontMetricsF metrics = Metrics(font);
            const QStringList lines = c < row.Cells.size() ? row.Cells[c].split(u'\n') : QStringList();
            for (qsizetype l = 0; l < lines.size(); ++l) {
                const double inner = w - 2 * Padding();
                // amounts are never shortened: the columns were made wide enough
                const QString text = numeric ? lines[l] : metrics.elidedText(lines[l], Qt::ElideRight, inner);
                // A numeric box widens to the text's width if it has to. With TextDontClip and
                // right alignment, an amount spills leftward rather than being cut.
                painter.drawText(QRectF(x + Padding(), y + VerticalPadding() + double(l) * spacing, numeric ? std::max(inner, metrics.horizontalAdvance(text)) : inner, spacing),
                                 int((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | Qt::TextDontClip), text);
            }
            x += w;
        }
        return y + h;
    }

    void PaintClosing(QPainter& painter, double y) const
    {
        for (const QString& line : FDocument.Closing)
            y = PaintWrapped(painter, Font(HeadingPoints), line, y);
        if (FDocument.Signatures.isEmpty())
            return;
        y += Mm(6);
        painter.setFont(Font(HeadingPoints));
        const QFontMetricsF metrics = Metrics(Font(HeadingPoints));
        for (const QString& label : FDocument.Signatures) {
            // Each signature puts its label 10 mm down, with a dotted line from after the label
            // for up to 90 mm or the page width. The 14 mm step matches ClosingHeight.
            const double baseline = y + Mm(10);
            const QString text = label + QStringLiteral(" :");
            painter.drawText(QPointF(0, baseline), text);
            const double start = metrics.horizontalAdvance(text) + Mm(3);
            painter.setPen(QPen(Qt::black, Mm(0.2), Qt::DotLine));
            painter.drawLine(QPointF(start, baseline), QPointF(std::min(FWidth, start + Mm(90)), baseline));
            painter.setPen(Qt::black);
            y += Mm(14);
        }
    }

    void PaintFooter(QPainter& painter, int page, int pages) const
    {
        const QFont font = Font(FooterPoints);
        const QFontMetricsF metrics = Metrics(font);
        // The footer sits on the page's last line, with its rule 1.5 mm above it.
        const double y = FHeight - metrics.lineSpacing();
        painter.setFont(font);
        painter.setPen(QPen(QColor(0x88, 0x88, 0x88), Mm(0.15)));
        painter.drawLine(QPointF(0, y - Mm(1.5)), QPointF(FWidth, y - Mm(1.5)));
        painter.setPen(QColor(0x33, 0x33, 0x33));
        const QString number = QStringLiteral("Page %1 / %2").arg(page).arg(pages);
        // The footer text is elided to leave room for the page number plus 4 mm.
        const double numberWidth = metrics.horizontalAdvance(number) + Mm(4);
        painter.drawText(QRectF(0, y, FWidth - numberWidth, metrics.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                         metrics.elidedText(FDocument.Footer, Qt::ElideRight, FWidth - numberWidth));
        painter.drawText(QRectF(0, y, FWidth, metrics.lineSpacing()), Qt::AlignRight | Qt::AlignTop, number);
        painter.setPen(Qt::black);
    }

    const TReportDocument& FDocument;
    QPaintDevice& FDevice;
    double FWidth = 0;
    double FHeight = 0;
    double FScale = 1;
    double FLineSpacing = 0;
    std::vector<double> FNatural;
    std::vector<double> FShortest;
    std::vector<double> FWidths;
    std::vector<int> FPageStarts;
    bool FClosingAlone = false;
};

} // namespace

QPageLayout::Orientation TReportDocument::PreferredOrientation() const
{
    // The buffer only gives the writer somewhere to point. The writer supplies a page size and a
    // resolution, and nothing is painted to it.
    QBuffer nowhere;
    nowhere.open(QIODevice::WriteOnly);
    QPdfWriter portrait(&nowhere);
    portrait.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter));
    const TLayout layout(*this, portrait);
    // The unscaled natural width is compared, so a table that would fit only by shrinking its
    // characters goes landscape.
    return layout.NaturalWidth() <= layout.AvailableWidth() ? QPageLayout::Portrait : QPageLayout::Landscape;
}

int TReportDocument::Paint(QPagedPaintDevice& device) const
{
    // The widths and the page breaks depend on this device's size and DPI, so the same document
    // can paginate differently on another device.
    const TLayout layout(*this, device);
    layout.Paint(device);
    return layout.Pages();
}
