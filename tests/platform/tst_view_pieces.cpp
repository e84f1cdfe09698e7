// The dataset's pieces behind the wallet grid's view, on wallets made in memory: the text
// search (folding, ranks, going round, backwards) and the row filters (a value of each kind of
// column, the pending wallets, beside a sort and the textual filter).
#include "testsupport/Folded.h"
#include "testsupport/WalletsInMemory.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/RowFilters.h"
#include "platform/dataset/TextSearch.h"

#include <QtTest>

using namespace WalletsInMemory;

namespace {

// Going by the filter expectations below, the three amounts are, in order, SoldeField, PayeField
// and ConsoField; std::nullopt and an empty QVariant badge stand for null.
QList<TWallet> Fixture()
{
    return {
        {1, QStringLiteral("MARTIN"), QStringLiteral("Léa"), 10001, {100, 1000, 500}},
        {2, QStringLiteral("BÉNARD"), QStringLiteral("Zoé"), 10002, {std::nullopt, 250, 0}},
        {3, QStringLiteral("DURAND"), QStringLiteral("Benard"), QVariant(), {100, 1000, std::nullopt}},
        {4, QStringLiteral("benardeau"), QString(), 20004, {-5, std::nullopt, 0}},
        {5, QStringLiteral("LEFÈVRE"), QStringLiteral("Éloïse"), 10005, {100, 250, 500}},
        {6, QStringLiteral("CŒURDEROY"), QStringLiteral("Noël"), 10006, {0, 0, 0}},
    };
}

// Reads the ID of each record the view shows, in display order, so any filter or sort is
// reflected.
QList<int> Ids(const TClientDataSet& ds)
{
    QList<int> ids;
    for (int r = 0; r < ds.RecordCount(); ++r)
        ids.append(ds.ValueAt(r, IdField).toInt());
    return ids;
}

std::vector<int> SearchFields()
{
    return {NomField, PrenomField, BadgeField};
}

} // namespace

