/*
 * Tests the INI layer at two levels: TIniDocument parses, queries and rewrites INI text held in
 * memory, and TIniFile reads and writes a file on disk. Each data-driven slot pairs a _data table
 * with a body that parses, reads or sets, then compares Value or Serialize output byte for byte.
 * The file tests first build a TTestPrefix, so the Windows-style path given to TIniFile leads to a
 * local file that prefix.Local names. One slot also runs IniProperties::Broken over every file of
 * the fuzzing corpus, so the inputs the fuzzer kept are checked again on each run.
 */
#include "testsupport/TestPrefix.h"
#include "testsupport/ConfigTestFiles.h"
#include "../fuzz/IniProperties.h"
#include "platform/ini/IniDocument.h"
#include "platform/ini/IniFile.h"

#include <QDir>

using namespace ConfigTestFiles;

namespace {
const QString Absent = QStringLiteral("<absent>");
}

class TestIni : public QObject {
    Q_OBJECT
private slots:
    // Makes one row per corpus file, named after the file and sorted by name.
    void fuzzCorpusKeepsTheFuzzersProperties_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(TERVANE_INI_CORPUS));
        const QFileInfoList files = corpus.entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo& file : files)
            QTest::newRow(qPrintable(file.fileName())) << file.absoluteFilePath();
        // An empty corpus still gets one row with an empty path, so the test body fails on it
        // rather than the slot running no row at all.
        if (files.isEmpty())
            QTest::newRow("no corpus") << QString();
    }
    void fuzzCorpusKeepsTheFuzzersProperties()
    {
        QFETCH(QString, path);
        QVERIFY2(!path.isEmpty(), TERVANE_INI_CORPUS " holds no file");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Broken returns null when every property holds, and otherwise a text naming the broken
        // one, which QVERIFY2 then prints as its message.
        const char* broken = IniProperties::Broken(file.readAll());
        QVERIFY2(!broken, broken);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Section and key names match without regard to case: "GENERAL" and "username" find
        // "[General]" and "UserName".
        QTest::newRow("names without case") << QByteArray("[General]\nUserName=client\n") << "GENERAL" << "username" << "client";
        // Blanks around the section name, the key and the value are dropped, while the space
        // inside "a b" is kept.
        QTest::newRow("blanks dropped") << QByteArray("[ General ]\n  UserName  =  a b  \n") << "General" << "UserName" << "a b";
        QTest::newRow("empty value is listed") << QByteArray("[General]\nPassword=\n") << "General" << "Password" << "";
        // A matching pair of quotes is stripped, and blanks inside it are kept: " x " keeps both
        // spaces.
        QTest::newRow("double quotes") << QByteArray("[S]\nk=\" x \"\n") << "S" << "k" << " x ";
        QTest::newRow("single quotes") << QByteArray("[S]\nk='x'\n") << "S" << "k" << "x";
        // A lone quote or two quotes of different kinds are not a pair, so the value is kept as
        // written.
        QTest::newRow("quote alone") << QByteArray("[S]\nk=\"\n") << "S" << "k" << "\"";
        QTest::newRow("quotes not matching") << QByteArray("[S]\nk=\"x'\n") << "S" << "k" << "\"x'";
        // When a key appears twice, differing only in case, the first line wins.
        QTest::newRow("first of two") << QByteArray("[S]\nk=1\nK=2\n") << "S" << "k" << "1";
        QTest::newRow("other section") << QByteArray("[A]\nk=1\n[B]\n") << "B" << "k" << Absent;
        QTest::newRow("line without =") << QByteArray("[S]\nk\n") << "S" << "k" << Absent;
        QTest::newRow("comment") << QByteArray("[S]\n;k=1\n#k=2\n") << "S" << "k" << Absent;
        QTest::newRow("CR LF") << QByteArray("[S]\r\nk=v\r\n") << "S" << "k" << "v";
        QTest::newRow("Windows-1252") << QByteArray("[S]\nk=\xE9t\xE9 \x80\n") << "S" << "k" << "été €";
        // "[B" has no closing bracket, so it opens no section and k=1 still belongs to [A].
        QTest::newRow("broken section line keeps the section")
            << QByteArray("[A]\n[B\nk=1\n") << "A" << "k" << "1";
        // Only space and tab count as blanks, so a leading vertical tab makes the name something
        // other than "k".
        QTest::newRow("no blank other than space and tab")
            << QByteArray("[S]\n\x0bk=1\n") << "S" << "k" << Absent;
        // The explicit length of 13 keeps the embedded NUL inside the QByteArray; the parser stops
        // at that byte, so b=2 is never read.
        QTest::newRow("text ends at a NUL byte") << QByteArray("[S]\na=1\n\0b=2\n", 13) << "S" << "b" << Absent;
    }

    void reading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const TIniDocument document = TIniDocument::Parse(text);
        QCOMPARE(document.Value(section, key).value_or(Absent), expected);
    }

    // Each row gives the text before the call, the entry to set, and the exact bytes Serialize
    // must give afterwards.
    void writing_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        // Starting from empty text, the output uses CRLF line ends, and the backslashes of the
        // value are written as they are, with no quoting.
        QTest::newRow("new file")
            << QByteArray() << "General" << "BaseName" << "C:\\Tervane\\database\\data.gdb"
            << QByteArray("[General]\r\nBaseName=C:\\Tervane\\database\\data.gdb\r\n");
        // The key's line is rewritten where it stands, with the file's spelling "username" and no
        // blanks around "=". The expected text also shows the serializer's own spacing around the
        // section header and the comments.
        QTest::newRow("value replaced in place, name and comments kept")
            << QByteArray("; suite\n\n[general]\n; the account\nusername = old\nOther=1\n\n; end\n")
            << "General" << "UserName" << "client"
            << QByteArray("; suite\n\n\n[general]\n\n; the account\nusername=client\nOther=1\n\n\n; end\n");
        // A new key goes after the last key of its section, before the blank lines that lead to
        // the next one; "a" finds "[A]" without regard to case.
        QTest::newRow("new key at the end of its section")
            << QByteArray("[A]\nx=1\n\n\n[B]\ny=2\n") << "a" << "z" << "3"
            << QByteArray("[A]\nx=1\nz=3\n\n\n[B]\ny=2\n");
        // An unknown section is added at the very end, after the last comment, with two blank
        // lines before its header.
        QTest::newRow("new section after the last comment")
            << QByteArray("[A]\nx=1\n; end\n") << "Etats" << "SaveEtatsValue" << "0"
            << QByteArray("[A]\nx=1\n\n\n; end\n\n\n[Etats]\nSaveEtatsValue=0\n");
        // Setting a key listed twice rewrites the first line and drops the later "K=3", so one
        // line remains.
        QTest::newRow("one line for a key listed twice")
            << QByteArray("[S]\nk=1\na=2\nK=3\n") << "S" << "k" << "4"
            << QByteArray("[S]\nk=4\na=2\n");
        // Lines the parser cannot read are kept as they are. "[broken" opens no section, so k=1 is
        // still under [S] and is the line rewritten.
        QTest::newRow("lines it cannot read stay")
            << QByteArray("[S]\nnot a key\n  ; indented\n=v\n[broken\nk=1\n") << "S" << "k" << "2"
            << QByteArray("[S]\n\nnot a key\n  ; indented\n=v\n[broken\nk=2\n");
        // An empty value is written as "k=" with nothing after it.
        QTest::newRow("empty value")
            << QByteArray("[S]\nk=1\n") << "S" << "k" << ""
            << QByteArray("[S]\nk=\n");
        // The value is encoded back to Windows-1252, and the CRLF of the document is followed.
        QTest::newRow("Windows-1252")
            << QByteArray("[S]\r\n") << "S" << "k" << "été €"
            << QByteArray("[S]\r\nk=\xE9t\xE9 \x80\r\n");
    }

    void writing()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        TIniDocument document = TIniDocument::Parse(before);
        // SetValue returns true when it accepts the entry and false when it refuses it.
        QVERIFY(document.SetValue(section, key, value));
        QCOMPARE(document.Serialize(), after);
    }

    // Each row is an entry SetValue must refuse. A line break would split the entry across two
    // lines, and a character outside Windows-1252 could not be encoded. A key holding "=",
    // starting with a comment mark or made only of blanks is also refused, and so is a section
    // name holding "]" or empty.
    void refusals_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("line break in value") << "S" << "Password" << "a\nb";
        QTest::newRow("CR in value") << "S" << "Password" << "a\rb";
        QTest::newRow("not Windows-1252") << "S" << "Password" << "中";
        QTest::newRow("= in key") << "S" << "a=b" << "v";
        QTest::newRow("comment key") << "S" << ";k" << "v";
        QTest::newRow("empty key") << "S" << " " << "v";
        QTest::newRow("] in section") << "a]b" << "k" << "v";
        QTest::newRow("empty section") << "" << "k" << "v";
    }

    void refusals()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TIniDocument document = TIniDocument::Parse("[S]\nk=1\n");
        QVERIFY(!document.SetValue(section, key, value));
        // A refusal leaves the document exactly as it was parsed.
        QCOMPARE(document.Serialize(), QByteArray("[S]\nk=1\n"));
    }

    // TIniFile reads the disk on each call: a file written after the object was built is seen by
    // the next read.
    void fileReadsWhatIsOnDiskNow()
    {
        TTestPrefix prefix;
        TIniFile ini(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        // While the file does not exist, ValueExists is false and ReadString returns the default
        // it is given.
        QVERIFY(!ini.ValueExists(QStringLiteral("General"), QStringLiteral("debug")));
        QCOMPARE(ini.ReadString(QStringLiteral("General"), QStringLiteral("debug"), QStringLiteral("d")), QStringLiteral("d"));
        Write(prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini")), "[General]\ndebug=\n");
        QVERIFY(ini.SectionExists(QStringLiteral("general")));
        QVERIFY(ini.ValueExists(QStringLiteral("General"), QStringLiteral("DEBUG")));
        // "debug=" exists with an empty value, so ReadString returns the empty string rather than
        // the default "d".
        QCOMPARE(ini.ReadString(QStringLiteral("General"), QStringLiteral("debug"), QStringLiteral("d")), QString());
        // ReadSection lists the key names of the section as the file writes them.
        QCOMPARE(ini.ReadSection(QStringLiteral("General")), QStringList{QStringLiteral("debug")});
    }

    // WriteString creates the file but not the folders above it. Without them it throws
    // EIniFileException, which carries the local file name, a non-empty reason and a message
    // naming the file.
    void fileWriteCreatesTheFileNotTheFolder()
    {
        TTestPrefix prefix;
        TIniFile ini(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        try {
            ini.WriteString(QStringLiteral("General"), QStringLiteral("Password"), QStringLiteral("secret"));
            QFAIL("written without a folder");
        } catch (const EIniFileException& error) {
            QCOMPARE(error.FileName(), prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini")));
            QVERIFY(!error.Reason().isEmpty());
            QVERIFY(error.Message().contains(error.FileName()));
        }
        QVERIFY(QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane"))));
        ini.WriteString(QStringLiteral("General"), QStringLiteral("debug"), QStringLiteral("0"));
        // A file created from nothing gets CRLF line ends.
        QCOMPARE(Read(prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini"))), QByteArray("[General]\r\ndebug=0\r\n"));
        // it may hold passwords: for its owner alone, until an administrator says otherwise
        const QString local = prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        // Mask of the owner, group and other bits of QFileDevice::Permissions, leaving out the
        // ReadUser-style flags that describe the current process.
        const QFileDevice::Permissions ownerGroupOther(0x7077);
        // A newly created file is readable and writable by its owner only.
        QCOMPARE(QFileInfo(local).permissions() & ownerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Permissions widened by hand are kept by the next rewrite.
        QFile::setPermissions(local, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        ini.WriteString(QStringLiteral("General"), QStringLiteral("debug"), QStringLiteral("1"));
        QVERIFY(QFileInfo(local).permissions().testFlag(QFileDevice::ReadOther));
    }

    // Three cases where the write must fail: a read-only file, a folder at the file's path, and a
    // file that holds a NUL byte.
    void fileThatMayNotBeWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("folder of that name") << "folder";
        QTest::newRow("NUL byte") << "nul";
    }

    void fileThatMayNotBeWritten()
    {
        QFETCH(QString, kind);
        TTestPrefix prefix;
        const QString local = prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        // The length of 19 keeps the trailing NUL after the 18 bytes of text.
        const QByteArray content = kind == QStringLiteral("nul") ? QByteArray("[General]\ndebug=1\n\0", 19) : QByteArray("[General]\ndebug=1\n");
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(local));
        } else {
            Write(local, content);
            if (kind == QStringLiteral("read-only"))
                MakeReadOnly(local);
        }
        TIniFile ini(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        // In each case the write throws.
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteString(QStringLiteral("General"), QStringLiteral("debug"), QStringLiteral("0")));
        // With a folder in place there is no file to read, so the default comes back.
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QFileInfo(local).isDir());
            QCOMPARE(ini.ReadString(QStringLiteral("General"), QStringLiteral("debug"), QStringLiteral("d")), QStringLiteral("d"));
        } else {
            // The file keeps every byte it had, NUL included, and its value still reads as "1".
            QCOMPARE(Read(local), content);
            QCOMPARE(ini.ReadString(QStringLiteral("General"), QStringLiteral("debug"), QStringLiteral("d")), QStringLiteral("1"));
        }
    }

    // A value TIniFile refuses throws before the file is touched.
    void refusedValueIsNeverQuoted()
    {
        TTestPrefix prefix;
        QVERIFY(QDir().mkpath(prefix.Local(QStringLiteral("C:\\Tervane"))));
        TIniFile ini(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        try {
            ini.WriteString(QStringLiteral("General"), QStringLiteral("Password"), QStringLiteral("se\ncret"));
            QFAIL("a value on two lines was written");
        } catch (const EIniFileException& error) {
            // The message names the key but holds no part of the value.
            QVERIFY(!error.Message().contains(QStringLiteral("cret")));
            QVERIFY(error.Message().contains(QStringLiteral("Password")));
        }
        // No file is created, because the refusal comes before any write.
        QVERIFY(!QFile::exists(prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini"))));
    }

    // WriteStrings applies several entries in one rewrite, all of them or none.
    void severalKeysInOneRewrite()
    {
        TTestPrefix prefix;
        const QString local = prefix.Local(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        Write(local, "[General]\nUserName=a\n");
        TIniFile ini(QStringLiteral("C:\\Tervane\\Tervane.ini"));
        // one refused entry: none is written
        QVERIFY_THROWS_EXCEPTION(EIniFileException, ini.WriteStrings({{QStringLiteral("General"), QStringLiteral("UserName"), QStringLiteral("b")},
                                                                      {QStringLiteral("General"), QStringLiteral("Password"), QStringLiteral("x\ny")}}));
        // Because the second entry is refused, the file keeps its old text, even though the first
        // entry alone was valid.
        QCOMPARE(Read(local), QByteArray("[General]\nUserName=a\n"));
        ini.WriteStrings({{QStringLiteral("General"), QStringLiteral("UserName"), QStringLiteral("b")},
                          {QStringLiteral("Etats"), QStringLiteral("SaveEtatsValue"), QStringLiteral("0")}});
        // Both entries land in one rewrite: UserName is replaced in place, and [Etats] is added
        // after two blank lines.
        QCOMPARE(Read(local), QByteArray("[General]\nUserName=b\n\n\n[Etats]\nSaveEtatsValue=0\n"));
    }
};

TERVANE_TEST_MAIN(TestIni)
#include "tst_ini.moc"
