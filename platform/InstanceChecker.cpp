#include "platform/InstanceChecker.h"

#include "platform/Paths.h"

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>

#include <cctype>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kConnectTimeoutMs = 1000;
// The longest request line, its line feed included.
constexpr qint64 kMaxRequestLine = 64;
// How often a start waiting for the instance's end looks whether it should stop.
constexpr int kQuitWaitSliceMs = 100;
// The published instance's answer when a quit was given up.
constexpr char kStaysAnswer[] = "stays";

// "lumbra instance checker" -> "lumbra-instance-checker": a file name of letters, digits,
// dots and hyphens.
std::string FileSafeName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '-';
    return out.empty() ? std::string("instance") : out;
}

}  // namespace

InstanceChecker::InstanceChecker(const std::string& name, QObject* parent) : QObject(parent)
{
    // The private folder is the user's own (0700), so only the user can reach the socket.
    const std::string base = PrivateTempFolder() + "/" + FileSafeName(name);
    m_socketPath = base + ".socket";
    m_lockPath = base + ".lock";
}

InstanceChecker::~InstanceChecker()
{
    ReleaseLock();
    if (m_server) m_server->close();
}

bool InstanceChecker::Activate()
{
    if (m_lockFd >= 0) return true;
    m_lockFd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0) return false;
    while (::flock(m_lockFd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_lockFd);
            m_lockFd = -1;
            return false;
        }
    }
    return true;
}

void InstanceChecker::ReleaseLock()
{
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_UN);
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool InstanceChecker::Send(const QByteArray& message) const
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_socketPath));
    if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
    if (!message.isEmpty()) {
        socket.write(message);
        if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    return true;
}

bool InstanceChecker::PreviousInstanceRunning() const { return Send({}); }

bool InstanceChecker::BringPreviousToFront() const { return Send("front\n"); }

bool InstanceChecker::PostCommand(int command) const
{
    return Send("command " + QByteArray::number(command) + "\n");
}

QuitAnswer InstanceChecker::AskToQuit(int command, const std::function<bool()>& stop,
                                      int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(m_socketPath));
    if (!socket.waitForConnected(kConnectTimeoutMs)) return QuitAnswer::NotRunning;
    socket.write("quit " + QByteArray::number(command) + "\n");
    if (!socket.waitForBytesWritten(kConnectTimeoutMs)) return QuitAnswer::NotRunning;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // The instance keeps the connection open while it lives: its end closes it.
        (void)socket.waitForReadyRead(kQuitWaitSliceMs);
        while (socket.canReadLine())
            if (socket.readLine(kMaxRequestLine + 1).trimmed() == kStaysAnswer)
                return QuitAnswer::Stays;
        if (socket.state() != QLocalSocket::ConnectedState) return QuitAnswer::Ended;
        if (stop && stop()) return QuitAnswer::Stopped;
        if (timeoutMs >= 0 && clock.elapsed() >= timeoutMs) return QuitAnswer::TimedOut;
    }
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
    for (const QPointer<QLocalSocket>& socket : m_quitWaiters) {
        if (!socket) continue;
        // Left open on purpose: the process's end closes it. Not handed to programs started
        // from here on.
        (void)::fcntl(static_cast<int>(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    }
}

bool InstanceChecker::PublishWindow()
{
    bool published = false;
    if (!m_server && !PreviousInstanceRunning()) {
        // A socket file left by an instance that crashed answers nobody: remove it.
        QLocalServer::removeServer(QString::fromStdString(m_socketPath));
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        if (m_server->listen(QString::fromStdString(m_socketPath))) {
            connect(m_server, &QLocalServer::newConnection, this,
                    &InstanceChecker::OnNewConnection);
            published = true;
        } else {
            delete m_server;
            m_server = nullptr;
        }
    }
    ReleaseLock();
    return published;
}

void InstanceChecker::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadRequests(socket); });
        // A request that arrived together with the disconnection is read before the socket goes.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            ReadRequests(socket);
            socket->deleteLater();
        });
    }
}

void InstanceChecker::ReadRequests(QLocalSocket* socket)
{
    // The requests run queued, once this handler has left the socket alone: a request that
    // opens a window runs that window's loop, and the sender's socket, closed meanwhile, is
    // deleted in it.
    while (socket->canReadLine()) {
        const QByteArray raw = socket->readLine(kMaxRequestLine + 1);
        // Requests are one short line each: a longer one is not ours.
        if (!raw.endsWith('\n')) {
            socket->abort();
            return;
        }
        const QByteArray line = raw.trimmed();
        if (line == "front") {
            QMetaObject::invokeMethod(
                this, [this] { emit bringToFrontRequested(); }, Qt::QueuedConnection);
        } else if (line.startsWith("quit ")) {
            // The start waits on this connection for the end of this process, or its refusal.
            bool ok = false;
            const int command = line.mid(5).toInt(&ok);
            if (!ok) continue;
            m_quitWaiters.emplace_back(socket);
            QMetaObject::invokeMethod(
                this, [this, command] { emit commandReceived(command); }, Qt::QueuedConnection);
        } else if (line.startsWith("command ")) {
            bool ok = false;
            const int command = line.mid(8).toInt(&ok);
            if (ok)
                QMetaObject::invokeMethod(
                    this, [this, command] { emit commandReceived(command); }, Qt::QueuedConnection);
        }
    }
    if (socket->bytesAvailable() > kMaxRequestLine) socket->abort();
}

}  // namespace platform