class TestViewPieces : public QObject {
    Q_OBJECT
private slots:
    void foldDropsAccentsAndCase_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("acute") << "Bénard" << "BENARD";
        QTest::newRow("grave, diaeresis") << "lefèvre Noël" << "LEFEVRE NOEL";
        QTest::newRow("cedilla") << "François" << "FRANCOIS";
        // The ligature is uppercased and kept as one letter, not split in two.
        QTest::newRow("ligature kept") << "cœur" << "CŒUR";
        QTest::newRow("punctuation kept") << "d'arcy-2" << "D'ARCY-2";
    }
    void foldDropsAccentsAndCase()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        const QByteArray bytes = Win1252::Encode(text);
        // The text is turned into Windows-1252 bytes, folded, and decoded back for the comparison.
        QCOMPARE(Win1252::Decode(QByteArray::fromStdString(TTextSearch::Fold(std::string_view(bytes.constData(), size_t(bytes.size()))))), folded);
    }

    void findRanksAndGoesRound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("forwards");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("rank");
        // « benard » is in wallets 2 (name), 3 (first name) and 4 (name)
        QTest::newRow("first, from nowhere") << "benard" << -1 << true << 2 << "1/3";
        QTest::newRow("next") << "BENARD" << 1 << true << 3 << "2/3";
        // Index 0 is wallet 1, which does not match; the search starts just after it.
        QTest::newRow("next from one that does not match") << "Bénard" << 0 << true << 2 << "1/3";
        // From index 3, the last match, going forwards wraps round to the first match, index 1.
        QTest::newRow("round the end") << "benard" << 3 << true << 2 << "1/3";
        QTest::newRow("previous") << "benard" << 3 << false << 3 << "2/3";
        // Backwards from index 4, wallet 5, gives the nearest match before it, index 3.
        QTest::newRow("previous from one that does not match") << "benard" << 4 << false << 4 << "3/3";
        QTest::newRow("previous round the start") << "benard" << 1 << false << 4 << "3/3";
        // Matches the displayed badge 10005, the only badge that contains those digits.
        QTest::newRow("badge digits") << "0005" << -1 << true << 5 << "1/1";
        // The record searched from is the only match, so going round comes back to it.
        QTest::newRow("only the current one") << "cœur" << 5 << true << 6 << "1/1";
        // No match gives a negative RecIndex and 0 for both rank and count; the check maps the
        // negative index to id 0.
        QTest::newRow("none") << "zzz" << 0 << true << 0 << "0/0";
    }
    void findRanksAndGoesRound()
    {
        QFETCH(QString, text);
        QFETCH(int, from);
        QFETCH(bool, forwards);
        QFETCH(int, id);
        QFETCH(QString, rank);
        TClientDataSet ds;
        Open(ds, Fixture());
        const TTextSearch::TResult found = TTextSearch(ds, SearchFields(), text).Find(from, forwards);
        QCOMPARE(found.RecIndex < 0 ? 0 : ds.ValueAt(found.RecIndex, IdField).toInt(), id);
        QCOMPARE(QStringLiteral("%1/%2").arg(found.Ordinal).arg(found.Count), rank);
    }

    void findFollowsTheOrderShown()
    {
        TClientDataSet ds;
        Open(ds, Fixture());
        // Once the index is set, record indices follow the sorted order rather than the load
        // order.
        ds.AddIndex(QStringLiteral("byName"), QStringLiteral("NOM"), {}, {}, QStringLiteral("NOM"));
        ds.SetIndexName(QStringLiteral("byName"));
        // BÉNARD, benardeau, CŒURDEROY, DURAND…: the first match shown is wallet 2, then 4, then 3
        const TTextSearch search(ds, SearchFields(), QStringLiteral("benard"));
        QList<int> order;
        int at = -1;
        for (int i = 0; i < 3; ++i) {
            // Each search starts after the previous hit, so three calls walk the three matches in
            // display order.
            at = search.Find(at, true).RecIndex;
            order.append(ds.ValueAt(at, IdField).toInt());
        }
        QCOMPARE(order, (QList<int>{2, 4, 3}));
    }

    void findAcrossManyWallets_data()
    {
        QTest::addColumn<int>("names");   // distinct names: past a few thousand, they are not coded
        QTest::addColumn<bool>("sorted"); // shown in the order of an index, not as loaded
        QTest::addColumn<QString>("text");
        for (const int names : {40, 6000})
            for (const bool sorted : {false, true}) {
                const QString tag = QStringLiteral("%1 names%2: ").arg(names).arg(sorted ? QStringLiteral(", sorted") : QString());
                QTest::addRow("%s a name and a first name", qPrintable(tag)) << names << sorted << QStringLiteral("benard");
                QTest::addRow("%s badge digits", qPrintable(tag)) << names << sorted << QStringLiteral("137");
                QTest::addRow("%s a negative badge", qPrintable(tag)) << names << sorted << QStringLiteral("-19");
                QTest::addRow("%s a name of every wallet", qPrintable(tag)) << names << sorted << QStringLiteral("n");
                QTest::addRow("%s nowhere", qPrintable(tag)) << names << sorted << QStringLiteral("zzq");
            }
    }
    void findAcrossManyWallets()
    {
        QFETCH(int, names);
        QFETCH(bool, sorted);
        QFETCH(QString, text);
        // more wallets than one pass looks at at once; matches on either side of its bounds
        constexpr int Count = 10000;
        QList<TWallet> wallets;
        for (int i = 0; i < Count; ++i) {
            // The badge i * 13 - 20000 is negative up to i = 1538, so "-19" has matches; the first
            // amount is i % 300, which the descending index below reorders.
            TWallet w{i + 1, QStringLiteral("NOM%1").arg(i % names), QStringLiteral("Prénom%1").arg(i % 17), QVariant(i * 13 - 20000),
                      {i % 300, i % 7, std::nullopt}};
            // Two neighbouring records, 4095 and 4096, and the very last record carry a matching
            // name.
            if (i == 4095 || i == 4096 || i == Count - 1)
                w.Nom = QStringLiteral("Bénard-Noël");
            if (i == 5000)
                w.Prenom = QStringLiteral("BENARD");
            // Every eleventh badge is null, so those records have no badge text to match.
            if (i % 11 == 0)
                w.Badge = QVariant();
            wallets.append(w);
        }
        TClientDataSet ds;
        Open(ds, wallets);
        if (sorted) {
            ds.AddIndex(QStringLiteral("byPaid"), QStringLiteral("SOLDE_ANTERIEUR"), TIndexOption::ixDescending);
            ds.SetIndexName(QStringLiteral("byPaid"));
        }
        // the records that match, in the order shown, found independently
        const QString needle = Folded(text);
        QList<int> matches;
        for (int r = 0; r < ds.RecordCount(); ++r)
            for (const int field : SearchFields())
                if (Folded(ds.DisplayTextAt(r, field)).contains(needle)) {
                    matches.append(r);
                    // A record counts once even when several of its fields match.
                    break;
                }
        const TTextSearch search(ds, SearchFields(), text);
        for (const int from : {-1, 0, 4095, 4096, 5000, Count - 1})
            for (const bool forwards : {true, false}) {
                int expected = -1;
                for (const int m : matches)
                    if (forwards ? m > from && expected < 0 : m < from)
                        expected = m;
                // With no match on that side, the expected result wraps to the first or last match
                // overall.
                if (expected < 0 && !matches.isEmpty())
                    expected = forwards ? matches.first() : matches.last();
                const TTextSearch::TResult found = search.Find(from, forwards);
                const QString where = QStringLiteral("from %1 %2").arg(from).arg(forwards ? "forwards" : "backwards");
                QVERIFY2(found.RecIndex == expected, qPrintable(QStringLiteral("%1: %2, not %3").arg(where).arg(found.RecIndex).arg(expected)));
                QVERIFY2(found.Count == matches.size(), qPrintable(where));
                // With no matches at all, expected stays -1, indexOf returns -1, and the expected
                // ordinal is 0.
                QVERIFY2(found.Ordinal == matches.indexOf(expected) + 1, qPrintable(where));
            }
        for (const int r : {0, 1, 4095, 4096, 5000, Count - 1})
            QCOMPARE(search.Matches(r), matches.contains(r));
    }

    void rowFiltersKeepTheirRows_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QList<int>>("ids");
        // Equality is on the stored value: 1000 cents keeps wallets 1 and 3.
        QTest::newRow("amount") << PayeField << Cents(1000) << QList<int>{1, 3};
        QTest::newRow("amount zero") << ConsoField << Cents(0) << QList<int>{2, 4, 6};
        // A null filter value keeps only the rows whose value is null, not the zeros.
        QTest::newRow("amount null") << SoldeField << QVariant() << QList<int>{2};
        QTest::newRow("negative amount") << SoldeField << Cents(-5) << QList<int>{4};
        QTest::newRow("integer") << BadgeField << QVariant(10005) << QList<int>{5};
        QTest::newRow("integer null") << BadgeField << QVariant() << QList<int>{3};
        QTest::newRow("text, byte for byte") << NomField << QVariant(QStringLiteral("BÉNARD")) << QList<int>{2};
        // Text is compared byte for byte, so a lower-case spelling keeps nothing.
        QTest::newRow("text of another case") << NomField << QVariant(QStringLiteral("bénard")) << QList<int>{};
        // Every wallet carries the same service value, so all six rows stay.
        QTest::newRow("text shared") << ServiceField << QVariant(QStringLiteral("Restauration")) << QList<int>{1, 2, 3, 4, 5, 6};
    }
    void rowFiltersKeepTheirRows()
    {
        QFETCH(int, field);
        QFETCH(QVariant, value);
        QFETCH(QList<int>, ids);
        TClientDataSet ds;
        Open(ds, Fixture());
        ds.SetRowFilter(RowFilters::EqualTo(ds, field, value));
        QCOMPARE(Ids(ds), ids);
        // LiveRowCount ignores the row filter and still counts all six loaded rows.
        QCOMPARE(ds.LiveRowCount(), 6);
        // An empty filter brings back every row.
        ds.SetRowFilter({});
        QCOMPARE(Ids(ds), (QList<int>{1, 2, 3, 4, 5, 6}));
    }

    void rowFiltersWithSortTextualFilterAndPending()
    {
        TClientDataSet ds;
        Open(ds, Fixture());
        // Going by the pending rows expected below, these calls leave wallets 5 and 2 changed:
        // paid becomes 1 cent on wallet 5, and consumed becomes 7 cents on wallet 2.
        Correct(ds, 5, PayeField, Cents(1));
        Correct(ds, 2, ConsoField, Cents(7));
        ds.AddIndex(QStringLiteral("byPaid"), QStringLiteral("PAYE"), TIndexOption::ixDescending);
        ds.SetIndexName(QStringLiteral("byPaid"));
        // Wallet 2 keeps 250 paid while wallet 5 now has 1, so the descending sort puts 2 before
        // 5.
        ds.SetRowFilter(RowFilters::Pending(ds));
        // the pending ones, in the sort's order, the current one kept current
        QCOMPARE(Ids(ds), (QList<int>{2, 5}));
        // with the textual filter as well
        ds.SetFilter(QStringLiteral("BADGE > 10003"));
        // BADGE > 10003 drops wallet 2, whose badge is 10002, and keeps wallet 5, whose badge is
        // 10005.
        ds.SetFiltered(true);
        QCOMPARE(Ids(ds), (QList<int>{5}));
        ds.SetFiltered(false);
        // a deletion leaves the loaded count; a close drops the filter
        ds.SetRowFilter({});
        ds.Locate(QStringLiteral("ID"), 6, {});
        ds.Delete();
        // Deleting wallet 6 lowers the live count to 5 even while the deletion is only pending.
        QCOMPARE(ds.LiveRowCount(), 5);
        ds.SetRowFilter(RowFilters::Pending(ds));
        // The deleted row does not show among the pending ones.
        QCOMPARE(Ids(ds), (QList<int>{2, 5}));
        // written, the deletion still leaves the count, once; so does a row forgotten (deleted
        // by somebody else), and a deletion pending then forgotten is not counted twice
        ds.MergeChangeLog();
        QCOMPARE(ds.LiveRowCount(), 5);
        ds.ForgetRow(0);
        // Forgetting stored row 0 takes it out of the live count.
        QCOMPARE(ds.LiveRowCount(), 4);
        ds.SetRowFilter({});
        QVERIFY(ds.Locate(QStringLiteral("ID"), 4, {}));
        // RecNo is one-based, so RecNo() - 1 is the record index, which RowAt maps to the stored
        // row number that ForgetRow expects.
        const std::uint32_t four = ds.RowAt(ds.RecNo() - 1);
        ds.Delete();
        QCOMPARE(ds.LiveRowCount(), 3);
        ds.ForgetRow(four);
        // Forgetting a row whose deletion is pending leaves the count at 3, not 2.
        QCOMPARE(ds.LiveRowCount(), 3);
        QCOMPARE(ds.RecordCount(), 3);
        ds.Close();
        // Close also clears the row filter.
        QVERIFY(!ds.HasRowFilter());
    }
};

QTEST_GUILESS_MAIN(TestViewPieces)
#include "tst_view_pieces.moc"
