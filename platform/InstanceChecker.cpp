#include "platform/InstanceChecker.h"

#include "platform/Paths.h"

#include <QLocalSocket>
#include <QSocketNotifier>
#include <QVariant>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long a look whether something listens on the published socket may take.
constexpr int kConnectTimeoutMs = 1000;
// The longest request or answer line, its line feed included.
constexpr qint64 kMaxRequestLine = 64;
// How often a start waiting for the instance looks whether it should stop.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);
// How often a start waiting for the start lock tries it again.
constexpr auto kLockRetry = std::chrono::milliseconds(20);
// The instance's answer that it took a request.
constexpr char kTakenAnswer[] = "ok";
// The published instance's answer when a quit was given up.
constexpr char kStaysAnswer[] = "stays";
// The answer of an instance inside its own end, to every request: it takes none, and keeps the
// connection open until its process has ended.
constexpr char kEndingAnswer[] = "ending";
// How many starts may wait to be taken on a socket we listen on.
constexpr int kListenBacklog = 50;
// A start's word that it no longer wants what it asked for on this connection.
constexpr char kWithdrawRequest[] = "withdraw";
// The mark of a connection whose requests were withdrawn.
constexpr char kWithdrawnProperty[] = "lumbraWithdrawn";
// The mark of a connection that has had its answer.
constexpr char kAnsweredProperty[] = "lumbraAnswered";
// How often the end's answering thread looks whether it is to stop, or has connections handed
// to it.
constexpr int kEndAnswerSliceMs = 50;

// "lumbra instance checker" -> "lumbra-instance-checker": a file name of letters, digits,
// dots and hyphens.
std::string FileSafeName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '-';
    return out.empty() ? std::string("instance") : out;
}

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 1000000));
}

// A start's connection to an instance. Plain sockets, so that every wait has its deadline and
// the calls work on any thread: a listener whose queue is full answers at once (EAGAIN), and
// one that is stopped still takes connections and bytes, and says nothing.
class PeerConnection
{
public:
    ~PeerConnection()
    {
        if (m_fd >= 0) ::close(m_fd);
    }

    // Answered once connected; Silent when the listener takes no more connections.
    PeerAnswer Connect(const std::string& path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.empty() || path.size() >= sizeof(address.sun_path)) return PeerAnswer::NotRunning;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (m_fd < 0) return PeerAnswer::NotRunning;
        int result;
        do {
            result = ::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
        } while (result != 0 && errno == EINTR);
        if (result == 0) return PeerAnswer::Answered;
        m_refused = errno == ECONNREFUSED;
        return errno == EAGAIN ? PeerAnswer::Silent : PeerAnswer::NotRunning;
    }
    // The socket file is there but nobody listens: its instance crashed.
    bool Refused() const { return m_refused; }

    // False when the instance closed the connection or took nothing by the deadline.
    bool Send(const std::string& text, Clock::time_point deadline)
    {
        size_t sent = 0;
        while (sent < text.size()) {
            if (!Wait(POLLOUT, deadline)) return false;
            const ssize_t n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += size_t(n);
            else if (n < 0 && errno != EINTR && errno != EAGAIN)
                return false;
        }
        return true;
    }

    // The next line the instance wrote: Answered with the line, Silent when none came by the
    // deadline, Closed when the instance closed the connection (or wrote what is not ours).
    PeerAnswer ReadLine(std::string& line, Clock::time_point deadline)
    {
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
                    line.pop_back();
                return PeerAnswer::Answered;
            }
            if (m_closed || m_buffer.size() > size_t(kMaxRequestLine)) return PeerAnswer::Closed;
            if (!Wait(POLLIN, deadline)) return PeerAnswer::Silent;
            char chunk[128];
            const ssize_t n = ::recv(m_fd, chunk, sizeof(chunk), 0);
            if (n > 0)
                m_buffer.append(chunk, size_t(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                m_closed = true;
        }
    }

