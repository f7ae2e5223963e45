// One running instance per user and product: a per-user lock that serialises starting
// processes until the first one has published itself, and a local socket through which a later
// start brings the first instance forward and hands it a command number.
#pragma once

#include <QObject>
#include <memory>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace platform {

class InstanceChecker : public QObject
{
    Q_OBJECT

public:
    // name: the lock's name ("lumbra instance checker"); the socket and lock files live in
    // the user's private runtime folder.
    explicit InstanceChecker(const std::string& name, QObject* parent = nullptr);
    ~InstanceChecker() override;

    // Takes the lock, waiting while another process holds it (it is starting up). False when
    // the lock file cannot be opened.
    bool Activate();
    // Another instance has published itself and answers.
    bool PreviousInstanceRunning() const;
    // Asks the published instance to bring its active window forward.
    bool BringPreviousToFront() const;
    // Hands a command number to the published instance; does not wait for it to be handled.
    bool PostCommand(int command) const;
    // Publishes this process as the instance later starts talk to, unless another instance
    // already answers; then releases the lock. True when this process was published.
    bool PublishWindow();
    // Releases the lock without publishing (a process that hands over and ends).
    void ReleaseLock();

    std::string SocketPath() const { return m_socketPath; }

signals:
    void commandReceived(int command);
    void bringToFrontRequested();

private:
    bool Send(const QByteArray& message) const;
    void OnNewConnection();
    void ReadRequests(QLocalSocket* socket);

    std::string m_socketPath;
    std::string m_lockPath;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};

}  // namespace platform
