// Exact values at the program's edges: Windows-1252 text, decimal amounts and their sums,
// Windows paths, the export's text dialect.
#include "testsupport/TestPrefix.h"
#include "platform/values/Bcd.h"
#include "platform/paths/WindowsPaths.h"
#include "platform/text/Csv.h"
#include "platform/text/Win1252.h"

#include <QDir>
#include <QFile>

class TestValues : public QObject {
    Q_OBJECT
private slots:
    void everyByteRoundTrips()
    {
        QByteArray all;
        // Starts at 0x20, so the character for byte b sits at index b - 0x20; byte 0x80 is index
        // 96.
        for (int b = 0x20; b <= 0xFF; ++b)
            all.append(char(b));
        const QString text = Win1252::Decode(all);
        // One character per byte, so the lengths match and encoding gives back the same bytes.
        QCOMPARE(text.size(), all.size());
        QCOMPARE(Win1252::Encode(text), all);
        QCOMPARE(text[0x80 - 0x20], QChar(0x20AC)); // €
        QCOMPARE(text[0x8C - 0x20], QChar(0x0152)); // Œ
        // Plain ASCII passes through unchanged, and the accented letter, the ligature and the euro
        // sign each become a single byte.
        QCOMPARE(Win1252::Encode(QStringLiteral("L'Hôte Œuvre 12 €")), QByteArray("L'H\xf4te \x8cuvre 12 \x80"));
    }

    void foreignCharactersAreReported()
    {
        QVERIFY(Win1252::CanEncode(QStringLiteral("Éloïse Cœur €")));
        QVERIFY(!Win1252::CanEncode(QStringLiteral("Łukasz")));
        // A character with no Windows-1252 byte becomes a question mark instead of failing, and
        // CanEncode is the check that reports such text.
        QCOMPARE(Win1252::Encode(QStringLiteral("Ł")), QByteArray("?"));
    }

