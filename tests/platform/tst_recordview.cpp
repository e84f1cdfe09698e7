// The record view alone, over a record store filled by hand: which rows are records and in
// which order, under a filter and a key, compared with an independent sort of the same rows;
// rows taken out and put back where the order places them.
#include "platform/dataset/RecordStore.h"
#include "platform/dataset/RecordView.h"
#include "platform/text/Win1252.h"

#include <QtTest>
#include <algorithm>
#include <numeric>
#include <optional>
#include <random>

namespace {

using TKind = TRecordStore::TColumnKind;
constexpr int Name = 0;
constexpr int Amount = 1;

struct TRow {
    const char* Name; // null: a null value
    int Amount;
};

// Names with accents, ties and nulls, amounts with ties: in store order.
const std::vector<TRow> Rows = {
    {"BOYER", 30}, {"BÉNARD", 10}, {"andré", 20}, {nullptr, 10}, {"ANDRÉ", 30},
    {"Zoé", 10},   {"BOYER", 20},  {"ÉMILE", 5},  {nullptr, 40}, {"bénard", 10},
};

void Fill(TRecordStore& store)
{
    store.Reset({TKind::Text, TKind::Int32});
    for (const TRow& r : Rows) {
        const std::uint32_t row = store.AppendRow();
        if (r.Name) {
            const QByteArray bytes = Win1252::Encode(QString::fromUtf8(r.Name));
            store.SetText(row, Name, std::string_view(bytes.constData(), size_t(bytes.size())));
        }
        store.SetInt32(row, Amount, r.Amount);
    }
}

std::vector<std::uint32_t> AllRows()
{
    std::vector<std::uint32_t> rows(Rows.size());
    std::iota(rows.begin(), rows.end(), 0u);
    return rows;
}

std::vector<std::uint32_t> Records(const TRecordView& view)
{
    std::vector<std::uint32_t> rows;
    for (int r = 0; r < view.Count(); ++r)
        rows.push_back(view.RowAt(r));
    return rows;
}

// An independent order: amounts by value, nulls first, equal ones in store order.
std::vector<std::uint32_t> ByAmount(std::vector<std::uint32_t> rows, bool descending)
{
    std::stable_sort(rows.begin(), rows.end(), [descending](std::uint32_t a, std::uint32_t b) {
        return descending ? Rows[a].Amount > Rows[b].Amount : Rows[a].Amount < Rows[b].Amount;
    });
    return rows;
}

} // namespace

class TestRecordView : public QObject {
    Q_OBJECT
private slots:
    void identityKeepsNothingPerRow()
    {
        TRecordStore store;
        Fill(store);
        TRecordView view(store);
        view.Reset(store.RowCount());
        QVERIFY(view.IsIdentity());
        QCOMPARE(view.Count(), int(Rows.size()));
        QCOMPARE(Records(view), AllRows());
        QCOMPARE(view.IndexOf(7), 7);
        QCOMPARE(view.IndexOf(std::uint32_t(Rows.size())), -1);
        view.RemoveAt(2);
        QVERIFY(!view.IsIdentity());
        QCOMPARE(view.IndexOf(2), -1);
        QCOMPARE(view.IndexOf(3), 2);
        QCOMPARE(view.Insert(2), 2);
        QCOMPARE(Records(view), AllRows());
    }