private:
    bool Wait(short events, Clock::time_point deadline)
    {
        for (;;) {
            pollfd entry{m_fd, events, 0};
            const int ready = ::poll(&entry, 1, MillisecondsUntil(deadline));
            if (ready > 0) return true;
            if (ready == 0) return false;
            if (errno != EINTR) return false;
        }
    }

    int m_fd = -1;
    bool m_refused = false;
    bool m_closed = false;
    std::string m_buffer;
};

int MillisecondsSince(Clock::time_point start)
{
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// After an instance answered that it is ending: waits until its process has ended, which
// closes the connection (Gone), at most kInstanceEndLimitMs (Ending) or until watch says stop.
// A start must not go on before: the instance writes its settings as it ends.
PeerAnswer WaitForEnd(PeerConnection& peer, Clock::time_point start, const AnswerWatch& watch)
{
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kInstanceEndLimitMs);
    for (;;) {
        std::string line;
        // Whatever else it writes is not an answer: only the close counts.
        if (peer.ReadLine(line, std::min(deadline, Clock::now() + kWaitSlice)) ==
            PeerAnswer::Closed)
            return PeerAnswer::Gone;
        if (watch && !watch(MillisecondsSince(start), true)) return PeerAnswer::Stopped;
        if (Clock::now() >= deadline) return PeerAnswer::Ending;
    }
}

// Sends one request and waits until the instance says it took it. A request that the instance
// did not take in time (or that the caller stopped waiting for) is withdrawn on the same
// connection: one that is stopped and goes on later drops it, instead of doing what the start
// already told the user was not done. An instance that answers that it is ending took nothing,
// and is waited for until it has ended.
PeerAnswer Exchange(const std::string& path, const std::string& request, const AnswerWatch& watch)
{
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::milliseconds(kInstanceAnswerLimitMs);
    PeerConnection peer;
    const PeerAnswer connected = peer.Connect(path);
    if (connected != PeerAnswer::Answered) return connected;
    if (!peer.Send(request, deadline)) return PeerAnswer::Closed;
    std::string line;
    for (;;) {
        const PeerAnswer answer =
            peer.ReadLine(line, std::min(deadline, Clock::now() + kWaitSlice));
        if (answer == PeerAnswer::Answered) {
            if (line == kEndingAnswer) return WaitForEnd(peer, start, watch);
            return line == kTakenAnswer ? PeerAnswer::Answered : PeerAnswer::Closed;
        }
        if (answer == PeerAnswer::Closed) return answer;
        const bool stopped = watch && !watch(MillisecondsSince(start), false);
        if (stopped || Clock::now() >= deadline) {
            (void)peer.Send(std::string(kWithdrawRequest) + "\n", Clock::now() + kWaitSlice);
            return stopped ? PeerAnswer::Stopped : PeerAnswer::Silent;
        }
    }
}