    void parseAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qlonglong>("cents");
        // Either a comma or a point separates the decimals, and a short decimal part is padded to
        // scale 2: 12.5 gives 1250 cents.
        QTest::newRow("comma") << "12,50" << true << 1250LL;
        QTest::newRow("point") << "12.5" << true << 1250LL;
        QTest::newRow("integer") << "7" << true << 700LL;
        QTest::newRow("zero") << "0,00" << true << 0LL;
        QTest::newRow("minus one cent") << "-0,01" << true << -1LL;
        QTest::newRow("leading decimal") << ",5" << true << 50LL;
        QTest::newRow("trailing separator") << "5," << true << 500LL;
        QTest::newRow("blanks around") << "  3,20 " << true << 320LL;
        // Fifteen digits in all at scale 2 leave thirteen before the separator, so 999999999999999
        // cents is the largest amount.
        QTest::newRow("largest") << "9999999999999,99" << true << 999999999999999LL;
        // Single spaces between groups of three are accepted; a double blank is refused further
        // down.
        QTest::newRow("grouped") << "9 999 999 999 999,99" << true << 999999999999999LL;
        QTest::newRow("no-break space group") << QStringLiteral("1\u00a0234,56") << true << 123456LL;
        QTest::newRow("smallest") << "-9999999999999,99" << true << -999999999999999LL;
        QTest::newRow("leading zeros") << "00012,3" << true << 1230LL;
        // A third decimal is refused, not rounded.
        QTest::newRow("three decimals") << "1,005" << false << 0LL;
        // Fourteen integer digits plus two decimals make sixteen, one more than the 15 allowed.
        QTest::newRow("fourteen digits") << "10000000000000" << false << 0LL;
        QTest::newRow("letters") << "12a" << false << 0LL;
        QTest::newRow("word") << "douze" << false << 0LL;
        QTest::newRow("empty") << "" << false << 0LL;
        QTest::newRow("sign alone") << "-" << false << 0LL;
        QTest::newRow("two separators") << "1,2,3" << false << 0LL;
        QTest::newRow("double blank") << "1  000" << false << 0LL;
        QTest::newRow("exponent") << "1e3" << false << 0LL;
    }
    void parseAmount()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qlonglong, cents);
        // Parse returns an empty optional for every refused text.
        const auto amount = TBcd::Parse(text, 2, 15);
        QCOMPARE(amount.has_value(), valid);
        if (valid) {
            // Units is the integer count of the smallest step at that scale, here cents.
            QCOMPARE(amount->Units(), cents);
            QCOMPARE(amount->Scale(), 2);
        }
    }

    void formatAndCompare()
    {
        // Formatting uses a comma and keeps the scale's decimals: -1 unit at scale 2 prints -0,01,
        // while scale 0 prints no separator.
        QCOMPARE(TBcd(-1, 2).ToString(), QStringLiteral("-0,01"));
        QCOMPARE(TBcd(999999999999999, 2).ToString(), QStringLiteral("9999999999999,99"));
        QCOMPARE(TBcd(5, 0).ToString(), QStringLiteral("5"));
        // The most negative 64-bit value still formats, with its sign and every digit.
        QCOMPARE(TBcd(std::numeric_limits<std::int64_t>::min(), 2).ToString(), QStringLiteral("-92233720368547758,08"));
        // Comparison is by value across scales: 1250 at scale 2 and 125 at scale 1 both mean
        // twelve and a half.
        QVERIFY(TBcd(1250, 2) == TBcd(125, 1));
        QVERIFY(TBcd(1, 2) < TBcd(1, 1));
        // Rescaled refuses a change of scale that would drop a nonzero digit: 1,005 cannot keep
        // two decimals, while 1,000 becomes 100 units.
        QVERIFY(!TBcd(1005, 3).Rescaled(2));
        QCOMPARE(TBcd(1000, 3).Rescaled(2)->Units(), 100);
        // Going from scale 0 to scale 2 multiplies by 100, which overflows 64 bits here, so the
        // rescale is refused.
        QVERIFY(!TBcd(std::numeric_limits<std::int64_t>::max() / 10, 0).Rescaled(2));
    }

    void sumsAreExactAndReadAsMoney_data()
    {
        QTest::addColumn<QList<qlonglong>>("units"); // amounts of scale 2, added in turn
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("grouped");
        QTest::newRow("nothing") << QList<qlonglong>{} << "0,00" << "0,00";
        QTest::newRow("cents") << QList<qlonglong>{1, -3} << "-0,02" << "-0,02";
        QTest::newRow("thousands") << QList<qlonglong>{123456789} << "1234567,89" << "1 234 567,89";
        QTest::newRow("three digits") << QList<qlonglong>{-99999} << "-999,99" << "-999,99";
        QTest::newRow("a group's edge") << QList<qlonglong>{100000000, -100000000, -100000000} << "-1000000,00" << "-1 000 000,00";
        // 20000 times -999999999999999 cents is -19999999999999980000 cents, past the 64-bit
        // range, yet the sum shows it exactly.
        QTest::newRow("beyond 64 bits, negative") << QList<qlonglong>(20000, -999999999999999LL) << "-199999999999999800,00"
                                                  << "-199 999 999 999 999 800,00";
        // a million wallets at the column's extreme: far beyond 64 bits
        QTest::newRow("a million extremes") << QList<qlonglong>(1000000, 999999999999999LL) << "9999999999999990000,00"
                                            << "9 999 999 999 999 990 000,00";
        QTest::newRow("extremes cancel") << QList<qlonglong>{999999999999999LL, -999999999999999LL, 5} << "0,05" << "0,05";
    }
    void sumsAreExactAndReadAsMoney()
    {
        QFETCH(QList<qlonglong>, units);
        QFETCH(QString, plain);
        QFETCH(QString, grouped);
        TBcdSum sum(2);
        for (const qlonglong u : units)
            sum.Add(TBcd(u, 2));
        QCOMPARE(sum.ToString(), plain);
        // Groups of three digits take the given separator, here a narrow no-break space; the
        // expected texts are written with plain spaces and swapped before comparing.
        QCOMPARE(sum.ToString(u',', QChar(0x202F)), QString(grouped).replace(u' ', QChar(0x202F)));
        // taking every amount back leaves nothing, whatever the order
        for (auto it = units.crbegin(); it != units.crend(); ++it)
            sum.Subtract(TBcd(*it, 2));
        // A sum brought back to zero compares equal to a fresh sum of the same scale.
        QVERIFY(sum == TBcdSum(2));
        // an amount of a smaller scale counts exactly; a larger one is refused
        sum.Add(TBcd(7, 0));
        // A point is the decimal separator here, and the scale-0 amount shows with the sum's two
        // decimals.
        QCOMPARE(sum.ToString(u'.'), QStringLiteral("7.00"));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, sum.Add(TBcd(1, 3)));
    }

    void exportDialect_data()
    {
        QTest::addColumn<QByteArray>("win1252");
        QTest::addColumn<QByteArray>("field");
        QTest::newRow("plain") << QByteArray("DUPONT") << QByteArray("DUPONT");
        QTest::newRow("accents") << QByteArray("L'H\xD4TE \x8C") << QByteArray("L'H\xC3\x94TE \xC5\x92");
        QTest::newRow("euro") << QByteArray("5 \x80") << QByteArray("5 \xE2\x82\xAC");
        QTest::newRow("separator") << QByteArray("A;B") << QByteArray("\"A;B\"");
        QTest::newRow("quote") << QByteArray("dit \"Jo\"") << QByteArray("\"dit \"\"Jo\"\"\"");
        QTest::newRow("line break") << QByteArray("a\r\nb") << QByteArray("\"a\r\nb\"");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void exportDialect()
    {
        QFETCH(QByteArray, win1252);
        QFETCH(QByteArray, field);
        QByteArray utf8;
        // Converts the Windows-1252 bytes straight to UTF-8, appended to the buffer, and the
        // result must agree with decoding to a QString.
        Win1252::AppendUtf8(std::string_view(win1252.constData(), size_t(win1252.size())), utf8);
        QCOMPARE(QString::fromUtf8(utf8), Win1252::Decode(win1252));
        QByteArray line;
        // A field with a semicolon, a quote or a line break is wrapped in quotes with its inner
        // quotes doubled; an empty field adds nothing.
        Csv::AppendField(line, std::string_view(utf8.constData(), size_t(utf8.size())));
        QCOMPARE(line, field);
    }

    void windowsPaths()
    {
        TTestPrefix prefix;
        // A drive letter maps to a drive_ folder under the prefix, and backslashes become slashes.
        QCOMPARE(WindowsPaths::ToLocal(QStringLiteral("C:\\Tervane\\Tervane.ini")), prefix.Path() + "/drive_c/Tervane/Tervane.ini");
        // A path that is already local passes through unchanged.
        QCOMPARE(WindowsPaths::ToLocal(QStringLiteral("/srv/data.gdb")), QStringLiteral("/srv/data.gdb"));
        // a local folder joined with a file name the suite's way
        QCOMPARE(WindowsPaths::ToLocal(QStringLiteral("/srv/site\\Tervane.ini")), QStringLiteral("/srv/site/Tervane.ini"));
        QVERIFY(!WindowsPaths::DirectoryExists(QStringLiteral("C:\\Tervane")));
        // letter case follows what is on disk, as names on Windows are compared without case
        QVERIFY(QDir().mkpath(prefix.Path() + "/drive_c/TERVANE/Database"));
        QCOMPARE(WindowsPaths::ToLocal(QStringLiteral("c:\\tervane\\database\\data.gdb")), prefix.Path() + "/drive_c/TERVANE/Database/data.gdb");
        QVERIFY(WindowsPaths::DirectoryExists(QStringLiteral("C:\\Tervane")));
        // The path names a folder, so FileExists rejects it.
        QVERIFY(!WindowsPaths::FileExists(QStringLiteral("C:\\Tervane")));
        // ".." never leaves the drive folder
        QCOMPARE(WindowsPaths::ToLocal(QStringLiteral("C:\\..\\..\\etc\\passwd")), prefix.Path() + "/drive_c/etc/passwd");
        // Forward slashes are accepted too, and each drive letter has its own folder.
        QCOMPARE(WindowsPaths::ToLocal(QStringLiteral("D:/a/b")), prefix.Path() + "/drive_d/a/b");
    }
};

TERVANE_TEST_MAIN(TestValues)
#include "tst_values.moc"
