// The child of tst_signal_end: attaches to a database, watches the end signals, and once one
// comes, says whether its connection still works.
//   signal_end_child DATABASE PASSWORD MODE
// MODE: "watch-first" (the watcher, then the attachment), "attach-first" (the other way
// round), "client-default" (the watcher, but the client left to shut its connections down).
#include "platform/sql/FirebirdClient.h"
#include "platform/sql/SQLConnection.h"
#include "platform/sql/Statement.h"
#include "platform/widgets/SignalWatcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <ibase.h>

namespace {

// The furthest step of a shutdown the client went through: its callbacks' masks.
std::atomic<int> ClientStep = 0;

int SeeShutdown(const int, const int mask, void*)
{
    int seen = ClientStep;
    while (mask > seen && !ClientStep.compare_exchange_weak(seen, mask)) {
    }
    return 0;
}

void Say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString Query(TSQLConnection& connection)
{
    try {
        TTransaction transaction(connection);
        TStatement statement(transaction, QStringLiteral("select count(*) from rdb$relations"));
        statement.Open();
        statement.Fetch();
        transaction.Commit();
        return QStringLiteral("query ok");
    } catch (const std::exception& e) {
        return QStringLiteral("query failed: ") + QString::fromUtf8(e.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[3]);
    TSQLConnection connection;
    connection.SetParamValue(QStringLiteral("Database"), QString::fromLocal8Bit(argv[1]));
    connection.SetParamValue(QStringLiteral("User_Name"), QStringLiteral("client"));
    connection.SetParamValue(QStringLiteral("Password"), QString::fromLocal8Bit(argv[2]));

    FirebirdClient::Master();
    using TRegister = ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, int, void*);
    ISC_STATUS_ARRAY status = {};
    reinterpret_cast<TRegister>(dlsym(RTLD_DEFAULT, "fb_shutdown_callback"))(
        status, SeeShutdown, fb_shut_confirmation | fb_shut_preproviders | fb_shut_postproviders | fb_shut_finish, nullptr);

    std::unique_ptr<TSignalWatcher> watcher;
    const auto watch = [&] {
        watcher = std::make_unique<TSignalWatcher>();
        if (mode != QStringLiteral("client-default"))
            FirebirdClient::SetShutdownOnSignal(false);
    };
    if (mode != QStringLiteral("attach-first"))
        watch();
    connection.Open();
    Say(Query(connection));
    if (mode == QStringLiteral("attach-first"))
        watch();

    QObject::connect(watcher.get(), &TSignalWatcher::Received, &app, [&](int number) {
        Say(QStringLiteral("watcher %1").arg(number));
        // the client's own handler runs on a thread of its own: its decision is awaited, and
        // its whole shutdown when it is allowed one
        const bool clientHandles = number != SIGHUP && mode != QStringLiteral("attach-first");
        const int awaited = mode == QStringLiteral("client-default") ? fb_shut_postproviders : fb_shut_confirmation;
        auto* poll = new QTimer(&app);
        auto* waited = new QElapsedTimer;
        waited->start();
        auto* decided = new QElapsedTimer;
        QObject::connect(poll, &QTimer::timeout, &app, [&, poll, waited, decided, clientHandles, awaited] {
            if (clientHandles && ClientStep < awaited && waited->elapsed() < 20000)
                return;
            // a refused shutdown must stay refused: a shutdown let through would go on past the
            // confirmation within this time
            if (!decided->isValid())
                decided->start();
            if (clientHandles && awaited == fb_shut_confirmation && decided->elapsed() < 1000)
                return;
            poll->stop();
            Say(QStringLiteral("client step %1").arg(int(ClientStep)));
            Say(Query(connection));
            delete waited;
            delete decided;
            app.quit();
        });
        poll->start(10);
    });
    Say(QStringLiteral("ready"));
    return app.exec();
}
