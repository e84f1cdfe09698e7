// The record store keeps every value exactly while it narrows its columns: integers that
// outgrow their width and text columns that outgrow their codes.
#include "testsupport/TestPrefix.h"
#include "platform/dataset/RecordStore.h"

#include <limits>
#include <string>

namespace {
using TKind = TRecordStore::TColumnKind;
constexpr std::uint32_t Rows = 10000; // several blocks of each column
}

class TestRecordStore : public QObject {
    Q_OBJECT
private slots:
    // Each late value needs more width than the early ones, which fit one byte. For example, 200
    // passes the signed one-byte limit, -129 does too, 99999999 needs four bytes and the 64-bit
    // ends need eight.
    void integersSurviveWidening_data()
    {
        QTest::addColumn<bool>("wide");
        QTest::addColumn<qlonglong>("late");
        QTest::newRow("int32 to two bytes") << false << 200LL;
        QTest::newRow("int32 to four bytes") << false << qlonglong(std::numeric_limits<std::int32_t>::min());
        QTest::newRow("int64 to two bytes") << true << -129LL;
        QTest::newRow("int64 to four bytes") << true << 99999999LL;
        QTest::newRow("int64 to eight bytes") << true << qlonglong(std::numeric_limits<std::int64_t>::max());
        QTest::newRow("int64 smallest") << true << qlonglong(std::numeric_limits<std::int64_t>::min());
    }

    void integersSurviveWidening()
    {
        QFETCH(bool, wide);
        QFETCH(qlonglong, late);
        TRecordStore store;
        store.Reset({wide ? TKind::Int64 : TKind::Int32, TKind::Int32});
        // row % 251 lies in 0..250, so values run from -125 to 125. Row 300 gives 49 - 125 = -76.
        const auto early = [](std::uint32_t row) { return std::int64_t(row % 251) - 125; }; // fits one byte
        for (std::uint32_t row = 0; row < Rows; ++row) {
            store.AppendRow();
            // Rows 0, 7, 14 and so on stay null in both columns.
            if (row % 7 == 0)
                continue; // null
            if (wide)
                store.SetInt64(row, 0, early(row));
            else
                store.SetInt32(row, 0, std::int32_t(early(row)));
            // Column 1 holds the row number, to show that widening column 0 leaves its neighbour
            // intact.
            store.SetInt32(row, 1, std::int32_t(row));
        }
        // a wider value arrives last, then an edit puts it back in the middle
        const std::uint32_t last = store.AppendRow();
        // Row 5001: 5001 % 7 is 3, so it holds an early value that the wide one replaces inside an
        // already narrow block.
        const std::uint32_t middle = Rows / 2 + 1;
        if (wide) {
            store.SetInt64(last, 0, late);
            store.SetInt64(middle, 0, late);
        } else {
            store.SetInt32(last, 0, std::int32_t(late));
            store.SetInt32(middle, 0, std::int32_t(late));
        }

        for (std::uint32_t row = 0; row < Rows; ++row) {
            const bool null = row % 7 == 0;
            QCOMPARE(store.IsNull(row, 0), null);
            if (row == middle)
                QCOMPARE(wide ? store.Int64(row, 0) : std::int64_t(store.Int32(row, 0)), std::int64_t(late));
            else if (!null)
                QCOMPARE(wide ? store.Int64(row, 0) : std::int64_t(store.Int32(row, 0)), early(row));
            if (!null)
                QCOMPARE(store.Int32(row, 1), std::int32_t(row));
        }
        QCOMPARE(wide ? store.Int64(last, 0) : std::int64_t(store.Int32(last, 0)), std::int64_t(late));
        // Widening column 0 must not give the last row a value in column 1.
        QVERIFY(store.IsNull(last, 1));
    }

