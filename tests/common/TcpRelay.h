#pragma once
// A TCP relay between a client and the Firebird server, for the tests and the benchmarks.
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <sys/socket.h>
#include <thread>
#include <vector>

/// A TCP relay between a client's connection and the server, on a thread of its own: it passes
/// bytes both ways, each way after a delay of its own (half the round trip of a remote site's
/// link), until it is told to hold back one way or to cut every connection. The bytes are not
/// read (the connection may be encrypted): what a request is comes from the trace, what the
/// server did from the database itself.
class TRelay {
public:
    enum class THold { Nothing, Replies, Requests };

    /// `server`: "host/port" or "host" of the Firebird server. Requests reach it `toServer`
    /// after they left the client, replies reach the client `toClient` after they left it.
    explicit TRelay(const QString& server, std::chrono::milliseconds toServer = {}, std::chrono::milliseconds toClient = {});
    ~TRelay();
    TRelay(const TRelay&) = delete;
    TRelay& operator=(const TRelay&) = delete;

    int Port() const { return FPort; }
    /// "127.0.0.1/<port>:<path>": the Database parameter that reaches `database` ("server:path")
    /// through the relay.
    QString Through(const QString& database) const;

    /// From now on the bytes of one way are dropped instead of passed: the server's replies, or
    /// the client's requests. At the first request held, the server's side of every connection
    /// is closed, `onHeld` runs (on the relay's thread), then the client's side is closed.
    void Hold(THold what, std::function<void()> onHeld = {});
    /// Every connection cut now, both sides; returns once they are closed. Connections made
    /// afterwards pass again, or hold back the way `holdAfter` from their first byte on.
    void Cut(THold holdAfter = THold::Nothing);
    /// Waits at most `ms` for replies held back; their number of bytes.
    qint64 WaitForHeldReplies(int ms);
    /// Whether a request was held back and the connections cut.
    bool HeldRequest();
    /// The next `count` connections are closed as soon as they come, as by a server that is not
    /// back yet; a cut leaves the count as it is.
    void RefuseNext(int count);
    /// Connections refused so far.
    int Refused();

    /// The delay of each way that the tests' environment asks for (TERVANE_TEST_RELAY_DELAY_MS:
    /// a 20 ms round trip is 10), zero when none.
    static std::chrono::milliseconds TestDelay();

private:
    using TClock = std::chrono::steady_clock;
    struct TChunk {
        TClock::time_point Due;
        std::vector<char> Bytes;
    };
    struct TPair {
        int Client = -1;
        int Server = -1;
        std::deque<TChunk> ToServer;
        std::deque<TChunk> ToClient;
    };
    struct TTarget {
        sockaddr_storage Address;
        socklen_t Length;
    };

    void Wake();
    static void CloseFd(int& fd);
    static void Close(TPair& pair);
    static bool SendAll(int fd, const char* data, ssize_t size);
    void Accept();
    void FromClient(TPair& pair, char* buffer, size_t size);
    void FromServer(TPair& pair, char* buffer, size_t size);
    /// Sends what is due of both ways; the milliseconds until the next chunk is due, -1 for none.
    int SendDue();
    void Loop();

    std::vector<TTarget> FTargets;
    std::chrono::milliseconds FToServer;
    std::chrono::milliseconds FToClient;
    int FListen = -1;
    int FPort = 0;
    int FWake[2] = {-1, -1};
    std::vector<TPair> FPairs; // the relay's thread only
    std::thread FThread;

    std::mutex FLock;
    std::condition_variable FChanged;
    THold FHold = THold::Nothing;
    std::function<void()> FOnHeld;
    bool FHeldRequest = false;
    qint64 FHeldReplyBytes = 0;
    bool FCutAsked = false;
    THold FHoldAfterCut = THold::Nothing;
    int FCuts = 0;
    int FRefusals = 0;
    int FRefused = 0;
    bool FQuit = false;
};