    void orderAndFilter_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<int>("atLeast"); // the filter: amounts of at least this
        QTest::newRow("upwards") << false << 0;
        QTest::newRow("downwards") << true << 0;
        QTest::newRow("upwards, filtered") << false << 20;
        QTest::newRow("downwards, filtered") << true << 11;
        QTest::newRow("filtered out entirely") << false << 1000;
    }

    void orderAndFilter()
    {
        QFETCH(bool, descending);
        QFETCH(int, atLeast);
        TRecordStore store;
        Fill(store);
        TRecordView view(store);
        view.SetOrder({{Amount, TKeyType::Integer, descending, false}});
        view.SetSelect([&store, atLeast](std::vector<std::uint32_t>& rows) {
            std::erase_if(rows, [&](std::uint32_t row) { return store.Int32(row, Amount) < atLeast; });
        });
        // row 1 was deleted: the dataset leaves it out of the live rows
        std::vector<std::uint32_t> live = AllRows();
        live.erase(live.begin() + 1);
        view.Rebuild(live);

        std::vector<std::uint32_t> expected;
        std::copy_if(live.begin(), live.end(), std::back_inserter(expected), [atLeast](std::uint32_t r) { return Rows[r].Amount >= atLeast; });
        expected = ByAmount(expected, descending);
        QCOMPARE(Records(view), expected);
        for (size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(view.IndexOf(expected[i]), int(i));

        // taken out and put back: the same place, ties in store order
        for (size_t i = 0; i < expected.size(); ++i) {
            const int at = view.IndexOf(expected[i]);
            view.RemoveAt(at);
            QCOMPARE(view.Insert(expected[i]), at);
            QCOMPARE(Records(view), expected);
        }
        // the deleted row comes back where the order puts it, if it passes the filter
        const int place = view.Insert(1);
        if (Rows[1].Amount < atLeast) {
            QCOMPARE(place, -1);
            QCOMPARE(Records(view), expected);
        } else {
            // equal keys keep store order, wherever the row was added
            std::vector<std::uint32_t> all = expected;
            all.push_back(1);
            std::sort(all.begin(), all.end());
            all = ByAmount(all, descending);
            QCOMPARE(Records(view), all);
            QCOMPARE(view.IndexOf(1), place);
        }
    }

    void textInTheSuitesCollation()
    {
        TRecordStore store;
        Fill(store);
        TRecordView view(store);
        view.SetOrder({{Name, TKeyType::Text, false, true}});
        view.Rebuild(AllRows());
        QStringList names;
        for (const std::uint32_t row : Records(view))
            names.append(Rows[row].Name ? QString::fromUtf8(Rows[row].Name) : QStringLiteral("-"));
        // nulls first; accents and case folded, equal names in store order
        QCOMPARE(names, QStringList({"-", "-", "andré", "ANDRÉ", "BÉNARD", "bénard", "BOYER", "BOYER", "ÉMILE", "Zoé"}));
    }

    void integerKeysWhateverTheirWidth_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<qint64>("low");  // the values drawn lie in [low, high]
        QTest::addColumn<qint64>("high");
        QTest::addColumn<bool>("shuffled"); // rows handed out of store order
        QTest::newRow("cents, upwards") << false << qint64(-500) << qint64(2000) << false;
        QTest::newRow("cents, downwards") << true << qint64(-500) << qint64(2000) << false;
        QTest::newRow("the ends of 32 bits") << false << qint64(INT32_MIN) << qint64(INT32_MAX) << false;
        QTest::newRow("the ends of 32 bits, downwards") << true << qint64(INT32_MIN) << qint64(INT32_MAX) << false;
        QTest::newRow("beyond 32 bits") << false << -(qint64(1) << 40) << qint64(1) << false;
        QTest::newRow("beyond 32 bits, downwards") << true << qint64(-3) << (qint64(1) << 33) << false;
        QTest::newRow("rows out of store order") << false << qint64(0) << qint64(30) << true;
        QTest::newRow("rows out of store order, downwards") << true << qint64(0) << qint64(30) << true;
    }

    void integerKeysWhateverTheirWidth()
    {
        QFETCH(bool, descending);
        QFETCH(qint64, low);
        QFETCH(qint64, high);
        QFETCH(bool, shuffled);
        // many ties (a few distinct values), nulls among them, the two ends present
        TRecordStore store;
        store.Reset({TKind::Int64});
        std::mt19937_64 random(7);
        std::vector<std::optional<qint64>> values;
        for (int i = 0; i < 5000; ++i) {
            const std::uint32_t row = store.AppendRow();
            std::optional<qint64> v;
            if (i == 1)
                v = low;
            else if (i == 2)
                v = high;
            else if (random() % 10 != 0)
                v = low + qint64(random() % 40) * ((high - low) / 39);
            if (v)
                store.SetInt64(row, 0, *v);
            values.push_back(v);
        }
        std::vector<std::uint32_t> rows(values.size());
        std::iota(rows.begin(), rows.end(), 0u);
        if (shuffled)
            std::shuffle(rows.begin(), rows.end(), random);

        // independent: nulls before any value, the order reversed downwards, ties as handed
        std::vector<std::uint32_t> expected = rows;
        std::stable_sort(expected.begin(), expected.end(), [&](std::uint32_t a, std::uint32_t b) {
            const auto& x = values[a];
            const auto& y = values[b];
            const int c = !x || !y ? (bool(x) == bool(y) ? 0 : !x ? -1 : 1) : (*x < *y ? -1 : *x > *y ? 1 : 0);
            return descending ? c > 0 : c < 0;
        });
        TRecordView view(store);
        view.SetOrder({{0, TKeyType::Integer, descending, false}});
        view.Rebuild(rows);
        QCOMPARE(Records(view), expected);
    }

    void aRowWhoseKeyChangedIsStillFound()
    {
        TRecordStore store;
        Fill(store);
        TRecordView view(store);
        view.SetOrder({{Amount, TKeyType::Integer, false, false}});
        view.Rebuild(AllRows());
        const int before = view.IndexOf(8); // 40, the last
        QCOMPARE(before, int(Rows.size()) - 1);
        store.SetInt32(8, Amount, 1);
        QCOMPARE(view.IndexOf(8), before);
    }
};

QTEST_APPLESS_MAIN(TestRecordView)
#include "tst_recordview.moc"