QuitAnswer AskToQuitAt(const std::string& path, int command, const std::function<bool()>& stop,
                       int endLimitMs)
{
    PeerConnection peer;
    switch (peer.Connect(path)) {
        case PeerAnswer::Answered:
            break;
        case PeerAnswer::Silent:
            return QuitAnswer::Silent;
        default:
            // A socket left by an instance that crashed answers nobody: it goes.
            if (peer.Refused() && path.size() > 0) {
                const std::string name = std::filesystem::path(path).filename().string();
                const long pid = std::atol(name.c_str());
                if (pid > 0 && std::to_string(pid) == name && ::kill(pid_t(pid), 0) != 0 &&
                    errno == ESRCH)
                    (void)::unlink(path.c_str());
            }
            return QuitAnswer::NotRunning;
    }
    const auto withdraw = [&peer] {
        (void)peer.Send(std::string(kWithdrawRequest) + "\n", Clock::now() + kWaitSlice);
    };
    const Clock::time_point answerDeadline =
        Clock::now() + std::chrono::milliseconds(kInstanceAnswerLimitMs);
    if (!peer.Send("quit " + std::to_string(command) + "\n", answerDeadline))
        return QuitAnswer::Closed;
    // First the instance says that it took the request; one that is ending already has.
    for (bool taken = false; !taken;) {
        std::string line;
        switch (peer.ReadLine(line, std::min(answerDeadline, Clock::now() + kWaitSlice))) {
            case PeerAnswer::Answered:
                if (line == kTakenAnswer || line == kEndingAnswer) taken = true;
                if (line == kStaysAnswer) return QuitAnswer::Stays;
                break;
            case PeerAnswer::Closed:
                return QuitAnswer::Closed;
            default:
                break;
        }
        if (taken) break;
        if (stop && stop()) {
            withdraw();
            return QuitAnswer::Stopped;
        }
        if (Clock::now() >= answerDeadline) {
            withdraw();
            return QuitAnswer::Silent;
        }
    }
    // Then it ends, or answers that it stays. It keeps the connection open while it lives:
    // its end closes it.
    const Clock::time_point endDeadline = endLimitMs >= 0
                                              ? Clock::now() + std::chrono::milliseconds(endLimitMs)
                                              : Clock::time_point::max();
    for (;;) {
        std::string line;
        const Clock::time_point slice = Clock::now() + kWaitSlice;
        switch (peer.ReadLine(line, std::min(endDeadline, slice))) {
            case PeerAnswer::Answered:
                if (line == kStaysAnswer) return QuitAnswer::Stays;
                break;
            case PeerAnswer::Closed:
                return QuitAnswer::Ended;
            default:
                break;
        }
        if (stop && stop()) {
            withdraw();
            return QuitAnswer::Stopped;
        }
        if (Clock::now() >= endDeadline) return QuitAnswer::TimedOut;
    }
}

}  // namespace

// The answers of an instance inside its own end, on a thread of its own: the window thread
// handles no more events while the end saves and takes things apart. Every start that connects
// hears at once that the instance is ending, and its connection is kept until the process has
// ended (or the start hangs up), so that the start learns of the end by the close.
class InstanceChecker::EndAnswerer
{
public:
    // listeners: the sockets listened on, which stay their owner's.
    explicit EndAnswerer(std::vector<int> listeners) : m_listeners(std::move(listeners))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~EndAnswerer() { Stop(false); }

    // A connection told on the window thread (a descriptor of its own), kept like the others.
    void Keep(int connection)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_handed.push_back(connection);
    }

    // Ends the thread. The connections kept are closed, or with untilExit left open for the
    // process's end to close.
    void Stop(bool untilExit)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        if (m_thread.joinable()) m_thread.join();
        m_kept.insert(m_kept.end(), m_handed.begin(), m_handed.end());
        m_handed.clear();
        if (!untilExit)
            for (const int connection : m_kept) ::close(connection);
        m_kept.clear();
    }

private:
    void Run()
    {
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop) return;
                m_kept.insert(m_kept.end(), m_handed.begin(), m_handed.end());
                m_handed.clear();
            }
            std::vector<pollfd> entries;
            for (const int fd : m_listeners) entries.push_back({fd, POLLIN, 0});
            for (const int fd : m_kept) entries.push_back({fd, POLLIN, 0});
            if (::poll(entries.data(), entries.size(), kEndAnswerSliceMs) <= 0) continue;
            std::vector<int> kept;
            for (size_t i = m_listeners.size(); i < entries.size(); ++i) {
                // What a start writes (its request) is read and dropped; one that hung up (it
                // gave up) needs its connection no more.
                if (entries[i].revents != 0 && HungUp(entries[i].fd))
                    ::close(entries[i].fd);
                else
                    kept.push_back(entries[i].fd);
            }
            m_kept.swap(kept);
            for (size_t i = 0; i < m_listeners.size(); ++i)
                if (entries[i].revents != 0) TakeAll(m_listeners[i]);
        }
    }

    void TakeAll(int listener)
    {
        for (;;) {
            const int connection =
                ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // Out of descriptors: the starts wait in the queue until some are free.
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    std::this_thread::sleep_for(std::chrono::milliseconds(kEndAnswerSliceMs));
                return;
            }
            const std::string answer = std::string(kEndingAnswer) + "\n";
            (void)::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            m_kept.push_back(connection);
        }
    }

    // Reads what waits on a kept connection: true once the start has closed it.
    static bool HungUp(int connection)
    {
        char chunk[256];
        for (int round = 0; round < 16; ++round) {
            const ssize_t n = ::recv(connection, chunk, sizeof(chunk), MSG_DONTWAIT);
            if (n > 0) continue;
            if (n == 0) return true;
            if (errno == EINTR) continue;
            return errno != EAGAIN && errno != EWOULDBLOCK;
        }
        return false;
    }

    std::vector<int> m_listeners;
    std::mutex m_mutex;
    std::vector<int> m_handed;  // guarded by m_mutex
    bool m_stop = false;        // guarded by m_mutex
    // The thread's own while it runs.
    std::vector<int> m_kept;
    std::thread m_thread;
};

