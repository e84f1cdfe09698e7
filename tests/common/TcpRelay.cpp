/*
 * The constructor starts one thread, and that thread owns FPairs. The test's thread reaches it
 * only through fields under FLock, the FChanged condition variable and the pipe FWake, whose write
 * end Wake uses to interrupt poll. Each pass of Loop first sends the delayed chunks now due, with
 * SendDue giving the poll timeout, then polls the listening socket, the pipe and both sides of
 * each pair. Cut and quit requests come through the pipe; reads go through FromClient and
 * FromServer, which apply the hold rules and either queue bytes or pass them at once. Dead pairs
 * are then reaped, and a new connection is accepted last.
 */
#include "TcpRelay.h"

#include <QtGlobal>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <unistd.h>

TRelay::TRelay(const QString& server, std::chrono::milliseconds toServer, std::chrono::milliseconds toClient)
    : FToServer(toServer), FToClient(toClient)
{
    // A server without '/' uses port 3050: localhost/3051 gives host localhost and port 3051,
    // while localhost alone gives port 3050.
    const QByteArray host = server.section(u'/', 0, 0).toUtf8();
    const QByteArray port = server.contains(u'/') ? server.section(u'/', 1).toUtf8() : QByteArray("3050");
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // When resolution fails, FTargets stays empty, and Accept then closes every client at once.
    if (getaddrinfo(host.constData(), port.constData(), &hints, &found) == 0) {
        for (const addrinfo* a = found; a; a = a->ai_next) {
            sockaddr_storage address{};
            memcpy(&address, a->ai_addr, a->ai_addrlen);
            FTargets.push_back({address, a->ai_addrlen});
        }
        freeaddrinfo(found);
    }
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // local is zeroed, so the port is 0 and the kernel picks a free one; getsockname reads it back
    // into local for FPort.
    socklen_t length = sizeof local;
    if (bind(FListen, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(FListen, 8) != 0
        || getsockname(FListen, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        qFatal("the relay cannot listen: %s", strerror(errno));
    FPort = ntohs(local.sin_port);
    // The read end is non-blocking, so Loop's drain stops when the pipe is empty; the write end is
    // too, so Wake never blocks on a full pipe.
    if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("the relay has no pipe: %s", strerror(errno));
    FThread = std::thread([this] { Loop(); });
}

// FQuit is set under the lock before the wake, so Loop sees it when the pipe becomes readable.
// Pairs are closed only after the join, since FPairs belongs to the thread.
TRelay::~TRelay()
{
    {
        const std::lock_guard lock(FLock);
        FQuit = true;
    }
    Wake();
    FThread.join();
    for (TPair& pair : FPairs)
        Close(pair);
    close(FListen);
    close(FWake[0]);
    close(FWake[1]);
}

QString TRelay::Through(const QString& database) const
{
    return QStringLiteral("127.0.0.1/%1:%2").arg(FPort).arg(database.section(u':', 1));
}

std::chrono::milliseconds TRelay::TestDelay()
{
    return std::chrono::milliseconds(qEnvironmentVariableIntValue("TERVANE_TEST_RELAY_DELAY_MS"));
}

// Only records the rule, which applies from the next bytes read; it replaces any callback still
// waiting.
void TRelay::Hold(THold what, std::function<void()> onHeld)
{
    const std::lock_guard lock(FLock);
    FHold = what;
    FOnHeld = std::move(onHeld);
}

// The cut count is taken before asking, so only the cut that Loop performs for this call ends the
// wait; the closing itself happens on the relay's thread.
void TRelay::Cut(THold holdAfter)
{
    std::unique_lock lock(FLock);
    const int cuts = FCuts;
    FCutAsked = true;
    FHoldAfterCut = holdAfter;
    Wake();
    FChanged.wait(lock, [&] { return FCuts > cuts; });
}

qint64 TRelay::WaitForHeldReplies(int ms)
{
    std::unique_lock lock(FLock);
    // Returns the total held so far, 0 on timeout; the count is only ever added to.
    FChanged.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FHeldReplyBytes > 0; });
    return FHeldReplyBytes;
}

bool TRelay::HeldRequest()
{
    const std::lock_guard lock(FLock);
    return FHeldRequest;
}

void TRelay::RefuseNext(int count)
{
    const std::lock_guard lock(FLock);
    FRefusals = count;
}

int TRelay::Refused()
{
    const std::lock_guard lock(FLock);
    return FRefused;
}

void TRelay::Wake()
{
    // A failed write is ignored: the pipe is full only when a byte is already pending, and poll
    // wakes for that byte.
    [[maybe_unused]] const auto written = write(FWake[1], "x", 1);
}

void TRelay::CloseFd(int& fd)
{
    if (fd >= 0) {
        // Shutdown before close makes the peer see the end at once. fd becomes -1, so later calls
        // do nothing and Loop treats that side as closed.
        shutdown(fd, SHUT_RDWR);
        close(fd);
        fd = -1;
    }
}

void TRelay::Close(TPair& pair)
{
    CloseFd(pair.Client);
    CloseFd(pair.Server);
    pair.ToServer.clear();
    pair.ToClient.clear();
}

bool TRelay::SendAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. Partial
        // sends continue where they stopped, and an interrupted send is retried.
        const ssize_t sent = send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

void TRelay::Accept()
{
    int client = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    {
        const std::lock_guard lock(FLock);
        // A refusal is decided before the server is contacted, so a refused client never reaches
        // it.
        if (FRefusals > 0) {
            --FRefusals;
            ++FRefused;
            FChanged.notify_all();
            CloseFd(client);
            return;
        }
    }
    int server = -1;
    for (const TTarget& target : FTargets) {
        server = socket(target.Address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server >= 0 && connect(server, reinterpret_cast<const sockaddr*>(&target.Address), target.Length) == 0)
            break;
        CloseFd(server);
    }
    if (server < 0) {
        CloseFd(client);
        return;
    }
    const int on = 1;
    // Disabling Nagle's delay sends small protocol packets at once, so only the configured delays
    // add latency.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    TPair pair;
    pair.Client = client;
    pair.Server = server;
    FPairs.push_back(std::move(pair));
}

void TRelay::FromClient(TPair& pair, char* buffer, size_t size)
{
    const ssize_t n = recv(pair.Client, buffer, size, 0);
    if (n <= 0) {
        Close(pair);
        return;
    }
    bool held = false;
    std::function<void()> onHeld;
    {
        const std::lock_guard lock(FLock);
        // A hold of requests is one-shot: it resets to Nothing, so only this first request is
        // dropped and triggers the cut.
        if (FHold == THold::Requests) {
            FHold = THold::Nothing;
            held = true;
            onHeld = std::move(FOnHeld);
        }
    }
    if (!held) {
        if (FToServer.count() > 0)
            pair.ToServer.push_back({TClock::now() + FToServer, std::vector<char>(buffer, buffer + n)});
        else if (!SendAll(pair.Server, buffer, n))
            Close(pair);
        return;
    }
    // The server side of every pair is closed before onHeld runs, and the client sides after it,
    // so the callback sees the server gone while clients are still connected. The held bytes are
    // never sent.
    for (TPair& each : FPairs)
        CloseFd(each.Server);
    if (onHeld)
        onHeld();
    for (TPair& each : FPairs)
        CloseFd(each.Client);
    const std::lock_guard lock(FLock);
    FHeldRequest = true;
    FChanged.notify_all();
}

void TRelay::FromServer(TPair& pair, char* buffer, size_t size)
{
    const ssize_t n = recv(pair.Server, buffer, size, 0);
    if (n <= 0) {
        // the replies on their way still reach the client, then the client's side is closed
        CloseFd(pair.Server);
        // Queued requests have nowhere left to go. The queued replies stay, and Loop closes the
        // pair once they are sent.
        pair.ToServer.clear();
        return;
    }
    {
        const std::lock_guard lock(FLock);
        // Unlike a hold of requests, a hold of replies lasts: every reply read is dropped and only
        // its size is counted.
        if (FHold == THold::Replies) {
            FHeldReplyBytes += n;
            FChanged.notify_all();
            return;
        }
    }
    if (FToClient.count() > 0)
        pair.ToClient.push_back({TClock::now() + FToClient, std::vector<char>(buffer, buffer + n)});
    else if (!SendAll(pair.Client, buffer, n))
        Close(pair);
}

int TRelay::SendDue()
{
    const TClock::time_point now = TClock::now();
    std::optional<TClock::time_point> next;
    for (TPair& pair : FPairs) {
        for (auto [queue, fd] : {std::pair{&pair.ToServer, &pair.Server}, std::pair{&pair.ToClient, &pair.Client}}) {
            while (!queue->empty() && queue->front().Due <= now && *fd >= 0) {
                const std::vector<char>& bytes = queue->front().Bytes;
                if (!SendAll(*fd, bytes.data(), ssize_t(bytes.size()))) {
                    Close(pair);
                    break;
                }
                queue->pop_front();
            }
            if (!queue->empty())
                next = next ? std::min(*next, queue->front().Due) : queue->front().Due;
        }
    }
    if (!next)
        return -1;
    // Rounded up so poll never wakes before the chunk is due: 3.2 ms left gives 4, and a time
    // already past gives 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - TClock::now()).count();
    return int(std::max<long long>(wait, 0));
}

void TRelay::Loop()
{
    std::vector<char> buffer(65536);
    for (;;) {
        const int timeout = SendDue();
        // The set is rebuilt on each pass because pairs come and go. fds[2+2i] is the client and
        // fds[3+2i] the server of FPairs[i], and poll ignores a side already at -1.
        std::vector<pollfd> fds{{FListen, POLLIN, 0}, {FWake[0], POLLIN, 0}};
        for (const TPair& pair : FPairs) {
            fds.push_back({pair.Client, POLLIN, 0});
            fds.push_back({pair.Server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR)
                continue;
            qFatal("the relay cannot poll: %s", strerror(errno));
        }
        if (fds[1].revents) {
            char drained[64];
            while (read(FWake[0], drained, sizeof drained) > 0) {
            }
            std::unique_lock lock(FLock);
            if (FQuit)
                return;
            if (FCutAsked) {
                FCutAsked = false;
                for (TPair& pair : FPairs)
                    Close(pair);
                FPairs.clear();
                FHold = FHoldAfterCut;
                FOnHeld = nullptr;
                ++FCuts;
                FChanged.notify_all();
                // After a cut the pass restarts, since the polled entries refer to pairs just
                // removed.
                continue;
            }
        }
        const size_t polled = (fds.size() - 2) / 2;
        for (size_t i = 0; i < polled; ++i) {
            // Both sides are checked again because an earlier handler in this pass may have closed
            // them, as a held request does for every pair.
            if (fds[2 + 2 * i].revents && FPairs[i].Client >= 0 && FPairs[i].Server >= 0)
                FromClient(FPairs[i], buffer.data(), buffer.size());
            if (fds[3 + 2 * i].revents && FPairs[i].Client >= 0 && FPairs[i].Server >= 0)
                FromServer(FPairs[i], buffer.data(), buffer.size());
        }
        // A pair dies when its client is gone, or when its server is gone and no reply is left to
        // deliver.
        for (TPair& pair : FPairs)
            if (pair.Client < 0 || (pair.Server < 0 && pair.ToClient.empty()))
                Close(pair);
        std::erase_if(FPairs, [](const TPair& pair) { return pair.Client < 0; });
        // Accepting last keeps a new pair out of this pass's index mapping.
        if (fds[0].revents & POLLIN)
            Accept();
    }
}
