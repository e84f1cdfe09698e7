#include "platform/widgets/SignalWatcher.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// Made once and never closed: a library that chained the handler may still call it after the
// watcher is gone, and must then write into this pipe rather than into a descriptor reused since.
int PipeEnds[2] = {-1, -1};
std::atomic<bool> Watching = false;
static_assert(std::atomic<bool>::is_always_lock_free, "the handler reads the flag");

void Handler(int number)
{
    const int saved = errno;
    if (Watching.load(std::memory_order_relaxed)) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // a full pipe already holds requests enough
        [[maybe_unused]] const ssize_t written = ::write(PipeEnds[1], &byte, 1);
    }
    errno = saved;
}

void MakePipe()
{
    if (PipeEnds[0] >= 0)
        return;
    if (::pipe2(PipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("pipe2: ") + std::strerror(errno));
}

} // namespace

TSignalWatcher::TSignalWatcher(QObject* parent) : TSignalWatcher({SIGTERM, SIGINT, SIGHUP}, parent) {}

TSignalWatcher::TSignalWatcher(std::initializer_list<int> numbers, QObject* parent) : QObject(parent), FNumbers(numbers)
{
    if (Watching.exchange(true))
        throw std::logic_error("one signal watcher at a time");
    MakePipe();
    FNotifier = new QSocketNotifier(PipeEnds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalWatcher::Drain);

    struct sigaction action = {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    FFormer.resize(FNumbers.size());
    for (size_t i = 0; i < FNumbers.size(); ++i)
        ::sigaction(FNumbers[i], &action, &FFormer[i]);
}

TSignalWatcher::~TSignalWatcher()
{
    for (size_t i = 0; i < FNumbers.size(); ++i) {
        // a handler installed over ours since (which calls ours) stays in place
        struct sigaction current = {};
        ::sigaction(FNumbers[i], nullptr, &current);
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == Handler)
            ::sigaction(FNumbers[i], &FFormer[i], nullptr);
    }
    Watching = false;
    Drain();
}

void TSignalWatcher::Drain()
{
    unsigned char numbers[64];
    for (;;) {
        const ssize_t n = ::read(PipeEnds[0], numbers, sizeof numbers);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        // emitted only while watching: what arrives during destruction is dropped
        for (ssize_t i = 0; i < n && Watching; ++i)
            emit Received(numbers[i]);
    }
}