InstanceChecker::InstanceChecker(const std::string& name, QObject* parent) : QObject(parent)
{
    // The private folder is the user's own (0700), so only the user can reach the sockets.
    const std::string base = PrivateTempFolder() + "/" + FileSafeName(name);
    m_socketPath = base + ".socket";
    m_lockPath = base + ".lock";
    m_instanceFolder = base + ".instances";
}

InstanceChecker::~InstanceChecker()
{
    ReleaseLock();
    // At the process's end the starts told that it is ending keep their connections until the
    // system closes them.
    if (m_endAnswerer) m_endAnswerer->Stop(m_holdUntilExit);
    m_endAnswerer.reset();
    for (Listener* listener : {&m_server, &m_ownServer}) {
        if (listener->fd < 0) continue;
        delete listener->notifier;
        ::close(listener->fd);
        (void)::unlink(listener->path.c_str());
    }
}

LockAnswer InstanceChecker::TakeLock(int limitMs)
{
    if (m_lockFd >= 0) return LockAnswer::Taken;
    m_lockFd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) return LockAnswer::Failed;
    // A start that holds the lock lets go once it has published itself, within moments; one
    // that is stopped or hung would hold every later start for ever.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0) return LockAnswer::Taken;
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) break;
        if (error == EWOULDBLOCK && Clock::now() >= deadline) {
            ::close(m_lockFd);
            m_lockFd = -1;
            return LockAnswer::Held;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    ::close(m_lockFd);
    m_lockFd = -1;
    return LockAnswer::Failed;
}

void InstanceChecker::ReleaseLock()
{
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool InstanceChecker::PreviousInstanceRunning() const
{
    PeerConnection peer;
    // A listener whose queue is full takes no connection but is there all the same.
    return peer.Connect(m_socketPath) != PeerAnswer::NotRunning;
}

std::vector<std::string> InstanceChecker::OtherInstanceSockets() const
{
    std::vector<std::string> others;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_instanceFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name != std::to_string(::getpid())) others.push_back(entry.path().string());
    }
    std::sort(others.begin(), others.end());
    return others;
}

bool InstanceChecker::AnyOtherInstanceRunning() const
{
    if (PreviousInstanceRunning()) return true;
    const std::vector<std::string> others = OtherInstanceSockets();
    return std::any_of(others.begin(), others.end(), [](const std::string& path) {
        PeerConnection peer;
        return peer.Connect(path) != PeerAnswer::NotRunning;
    });
}

PeerAnswer InstanceChecker::BringPreviousToFront(const AnswerWatch& watch) const
{
    return Exchange(m_socketPath, "front\n", watch);
}

PeerAnswer InstanceChecker::PostCommand(int command, const AnswerWatch& watch) const
{
    return Exchange(m_socketPath, "command " + std::to_string(command) + "\n", watch);
}

QuitAnswer InstanceChecker::AskToQuit(int command, const std::function<bool()>& stop,
                                      int endLimitMs) const
{
    return AskToQuitAt(m_socketPath, command, stop, endLimitMs);
}