    // A filter on a value keeps exactly the rows a plain comparison keeps, whatever the
    // column's width, with nulls (stored as zeros) never kept, across blocks and a last
    // partial word of 64 rows.
    void keepEqualKeepsTheRowsOfTheValue_data()
    {
        // Values are (row % 11 - 5) * scale, so the scale sets the width: up to 5 fits one byte,
        // 5000 two bytes, 5000000 four bytes, 5e12 eight bytes. 3001 is no multiple of 1000 and
        // 70000 lies outside a one-byte column, so neither keeps any row. 0 matches the zeros that
        // stand for nulls.
        QTest::addColumn<qlonglong>("scale");
        QTest::addColumn<qlonglong>("wanted");
        QTest::newRow("one byte") << 1LL << 3LL;
        QTest::newRow("one byte, zero beside the nulls") << 1LL << 0LL;
        QTest::newRow("one byte, negative") << 1LL << -5LL;
        QTest::newRow("two bytes") << 1000LL << 3000LL;
        QTest::newRow("two bytes, a value not stored") << 1000LL << 3001LL;
        QTest::newRow("four bytes") << 1000000LL << -2000000LL;
        QTest::newRow("eight bytes") << 1000000000000LL << 4000000000000LL;
        QTest::newRow("wider than the column") << 1LL << 70000LL;
    }
    void keepEqualKeepsTheRowsOfTheValue()
    {
        QFETCH(qlonglong, scale);
        QFETCH(qlonglong, wanted);
        // 10037 = 156 * 64 + 53, so the last 64-row word holds only 53 rows.
        constexpr std::uint32_t count = Rows + 37;
        TRecordStore store;
        store.Reset({TKind::Int64});
        const auto value = [scale](std::uint32_t row) { return (std::int64_t(row % 11) - 5) * scale; };
        for (std::uint32_t row = 0; row < count; ++row) {
            store.AppendRow();
            if (row % 7 != 0)
                store.SetInt64(row, 0, value(row));
        }
        // Step 1 hands every row, step 3 every third, so the candidates are not whole words of
        // consecutive rows.
        for (const int step : {1, 3}) {
            std::vector<std::uint32_t> rows, expected;
            for (std::uint32_t row = 0; row < count; row += std::uint32_t(step)) {
                rows.push_back(row);
                if (row % 7 != 0 && value(row) == wanted)
                    expected.push_back(row);
            }
            // KeepEqual filters the vector in place. The expected rows are in the same ascending
            // order, so the comparison also checks that the order is kept.
            store.KeepEqual(rows, 0, wanted);
            QVERIFY2(rows == expected, qPrintable(QStringLiteral("every %1 row(s): %2 kept, %3 expected")
                                                      .arg(step).arg(rows.size()).arg(expected.size())));
        }
    }

    // 60 values fit one-byte codes, 300 need more, and 6000 exceed the codes available.
    void textSurvivesLosingItsCodes_data()
    {
        QTest::addColumn<int>("distinct");
        QTest::newRow("few values") << 60;
        QTest::newRow("past one byte") << 300;
        QTest::newRow("past the codes") << 6000; // 5,000 reached
    }

    void textSurvivesLosingItsCodes()
    {
        QFETCH(int, distinct);
        TRecordStore store;
        store.Reset({TKind::Text, TKind::Text});
        // runs of equal values, values coming back later, nulls, an empty text and a large one
        const std::string large(300000, 'x');
        const auto text = [&](std::uint32_t row) -> std::string {
            // Pairs of rows share a value, giving runs. The modulo makes values come back after
            // distinct pairs, every 120 rows for 60. With 10000 rows n stays below 5000 whatever
            // distinct is.
            const std::uint32_t n = (row / 2) % std::uint32_t(distinct);
            // n == 1 is an empty text, which is not a null.
            if (n == 1)
                return {};
            if (n == 2)
                return large;
            // Odd n adds a suffix with bytes above 127, so the stored texts are not all ASCII.
            return "NOM " + std::to_string(n) + (n % 2 ? " \xc9lo\xefse" : "");
        };
        for (std::uint32_t row = 0; row < Rows; ++row) {
            store.AppendRow();
            // Rows 5, 16, 27 and so on stay null in column 0. Row 6 is set here and made null
            // again below.
            if (row % 11 != 5)
                store.SetText(row, 0, text(row));
            // Column 1 keeps two values throughout, to check that it is unaffected by column 0
            // losing its codes.
            store.SetText(row, 1, row % 2 ? "Cantine" : "Garderie");
        }
        // edits after loading: the last value, an early one, a new one, back to null
        store.SetText(3, 0, text(Rows - 1));
        store.SetText(7, 0, text(20));
        store.SetText(4, 0, "LE NOUVEAU");
        // Row 6 held a value, since 6 % 11 is not 5. Setting it null must make IsNull true and
        // Text empty.
        store.SetNull(6, 0, true);

        for (std::uint32_t row = 0; row < Rows; ++row) {
            const bool null = row % 11 == 5 || row == 6;
            QCOMPARE(store.IsNull(row, 0), null);
            const std::string expected = null ? std::string()
                : row == 3                   ? text(Rows - 1)
                : row == 7                   ? text(20)
                : row == 4                   ? std::string("LE NOUVEAU")
                                             : text(row);
            // A null cell reads as an empty text, which is why expected is empty for nulls.
            QCOMPARE(store.Text(row, 0), std::string_view(expected));
            QCOMPARE(store.Text(row, 1), std::string_view(row % 2 ? "Cantine" : "Garderie"));
        }
    }
};

TERVANE_TEST_MAIN(TestRecordStore)
#include "tst_recordstore.moc"
