/*
 * Tests the emulated registry. TRegistryFile parses and rewrites text in the REGEDIT4 export
 * format in memory. TRegistry opens keys and reads and writes typed values in store files under
 * the test prefix: user.reg for the current-user root and system.reg for the local-machine root.
 * The tests check that key paths and value names match without regard to case, and that a rewrite
 * changes only the lines it must. They also check that reads of missing or mistyped values behave
 * as expected, and that refused or failed writes leave the store byte for byte as it was.
 */
#include "testsupport/TestPrefix.h"
#include "testsupport/ConfigTestFiles.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

using namespace ConfigTestFiles;

class TestRegistry : public QObject {
    Q_OBJECT
private slots:
    // SetString on an existing value rewrites only that line, keeping the file's spelling
    // "installpath" and doubling the backslash. A new value goes after the last line of its key,
    // even after an unreadable one, and before the blank line. A new key becomes a section at the
    // end, spelled as given. Comments, "@" defaults, unreadable lines and hex(7) continuation
    // lines are all kept.
    void fileChangesOnlyTheLineOfTheValue()
    {
        const QByteArray before = Crlf({
            QStringLiteral("REGEDIT4"),
            QStringLiteral(""),
            QStringLiteral("; written by hand"),
            QStringLiteral("[HKEY_CURRENT_USER\\Software\\Autre]"),
            QStringLiteral("\"Liste\"=hex(7):41,00,00,00,\\"),
            QStringLiteral("  00,00"),
            QStringLiteral(""),
            QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tervane]"),
            QStringLiteral("; the suite's folder"),
            QStringLiteral("\"installpath\"=\"D:\\\\Ancien\""),
            QStringLiteral("@=\"défaut\""),
            QStringLiteral("ligne illisible"),
            QStringLiteral(""),
        });
        TRegistryFile file = TRegistryFile::Parse(before);
        // "software\TERVANE" finds the section "Software\Tervane", since key paths match without
        // regard to case.
        file.SetString(QStringLiteral("HKEY_CURRENT_USER\\software\\TERVANE"), QStringLiteral("InstallPath"), QStringLiteral("C:\\Tervane"));
        file.SetInteger(QStringLiteral("HKEY_CURRENT_USER\\software\\Tervane"), QStringLiteral("VieScolaire"), 1);
        file.SetInteger(QStringLiteral("HKEY_CURRENT_USER\\software\\Velmar"), QStringLiteral("VieScolaire"), 0);
        QCOMPARE(file.Serialize(), Crlf({
            QStringLiteral("REGEDIT4"),
            QStringLiteral(""),
            QStringLiteral("; written by hand"),
            QStringLiteral("[HKEY_CURRENT_USER\\Software\\Autre]"),
            QStringLiteral("\"Liste\"=hex(7):41,00,00,00,\\"),
            QStringLiteral("  00,00"),
            QStringLiteral(""),
            QStringLiteral("[HKEY_CURRENT_USER\\Software\\Tervane]"),
            QStringLiteral("; the suite's folder"),
            QStringLiteral("\"installpath\"=\"C:\\\\Tervane\""),
            QStringLiteral("@=\"défaut\""),
            QStringLiteral("ligne illisible"),
            QStringLiteral("\"VieScolaire\"=dword:00000001"),
            QStringLiteral(""),
            QStringLiteral("[HKEY_CURRENT_USER\\software\\Velmar]"),
            QStringLiteral("\"VieScolaire\"=dword:00000000"),
        }));
    }

    // Each row gives one value line and what Value must report for the name "v": its type as an
    // int, its text and its number.
    void fileValueTypes_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("number");
        using T = TRegistryFile::TValueType;
        // Inside a string, an escaped backslash becomes one backslash and an escaped quote becomes
        // a quote.
        QTest::newRow("string") << "\"V\"=\"C:\\\\a \\\"b\\\"\"" << int(T::String) << "C:\\a \"b\"" << 0u;
        QTest::newRow("blanks around =") << "\"V\" = \"x\"" << int(T::String) << "x" << 0u;
        // A dword is read as hexadecimal: 0000003c is 60.
        QTest::newRow("dword") << "\"V\"=dword:0000003c" << int(T::Integer) << "" << 60u;
        // Both the type word and the hex digits may be upper case, and FFFFFFFF fills all 32 bits.
        QTest::newRow("dword upper case") << "\"V\"=DWORD:FFFFFFFF" << int(T::Integer) << "" << 0xFFFFFFFFu;
        // Nine digits is not a dword, so the line is typed Other.
        QTest::newRow("dword too long") << "\"V\"=dword:000000001" << int(T::Other) << "" << 0u;
        QTest::newRow("dword not hex") << "\"V\"=dword:0x1" << int(T::Other) << "" << 0u;
        // Binary data is a value of type Other, with no text and no number.
        QTest::newRow("binary") << "\"V\"=hex:01,02" << int(T::Other) << "" << 0u;
        // Text after the closing quote makes the line Other rather than String.
        QTest::newRow("text after the string") << "\"V\"=\"x\" y" << int(T::Other) << "" << 0u;
        // With its name unterminated, the line gives no value named "v", so the type is Missing.
        QTest::newRow("unterminated name") << "\"V=\"x\"" << int(T::Missing) << "" << 0u;
    }

    void fileValueTypes()
    {
        QFETCH(QString, line);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(quint32, number);
        const TRegistryFile file = TRegistryFile::Parse(Crlf({QStringLiteral("REGEDIT4"), QStringLiteral("[HKEY_CURRENT_USER\\K]"), line}));
        // The lower-case "v" finds the value written "V".
        const TRegistryFile::TValue value = file.Value(QStringLiteral("HKEY_CURRENT_USER\\K"), QStringLiteral("v"));
        QCOMPARE(int(value.Type), type);
        QCOMPARE(value.Text, text);
        QCOMPARE(value.Number, number);
    }

    // OpenKey with create set to false fails on a missing key and writes nothing. With create set
    // to true, it writes the store at once, with the REGEDIT4 header, a blank line and the key's
    // section.
    void createdKeyIsWrittenAtOnce()
    {
        TTestPrefix prefix;
        TRegistry registry;
        QVERIFY(!registry.OpenKey(QStringLiteral("\\software\\Tervane"), false));
        QVERIFY(!QFile::exists(TRegistry::StoreFile(TRegistryRoot::CurrentUser)));
        QVERIFY(registry.OpenKey(QStringLiteral("\\software\\Tervane"), true));
        QCOMPARE(Read(prefix.Path() + QStringLiteral("/user.reg")),
                 Crlf({QStringLiteral("REGEDIT4"), QString(), QStringLiteral("[HKEY_CURRENT_USER\\software\\Tervane]")}));
        // Backslashes and quotes are escaped in the file, and the é is stored as one byte, not in
        // UTF-8.
        registry.WriteString(QStringLiteral("InstallPath"), QStringLiteral("C:\\Dossier \"é\""));
        // WriteBool stores true as a dword of 1.
        registry.WriteBool(QStringLiteral("VieScolaire"), true);
        QCOMPARE(Read(prefix.Path() + QStringLiteral("/user.reg")),
                 Crlf({QStringLiteral("REGEDIT4"), QString(), QStringLiteral("[HKEY_CURRENT_USER\\software\\Tervane]"),
                       QStringLiteral("\"InstallPath\"=\"C:\\\\Dossier \\\"é\\\"\""), QStringLiteral("\"VieScolaire\"=dword:00000001")}));
        QVERIFY(Read(prefix.Path() + QStringLiteral("/user.reg")).contains("\xE9"));

        // another accessor sees it, whatever the case of the names
        TRegistry other;
        // A second TRegistry reads the store from disk; with no key open, a path without a leading
        // backslash starts at the root.
        QVERIFY(other.OpenKey(QStringLiteral("SOFTWARE\\tervane"), false));
        QCOMPARE(other.ReadString(QStringLiteral("installpath")), QStringLiteral("C:\\Dossier \"é\""));
        QCOMPARE(other.ReadInteger(QStringLiteral("VIESCOLAIRE")), 1);
        QVERIFY(other.ReadBool(QStringLiteral("VieScolaire")));
        // A leading backslash starts at the root. "\software" has no section of its own, but it
        // exists because a key below it was written.
        QVERIFY(other.OpenKey(QStringLiteral("\\software"), false)); // a key above a written one exists
        QVERIFY(other.OpenKey(QStringLiteral("Tervane"), false));    // below the open key
        // CurrentPath has no leading backslash and keeps the spelling of the stored section.
        QCOMPARE(other.CurrentPath(), QStringLiteral("software\\Tervane"));
    }

    void readsOfMissingAndMistypedValues()
    {
        TTestPrefix prefix;
        Write(prefix.Path() + QStringLiteral("/user.reg"),
              Crlf({QStringLiteral("REGEDIT4"), QStringLiteral("[HKEY_CURRENT_USER\\K]"), QStringLiteral("\"Nombre\"=dword:fffffffe"),
                    QStringLiteral("\"Texte\"=\"12\""), QStringLiteral("\"Binaire\"=hex:00")}));
        TRegistry registry;
        QVERIFY(registry.OpenKey(QStringLiteral("K"), false));
        // ReadInteger reads the dword as signed: fffffffe gives -2.
        QCOMPARE(registry.ReadInteger(QStringLiteral("Nombre")), -2);
        // A missing value reads as an empty string without an exception, while ReadInteger on it
        // throws.
        QCOMPARE(registry.ReadString(QStringLiteral("Absente")), QString());
        QVERIFY(!registry.ValueExists(QStringLiteral("Absente")));
        // A binary value exists even though neither read can return it.
        QVERIFY(registry.ValueExists(QStringLiteral("Binaire")));
        // Reading a value of another type throws ERegistryException.
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry.ReadString(QStringLiteral("Nombre")));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry.ReadString(QStringLiteral("Binaire")));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry.ReadInteger(QStringLiteral("Texte")));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry.ReadInteger(QStringLiteral("Absente")));
        try {
            registry.ReadString(QStringLiteral("Nombre"));
        } catch (const ERegistryException& error) {
            QCOMPARE(error.Message(), QStringLiteral("Type de donnée incorrect pour la valeur « Nombre »"));
        }
    }

    // Against a read-only store, All access refuses to open even an existing key, and LastError
    // names the store file. Read access opens the key and reads it, but its writes throw and leave
    // the file unchanged.
    void readOnlyStoreRefusesFullAccess()
    {
        TTestPrefix prefix;
        const QString store = prefix.Path() + QStringLiteral("/user.reg");
        const QByteArray content = Crlf({QStringLiteral("REGEDIT4"), QStringLiteral("[HKEY_CURRENT_USER\\K]"), QStringLiteral("\"V\"=\"x\"")});
        Write(store, content);
        MakeReadOnly(store);

        TRegistry full(TRegistryAccess::All);
        QVERIFY(!full.OpenKey(QStringLiteral("K"), false));
        QVERIFY(!full.OpenKey(QStringLiteral("New"), true));
        QVERIFY(full.LastError().contains(store));

        TRegistry reader(TRegistryAccess::Read);
        QVERIFY(reader.OpenKey(QStringLiteral("K"), false));
        QCOMPARE(reader.ReadString(QStringLiteral("V")), QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, reader.WriteString(QStringLiteral("V"), QStringLiteral("y")));
        QCOMPARE(Read(store), content);
    }

    // Each failed write throws and keeps the store byte for byte: first a read-only file, then a
    // value with a line break, then a character the store cannot encode.
    void writeFailureLeavesTheStoreAsItWas()
    {
        TTestPrefix prefix;
        const QString store = prefix.Path() + QStringLiteral("/user.reg");
        TRegistry registry;
        QVERIFY(registry.OpenKey(QStringLiteral("K"), true));
        const QByteArray content = Read(store);
        MakeReadOnly(store);
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry.WriteInteger(QStringLiteral("V"), 1));
        // Write permission is restored so the last two throws come from the values themselves, not
        // from the file.
        QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry.WriteString(QStringLiteral("V"), QStringLiteral("deux\nlignes")));
        QVERIFY_THROWS_EXCEPTION(ERegistryException, registry.WriteString(QStringLiteral("V"), QStringLiteral("中")));
        QCOMPARE(Read(store), content);
    }

    // The default root is the current user, so the machine key is not found until SetRootKey
    // switches the reads to system.reg.
    void machineRootIsItsOwnFile()
    {
        TTestPrefix prefix;
        Write(prefix.Path() + QStringLiteral("/system.reg"),
              Crlf({QStringLiteral("REGEDIT4"), QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Borland\\InterBase\\CurrentVersion]"),
                    QStringLiteral("\"ServerDirectory\"=\"D:\\\\IB\\\\bin\"")}));
        TRegistry registry;
        QVERIFY(!registry.OpenKey(QStringLiteral("SOFTWARE\\Borland\\InterBase\\CurrentVersion"), false));
        registry.SetRootKey(TRegistryRoot::LocalMachine);
        QVERIFY(registry.OpenKey(QStringLiteral("SOFTWARE\\Borland\\InterBase\\CurrentVersion"), false));
        QCOMPARE(registry.ReadString(QStringLiteral("ServerDirectory")), QStringLiteral("D:\\IB\\bin"));
    }
};

TERVANE_TEST_MAIN(TestRegistry)
#include "tst_registry.moc"