QuitAnswer InstanceChecker::AskEveryInstanceToQuit(int command, const std::function<bool()>& stop,
                                                   int endLimitMs) const
{
    QuitAnswer overall = AskToQuit(command, stop, endLimitMs);
    if (overall != QuitAnswer::Ended && overall != QuitAnswer::NotRunning) return overall;
    // The instances started beside the published one, each by its own socket.
    for (const std::string& path : OtherInstanceSockets()) {
        const QuitAnswer answer = AskToQuitAt(path, command, stop, endLimitMs);
        if (answer == QuitAnswer::Ended)
            overall = QuitAnswer::Ended;
        else if (answer != QuitAnswer::NotRunning)
            return answer;
    }
    return overall;
}

void InstanceChecker::AnswerQuitRefused()
{
    std::vector<QPointer<QLocalSocket>> waiters;
    waiters.swap(m_quitWaiters);
    for (const QPointer<QLocalSocket>& socket : waiters) {
        if (!socket || socket->state() != QLocalSocket::ConnectedState) continue;
        socket->write(QByteArray(kStaysAnswer) + "\n");
        socket->flush();
    }
}

void InstanceChecker::HoldQuitWaitersUntilExit()
{
    m_holdUntilExit = true;
    for (const QPointer<QLocalSocket>& socket : m_quitWaiters) {
        if (!socket) continue;
        // Left open on purpose: the process's end closes it. Not handed to programs started
        // from here on.
        (void)::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    }
}

bool InstanceChecker::Listen(Listener& listener, const std::string& path)
{
    // Our own listening socket rather than a QLocalServer: at the start of the end its
    // connections pass to another thread, and the socket's name stays where it is meanwhile.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // A socket file left by an instance that crashed answers nobody: remove it.
    (void)::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return false;
    }
    // Only the user connects (its folder is the user's own, too).
    if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, kListenBacklog) != 0) {
        ::close(fd);
        (void)::unlink(path.c_str());
        return false;
    }
    listener.fd = fd;
    listener.path = path;
    listener.notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listener.notifier, &QSocketNotifier::activated, this,
            [this, &listener] { TakeConnections(listener); });
    return true;
}

bool InstanceChecker::PublishWindow()
{
    if (m_ownServer.fd < 0 && (::mkdir(m_instanceFolder.c_str(), 0700) == 0 || errno == EEXIST))
        (void)Listen(m_ownServer, m_instanceFolder + "/" + std::to_string(::getpid()));
    bool published = false;
    // One that listens but does not answer (stopped, hung) keeps its socket: it is not ours.
    if (m_server.fd < 0 && !PreviousInstanceRunning()) published = Listen(m_server, m_socketPath);
    ReleaseLock();
    return published;
}

void InstanceChecker::TakeConnections(Listener& listener)
{
    m_connections.erase(std::remove_if(m_connections.begin(), m_connections.end(),
                                       [](const QPointer<QLocalSocket>& gone) { return !gone; }),
                        m_connections.end());
    for (;;) {
        const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;
            ::close(fd);
            continue;
        }
        m_connections.emplace_back(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
        // A request that arrived together with the disconnection is read before the socket goes.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            ReadRequests(socket);
            socket->deleteLater();
        });
    }
}

void InstanceChecker::AnnounceEnd()
{
    if (m_ending) return;
    m_ending = true;
    std::vector<int> listeners;
    for (Listener* listener : {&m_server, &m_ownServer}) {
        if (listener->fd < 0) continue;
        // The window thread takes no more connections: only one thread takes them at a time.
        delete listener->notifier;
        listener->notifier = nullptr;
        listeners.push_back(listener->fd);
    }
    if (listeners.empty()) return;
    m_endAnswerer = std::make_unique<EndAnswerer>(std::move(listeners));
    // The starts whose connections were taken already and are still without an answer.
    for (const QPointer<QLocalSocket>& socket : m_connections)
        if (socket && !socket->property(kAnsweredProperty).toBool()) TellEnding(socket);
}

