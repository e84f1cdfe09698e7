#pragma once
// The wallet window driven as an operator would, on a real database read back through a
// connection of its own: the fixture of the window's test programs.
#include "common/Globals.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/TestDialogs.h"
#include "testsupport/TestPrefix.h"
#include "testsupport/TcpRelay.h"
#include "data/UDBExpressConnection.h"
#include "editor/FoemMAJData.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/SQLQuery.h"
#include "platform/sql/Statement.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/Dialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QtTest>
#include <memory>

namespace WalletWindowTest {

// One window on a fresh database, with message boxes recorded and answered.
struct TWindow {
    explicit TWindow(const TTestDatabase& db)
    {
        Prepare();
        db.Configure(*Module->Database);
        // a remote site's link, when the run asks for one (TERVANE_TEST_RELAY_DELAY_MS)
        if (db.IsServer() && TRelay::TestDelay().count() > 0) {
            Relay = std::make_unique<TRelay>(db.DatabaseString().section(u':', 0, 0), TRelay::TestDelay(), TRelay::TestDelay());
            Module->Database->SetParamValue(QStringLiteral("Database"), Relay->Through(db.DatabaseString()));
        }
        Open();
    }
    // On a database named by its connection string, as the application's account (a child
    // process, which has no TTestDatabase of its own).
    TWindow(const QString& database, const QString& password)
    {
        Prepare();
        Module->Database->SetParamValue(QStringLiteral("Database"), database);
        Module->Database->SetParamValue(QStringLiteral("User_Name"), QStringLiteral("client"));
        Module->Database->SetParamValue(QStringLiteral("Password"), password);
        Open();
    }
    ~TWindow()
    {
        Window.reset();
        Module.reset();
        SharedSQLConnection = nullptr;
        Dialogs::Scripted().Shown = nullptr;
    }

    void Prepare()
    {
        Dialogs::Scripted().Shown = &Shown;
        Dialogs::Scripted().Answer = true;
        Module = std::make_unique<TDBExpressConnection>(nullptr);
    }
    void Open()
    {
        SharedSQLConnection = Module->Database;
        Window = std::make_unique<TFMAJData>();
        Window->show();
        QApplication::setActiveWindow(Window.get());
        if (!QTest::qWaitForWindowActive(Window.get()))
            qWarning("the window did not become active");
        ShownAtStart = std::exchange(Shown, {});
    }

    void Select(const QString& condition)
    {
        Window->EditWhere->clear();
        QTest::keyClicks(Window->EditWhere, condition);
        QTest::mouseClick(Window->ButtonSelect, Qt::LeftButton);
    }

    TClientDataSet& Data() const { return *Window->CDS; }

    // The grid row of a wallet.
    int RowOf(int id) const
    {
        for (int r = 0; r < Data().RecordCount(); ++r)
            if (Data().ValueAt(r, Data().FieldByName(QStringLiteral("ID")).Index()).toInt() == id)
                return r;
        return -1;
    }

    // Types into a grid cell as the operator does, and confirms with Enter.
    void Type(int id, int column, const QString& text)
    {
        TDBGrid* grid = Window->DBGrid1;
        const QModelIndex index = grid->model()->index(RowOf(id), column);
        QVERIFY(index.isValid());
        grid->setFocus();
        grid->setCurrentIndex(index);
        // the first key opens the cell's editor, which then has the focus
        QTest::keyClicks(grid, text.left(1));
        QWidget* editor = QApplication::focusWidget();
        QVERIFY2(qobject_cast<QLineEdit*>(editor), editor ? editor->metaObject()->className() : "no focus");
        QTest::keyClicks(editor, text.mid(1));
        QCOMPARE(static_cast<QLineEdit*>(editor)->text(), text);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    QString Shown1() const { return Shown.isEmpty() ? QString() : Shown.last(); }

    /// Between the window and the server in a run with a delayed link; goes last.
    std::unique_ptr<TRelay> Relay;
    QStringList Shown;
    /// What the window showed while it was being opened (the offer of recovered corrections).
    QStringList ShownAtStart;
    std::unique_ptr<TDBExpressConnection> Module;
    std::unique_ptr<TFMAJData> Window;
};

inline QStringList Ids(const TTestDatabase& db, const QString& sql)
{
    auto connection = db.ConnectAsDba();
    TTransaction t(*connection);
    TStatement s(t, sql);
    s.Open();
    QStringList ids;
    while (s.Fetch())
        ids.append(QString::number(s.Int32(0)));
    ids.sort();
    return ids;
}

inline QStringList LoadedIds(const TClientDataSet& data)
{
    QStringList ids;
    for (int r = 0; r < data.RecordCount(); ++r)
        ids.append(data.ValueAt(r, 0).toString());
    ids.sort();
    return ids;
}

// grid columns
inline constexpr int PayeColumn = 4;
inline constexpr int ConsoColumn = 5;
inline constexpr int SoldeColumn = 3;

// A grid cell's text, as the operator reads it.
inline QString CellText(const TWindow& w, int id, int column)
{
    return w.Window->DBGrid1->model()->index(w.RowOf(id), column).data().toString();
}

// "2, 3, 4", for a condition "pm.id in (...)".
inline QString IdList(const QList<int>& ids)
{
    QStringList parts;
    for (int id : ids)
        parts.append(QString::number(id));
    return parts.join(QStringLiteral(", "));
}

inline QString Cell(const TTestDatabase& db, int id, const char* column)
{
    const QVariant v = db.Scalar(QStringLiteral("select %1 from PORTE_MONNAIE where ID = %2").arg(QLatin1String(column)).arg(id));
    return v.isValid() ? FormatFieldValue(v) : QStringLiteral("<null>");
}

// Every wallet's columns, by identifier.
inline QMap<int, QString> AllRows(const TTestDatabase& db)
{
    auto connection = db.ConnectAsDba();
    TTransaction t(*connection);
    TStatement s(t, QStringLiteral("select ID, SOLDE_ANTERIEUR, PAYE, CONSOMME, ANNEE, TRIMESTRE, SERVICE, SOUS_SERVICE, INDIVIDU from PORTE_MONNAIE"));
    s.Open();
    QMap<int, QString> rows;
    while (s.Fetch()) {
        QStringList values;
        for (int c = 1; c < s.ColumnCount(); ++c)
            values.append(s.IsNull(c) ? QStringLiteral("<null>") : FormatFieldValue(s.Value(c)));
        rows.insert(s.Int32(0), values.join(u'|'));
    }
    return rows;
}

inline QString Row(const TTestDatabase& db, int id)
{
    return db.Scalar(QStringLiteral("select coalesce(SOLDE_ANTERIEUR, -1) || '|' || coalesce(PAYE, -1) || '|' || coalesce(CONSOMME, -1) "
                                    "|| '|' || ANNEE || '|' || TRIMESTRE || '|' || SERVICE || '|' || INDIVIDU from PORTE_MONNAIE where ID = %1")
                         .arg(id))
        .toString();
}

} // namespace WalletWindowTest

using namespace WalletWindowTest;
