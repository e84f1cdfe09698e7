// The grid's row indicator tints the rows with a pending change through one palette made once:
// the style caches each header section's picture under its palette's identity, so a palette
// made anew at every paint would leave one more picture in the cache each time a pending row
// is painted (seen as heap growth at every correction and Valider).
#include "platform/widgets/DBGridModel.h"
#include "platform/widgets/RowIndicatorHeader.h"

#include <QImage>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QtTest>

namespace {

// the options the header paints a section with, made as its paintSection makes them
class TProbe : public TRowIndicatorHeader {
public:
    using TRowIndicatorHeader::TRowIndicatorHeader;
    QStyleOptionHeader Section(int row) const
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        initStyleOptionForIndex(&option, row);
        return option;
    }
};

} // namespace

class TestRowIndicator : public QObject {
    Q_OBJECT
private slots:
    void PendingRowsShareOnePalette()
    {
        QStandardItemModel model(4, 2);
        model.setHeaderData(1, Qt::Vertical, true, TDBGridModel::PendingRole);
        model.setHeaderData(3, Qt::Vertical, true, TDBGridModel::PendingRole);
        TProbe header;
        header.setModel(&model);

        const QStyleOptionHeader first = header.Section(1), again = header.Section(1), other = header.Section(3),
                                 plain = header.Section(0);
        QCOMPARE(first.palette.color(QPalette::Button), TDBGridModel::PendingColor());
        QCOMPARE(first.palette.color(QPalette::Window), TDBGridModel::PendingColor());
        QCOMPARE(again.palette.cacheKey(), first.palette.cacheKey());
        QCOMPARE(other.palette.cacheKey(), first.palette.cacheKey());
        QVERIFY(plain.palette.color(QPalette::Button) != TDBGridModel::PendingColor());
        QVERIFY(plain.palette.cacheKey() != first.palette.cacheKey());

        // a new palette on the header (a theme) is followed, and the tint stays
        QPalette dark = header.palette();
        dark.setColor(QPalette::ButtonText, Qt::white);
        header.setPalette(dark);
        const QStyleOptionHeader themed = header.Section(1);
        QCOMPARE(themed.palette.color(QPalette::ButtonText), QColor(Qt::white));
        QCOMPARE(themed.palette.color(QPalette::Button), TDBGridModel::PendingColor());
        QVERIFY(themed.palette.cacheKey() != first.palette.cacheKey());
    }

    // what the operator sees: the pending row's indicator is painted in the tint, the others not
    void PendingRowIsPaintedTinted()
    {
        QStandardItemModel model(3, 1);
        model.setHeaderData(1, Qt::Vertical, true, TDBGridModel::PendingRole);
        QTableView view;
        view.setVerticalHeader(new TRowIndicatorHeader(&view));
        view.setModel(&model);
        view.verticalHeader()->setFixedWidth(14);
        view.resize(200, 160);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage picture = view.verticalHeader()->grab().toImage();
        const auto middle = [&](int row) {
            const QHeaderView* h = view.verticalHeader();
            return picture.pixelColor(h->width() / 2, h->sectionViewportPosition(row) + h->sectionSize(row) / 2);
        };
        const auto yellowish = [](const QColor& c) { return c.red() - c.blue() > 25; };
        QVERIFY2(yellowish(middle(1)), qPrintable(middle(1).name()));
        QVERIFY2(!yellowish(middle(0)), qPrintable(middle(0).name()));
        QVERIFY2(!yellowish(middle(2)), qPrintable(middle(2).name()));
    }
};

QTEST_MAIN(TestRowIndicator)
#include "tst_row_indicator.moc"