void InstanceChecker::TellEnding(QLocalSocket* socket)
{
    socket->setProperty(kAnsweredProperty, true);
    if (!m_endAnswerer || socket->state() != QLocalSocket::ConnectedState) return;
    // A descriptor of its own: the connection stays open while the socket object is deleted
    // with the rest of this process's objects.
    const int kept = ::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return;
    const std::string answer = std::string(kEndingAnswer) + "\n";
    (void)::send(kept, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    m_endAnswerer->Keep(kept);
}

void InstanceChecker::ReadRequests(QLocalSocket* socket)
{
    // The requests run queued, once this handler has left the socket alone: a request that
    // opens a window runs that window's loop, and the sender's socket, closed meanwhile, is
    // deleted in it. One that the start withdrew before it ran is dropped.
    const QPointer<QLocalSocket> sender(socket);
    const auto withdrawn = [sender] {
        return sender && sender->property(kWithdrawnProperty).toBool();
    };
    const auto taken = [socket] {
        socket->setProperty(kAnsweredProperty, true);
        if (socket->state() != QLocalSocket::ConnectedState) return;
        socket->write(QByteArray(kTakenAnswer) + "\n");
        socket->flush();
    };
    // Every whole line first: the answers written below may fail on a connection the start
    // has closed already (it gave up and withdrew), and its withdrawal must not be lost.
    std::vector<QByteArray> lines;
    while (socket->canReadLine()) {
        const QByteArray raw = socket->readLine(kMaxRequestLine + 1);
        // Requests are one short line each: a longer one is not ours.
        if (!raw.endsWith('\n')) {
            socket->abort();
            return;
        }
        lines.push_back(raw.trimmed());
    }
    if (socket->bytesAvailable() > kMaxRequestLine) {
        socket->abort();
        return;
    }
    // Requests withdrawn already in the lines read now are not even queued.
    const bool withdrawnNow =
        std::find(lines.begin(), lines.end(), QByteArray(kWithdrawRequest)) != lines.end();
    if (withdrawnNow) socket->setProperty(kWithdrawnProperty, true);
    for (const QByteArray& line : lines) {
        if (withdrawnNow && line != kWithdrawRequest) continue;
        // Once the end has begun nothing is taken: the start is told, and waits for the end.
        if (m_ending &&
            (line == "front" || line.startsWith("quit ") || line.startsWith("command "))) {
            if (!socket->property(kAnsweredProperty).toBool()) TellEnding(socket);
            continue;
        }
        if (line == "front") {
            taken();
            QMetaObject::invokeMethod(
                this,
                [this, withdrawn] {
                    if (!withdrawn()) emit bringToFrontRequested();
                },
                Qt::QueuedConnection);
        } else if (line.startsWith("quit ")) {
            // The start waits on this connection for the end of this process, or its refusal.
            bool ok = false;
            const int command = line.mid(5).toInt(&ok);
            if (!ok) continue;
            taken();
            m_quitWaiters.emplace_back(socket);
            QMetaObject::invokeMethod(
                this,
                [this, command, withdrawn] {
                    if (!withdrawn()) emit commandReceived(command);
                },
                Qt::QueuedConnection);
        } else if (line.startsWith("command ")) {
            bool ok = false;
            const int command = line.mid(8).toInt(&ok);
            if (!ok) continue;
            taken();
            QMetaObject::invokeMethod(
                this,
                [this, command, withdrawn] {
                    if (!withdrawn()) emit commandReceived(command);
                },
                Qt::QueuedConnection);
        } else if (line == kWithdrawRequest) {
            const auto waiter = std::find(m_quitWaiters.begin(), m_quitWaiters.end(), sender);
            if (waiter == m_quitWaiters.end()) continue;
            m_quitWaiters.erase(waiter);
            // Another start that still waits for the quit keeps it going.
            const bool othersWait =
                std::any_of(m_quitWaiters.begin(), m_quitWaiters.end(),
                            [](const QPointer<QLocalSocket>& other) { return !other.isNull(); });
            if (!othersWait)
                QMetaObject::invokeMethod(
                    this, [this] { emit quitWithdrawn(); }, Qt::QueuedConnection);
        }
    }
}

}  // namespace platform
