// One running instance per user and product: a per-user lock that serialises starting
// processes until the first one has published itself, and a local socket through which a later
// start brings the first instance forward and hands it a command number.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

namespace platform {

// What became of a request to the published instance to quit.
enum class QuitAnswer
{
    NotRunning,  // no instance answered the request
    Ended,       // the instance's process has ended
    Stays,       // the instance answered that it stays (the user kept work that is open in it)
    Stopped,     // the caller stopped waiting
    TimedOut,    // the instance neither ended nor answered within the time given
};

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
    // Hands the published instance its quit command and waits until its process has ended, it
    // answers that it stays (AnswerQuitRefused), stop returns true (asked about every 100 ms) or
    // timeoutMs have passed (negative: no limit). Blocks: for a worker, or a start without
    // windows.
    QuitAnswer AskToQuit(int command, const std::function<bool()>& stop, int timeoutMs) const;
    // On the published side: tells every start waiting in AskToQuit that the quit was given up.
    // The others learn of the end when the process ends: their connection stays open until
    // then (this object's destruction, or the process's end).
    void AnswerQuitRefused();
    // At the end of the process, once everything is saved: the starts waiting for the end keep
    // their connections until the system closes them as the process ends, whatever is taken
    // apart before, so that nothing of this process writes after they have been told.
    void HoldQuitWaitersUntilExit();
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
    // Connections of starts waiting in AskToQuit.
    std::vector<QPointer<QLocalSocket>> m_quitWaiters;
};

}  // namespace platform
