// One running instance per user and product: a per-user lock that serialises starting
// processes until the first one has published itself, and a local socket through which a later
// start brings the first instance forward and hands it a command number. Every instance, the
// published one and those started beside it ("/forcemulti"), also listens on a socket of its
// own in a per-user folder, so that a start that needs every instance ended finds them all.
// An instance inside its own end tells every start so, and the start waits until it is gone.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLocalSocket;
class QSocketNotifier;

namespace platform {

// How long a start waits for a running instance to say that it took a request, and for a
// starting one to let go of the start lock: an instance whose window thread handles events
// answers at once, whatever dialog it shows.
constexpr int kInstanceAnswerLimitMs = 10000;
// How long a start waits for an instance to end once it said that it is ending (or took a
// quit): saving the settings, ending its jobs and closing the catalogue take a while on a slow
// disk.
constexpr int kInstanceEndLimitMs = 30000;

// What became of a request to a running instance.
enum class PeerAnswer
{
    Answered,    // the instance said that it took the request
    NotRunning,  // nothing listens (no instance, or one that crashed and left its socket)
    Silent,      // the instance took the connection but said nothing within the time given
    Closed,      // the instance closed the connection without a word
    Stopped,     // the caller stopped waiting (the request was withdrawn)
    Gone,        // the instance said that it is ending, and its process has ended since: it took
                 // nothing, and no instance runs any more unless another has started meanwhile
    Ending,      // the instance said that it is ending, and had not ended within
                 // kInstanceEndLimitMs
};

// Asked about every 100 ms while a start waits for the instance, with the time waited so far
// and whether the instance said that it is ending (the start then waits for its end): false
// stops the wait (a window's Cancel).
using AnswerWatch = std::function<bool(int waitedMs, bool ending)>;

// What became of a request to the published instance to quit.
enum class QuitAnswer
{
    NotRunning,  // no instance answered the request
    Ended,       // the instance's process has ended
    Stays,       // the instance answered that it stays (the user kept work that is open in it)
    Stopped,     // the caller stopped waiting (the request was withdrawn)
    TimedOut,    // the instance took the request but neither ended nor answered in time
    Silent,      // the instance did not say that it took the request
    Closed,      // the instance closed the connection without taking the request
};

// What became of the start lock.
enum class LockAnswer
{
    Taken,
    Held,    // another start held it for the whole time given: it does not go on
    Failed,  // the lock file cannot be opened
};

class InstanceChecker : public QObject
{
    Q_OBJECT

public:
    // name: the lock's name ("lumbra instance checker"); the socket and lock files live in
    // the user's private runtime folder.
    explicit InstanceChecker(const std::string& name, QObject* parent = nullptr);
    ~InstanceChecker() override;

    // Takes the lock, waiting at most limitMs while another process holds it (it is starting
    // up).
    LockAnswer TakeLock(int limitMs = kInstanceAnswerLimitMs);
    // TakeLock, true when taken.
    bool Activate() { return TakeLock() == LockAnswer::Taken; }
    // Something listens on the published socket: an instance that answers, or one that takes
    // connections and does not (it is stopped or hung) and must not be taken over.
    bool PreviousInstanceRunning() const;
    // Another instance of the user listens: the published one, or one started beside it.
    bool AnyOtherInstanceRunning() const;
    // Asks the published instance to bring its active window forward, and waits (at most
    // kInstanceAnswerLimitMs, or until watch says stop) until it says it took the request. One
    // that answers that it is ending is waited for until its process has ended (Gone), at most
    // kInstanceEndLimitMs (Ending) or until watch says stop.
    PeerAnswer BringPreviousToFront(const AnswerWatch& watch = {}) const;
    // Hands a command number to the published instance and waits as above until it says it
    // took it; does not wait for it to be handled.
    PeerAnswer PostCommand(int command, const AnswerWatch& watch = {}) const;
    // Hands the published instance its quit command. Waits at most kInstanceAnswerLimitMs for
    // it to take the request (an instance that answers that it is ending has taken it already),
    // then until its process has ended, it answers that it stays
    // (AnswerQuitRefused), stop returns true (asked about every 100 ms; the request is then
    // withdrawn) or endLimitMs have passed (negative: no limit). Blocks: for a worker, or a
    // start without windows.
    QuitAnswer AskToQuit(int command, const std::function<bool()>& stop, int endLimitMs) const;
    // The same for every instance of the user, the published one first and then those started
    // beside it, one after the other: Ended once each has ended (NotRunning when none ran), or
    // the first answer that is not an end.
    QuitAnswer AskEveryInstanceToQuit(int command, const std::function<bool()>& stop,
                                      int endLimitMs) const;
    // On the published side: tells every start waiting in AskToQuit that the quit was given up.
    // The others learn of the end when the process ends: their connection stays open until
    // then (this object's destruction, or the process's end).
    void AnswerQuitRefused();
    // The start of this instance's end (the user quit it, or its last window closed): from now
    // on every start that connects is told at once that it is ending, on a thread of its own,
    // since the window thread soon handles no more events while it saves and takes things
    // apart. Each such start keeps its connection until the process has ended, and learns of
    // the end by its close. Nothing is taken any more; an end cannot be taken back.
    void AnnounceEnd();
    // At the end of the process, once everything is saved: the starts waiting for the end (a
    // quit, or told that this instance is ending) keep their connections until the system
    // closes them as the process ends, whatever is taken apart before, so that nothing of this
    // process writes after they have been told.
    void HoldQuitWaitersUntilExit();
    // Publishes this process as the instance later starts talk to, unless another instance
    // already listens; then releases the lock. True when this process was published. Either
    // way the process listens on its own socket among the user's instances.
    bool PublishWindow();
    // Releases the lock without publishing (a process that hands over and ends).
    void ReleaseLock();

    std::string SocketPath() const { return m_socketPath; }
    // The folder of the sockets of every instance of the user, one per process.
    std::string InstanceFolder() const { return m_instanceFolder; }

signals:
    void commandReceived(int command);
    void bringToFrontRequested();
    // Every start that asked for the quit has withdrawn its request: a question the quit
    // still puts to the user is no longer wanted.
    void quitWithdrawn();

private:
    // A socket this process listens on: the window thread takes its connections until the
    // instance's end begins, and the end's answering thread from then on.
    struct Listener
    {
        int fd = -1;
        std::string path;
        QSocketNotifier* notifier = nullptr;
    };
    class EndAnswerer;

    // The sockets of the user's other instances, by name.
    std::vector<std::string> OtherInstanceSockets() const;
    bool Listen(Listener& listener, const std::string& path);
    void TakeConnections(Listener& listener);
    void ReadRequests(QLocalSocket* socket);
    // Answers a start on a connection the window thread took that this instance is ending, and
    // hands the connection to the end's answering thread, which keeps it until the end.
    void TellEnding(QLocalSocket* socket);

    std::string m_socketPath;
    std::string m_lockPath;
    std::string m_instanceFolder;
    int m_lockFd = -1;
    // The published socket.
    Listener m_server;
    // This process's own socket among the user's instances.
    Listener m_ownServer;
    // Connections of starts waiting in AskToQuit.
    std::vector<QPointer<QLocalSocket>> m_quitWaiters;
    // Every connection the window thread took, while it lives.
    std::vector<QPointer<QLocalSocket>> m_connections;
    bool m_ending = false;
    bool m_holdUntilExit = false;
    std::unique_ptr<EndAnswerer> m_endAnswerer;
};

}  // namespace platform
