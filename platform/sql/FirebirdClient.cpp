#include "platform/sql/FirebirdClient.h"

#include "platform/paths/WindowsPaths.h"
#include "platform/sql/EngineRoot.h"
#include "platform/text/Win1252.h"

#include <QFile>
#include <atomic>
#include <dlfcn.h>
#include <ibase.h>

Q_LOGGING_CATEGORY(lcSql, "tervane.sql", QtWarningMsg)

namespace {

// Unless the machine configures them already: a private engine root under the suite's prefix,
// whose settings allow the suite's legacy statements, and a per-user lock folder, so that
// embedded databases open for an ordinary user. The lock folder, whose tables the engine maps
// into memory, is in the user's runtime folder when there is one, else under the prefix; in
// either case the engine is not loaded when its file system lacks room for them.
void PrepareEngineRoot()
{
    const QString root = WindowsPaths::Prefix() + QStringLiteral("/firebird");
    if (qEnvironmentVariableIsEmpty("FIREBIRD")) {
        EngineRoot::Assemble(root);
        qputenv("FIREBIRD", QFile::encodeName(root));
    }
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", QFile::encodeName(EngineRoot::LockFolder(root + QStringLiteral("/lock"))));
    EngineRoot::PrepareLockFolder(QFile::decodeName(qgetenv("FIREBIRD_LOCK")));
}

std::atomic<bool> ShutdownOnSignal = true;

// The client asks its shutdown callbacks to confirm a shutdown before it starts one; on SIGINT
// or SIGTERM its own handler starts one, unless a callback refuses. Runs on the client's
// shutdown thread.
int ConfirmShutdown(const int reason, const int mask, void*)
{
    if (mask == fb_shut_confirmation && reason == fb_shutrsn_signal && !ShutdownOnSignal) {
        qCDebug(lcSql) << "shutdown of every connection on a signal refused";
        return 1; // any value but 0 refuses
    }
    return 0;
}

// The client library reads its engine root when it is loaded, so it is loaded here, once the
// root is in place, rather than linked.
void* ClientLibrary()
{
    static void* library = [] {
        PrepareEngineRoot();
        void* handle = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (!handle)
            throw EDatabaseError(QStringLiteral("Impossible de charger le client Firebird (libfbclient.so.2) : %1")
                                     .arg(QString::fromLocal8Bit(dlerror())));
        using TRegister = ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, int, void*);
        ISC_STATUS_ARRAY status = {};
        auto* registerCallback = reinterpret_cast<TRegister>(dlsym(handle, "fb_shutdown_callback"));
        if (registerCallback)
            registerCallback(status, ConfirmShutdown, fb_shut_confirmation, nullptr);
        if (!registerCallback || status[1] != 0)
            qCWarning(lcSql) << "the client's shutdown callback could not be registered, code" << status[1];
        return handle;
    }();
    return library;
}

template <typename F>
F Symbol(const char* name)
{
    void* symbol = dlsym(ClientLibrary(), name);
    if (!symbol)
        throw EDatabaseError(QStringLiteral("Le client Firebird ne fournit pas %1").arg(QLatin1String(name)));
    return reinterpret_cast<F>(symbol);
}

} // namespace

namespace FirebirdClient {

Firebird::IMaster* Master()
{
    static Firebird::IMaster* master = Symbol<Firebird::IMaster* (*)()>("fb_get_master_interface")();
    return master;
}

void SetShutdownOnSignal(bool allowed)
{
    ClientLibrary();
    ShutdownOnSignal = allowed;
}

Firebird::IUtil* Util()
{
    return Master()->getUtilInterface();
}

EFirebirdError ToError(const Firebird::IStatus* status)
{
    auto* s = const_cast<Firebird::IStatus*>(status);
    char buffer[2048] = {};
    Util()->formatStatus(buffer, sizeof buffer - 1, s);
    // the status is pairs of a tag and a value, but for a counted string: tag, length, text
    QList<long long> codes;
    int systemError = 0;
    if (const intptr_t* arg = s->getErrors()) {
        while (*arg != isc_arg_end) {
            if (arg[0] == isc_arg_gds)
                codes.append(arg[1]);
            else if (arg[0] == isc_arg_unix && systemError == 0)
                systemError = int(arg[1]);
            arg += arg[0] == isc_arg_cstring ? 3 : 2;
        }
    }
    QString text = QString::fromUtf8(buffer);
    if (text.contains(QChar::ReplacementCharacter))
        text = Win1252::Decode(std::string_view(buffer));
    EFirebirdError error(text.trimmed(), std::move(codes));
    error.SetSystemError(systemError);
    return error;
}

EFirebirdError ErrorOfCode(long long code)
{
    Firebird::IStatus* status = Master()->getStatus();
    const auto dispose = qScopeGuard([&] { status->dispose(); });
    const intptr_t errors[] = {isc_arg_gds, intptr_t(code), isc_arg_end};
    status->setErrors(errors);
    return ToError(status);
}

EFirebirdError Failure(const Firebird::IStatus* status, const char* operation, const QString& statement,
                       const QElapsedTimer& timer)
{
    EFirebirdError error = ToError(status);
    error.WithContext(QLatin1String(operation), statement);
    qCDebug(lcSql).noquote().nospace() << operation << " failed after " << (timer.isValid() ? Milliseconds(timer) : 0.0)
                                       << " ms, code " << error.GdsCode() << ": " << error.Message()
                                       << (statement.isEmpty() ? QString() : QStringLiteral(" | ") + statement);
    return error;
}

} // namespace FirebirdClient
