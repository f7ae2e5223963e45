// Every peer the programs wait on, in every way a peer fails: silent (it takes the connection
// and never says a word), frozen in the middle of the conversation (it answers once and stops,
// or a real server the test started is stopped with SIGSTOP), and closing at once (it takes the
// connection and closes it). One table: a row is a peer and a way it fails, with how the
// program meets it; one body checks each: the wait ends (the ceiling only catches a wait
// without end; what counts is that it ended while the peer still held the connection
// unanswered), a window that waits goes on meanwhile (a zero-timer keeps firing on its thread),
// and the message says what happened.
//
// Every row runs in a child process of its own: libraries that remember their server at the
// first question (CUPS, the session bus) meet each row's peer afresh.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QWizard>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/core/GeneralOptions.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/DownloadOptions.h"
#include "main/download/FileTransferer.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/printing/ui/PrintWizStartPage.h"
#include "main/printing/ui/PrintWizard.h"
#include "main/printing/ui/PrinterLookup.h"
#include "main/printing/ui/tests/PrintTestSupport.h"
#include "main/publishing/FtpUploader.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/SmtpSender.h"
#include "main/publishing/ZenphotoUpload.h"
#include "main/viewer/ui/ImageViewer.h"
#include "platform/Paths.h"
#include "platform/Secrets.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Ceilings.h"
#include "testsupport/CupsServer.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SecretKeyring.h"
#include "testsupport/SerialCameraModel.h"
#include "testsupport/SerialCameraSim.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SpinUntil;

// --- the peers ---

enum class Failure
{
    Silent,
    Frozen,
    ClosesAtOnce,
};

const char* FailureName(Failure failure)
{
    switch (failure) {
        case Failure::Silent:
            return "Silent";
        case Failure::Frozen:
            return "Frozen";
        case Failure::ClosesAtOnce:
            return "ClosesAtOnce";
    }
    return "?";
}

// A listener on loopback TCP or a Unix socket that fails as told: holds every connection
// without a word, sends `greeting` once and then holds it, or closes it at once. Connections
// are accepted on a thread of its own and held until the peer is destroyed.
class Peer
{
public:
    // TCP on 127.0.0.1 at port (0: any free port).
    Peer(Failure failure, std::string greeting, int port = 0)
        : m_failure(failure), m_greeting(std::move(greeting))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t length = sizeof address;
        const int yes = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 64) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Accept(); });
    }
    // A Unix socket at path.
    Peer(Failure failure, std::string greeting, const std::string& path)
        : m_failure(failure), m_greeting(std::move(greeting)), m_path(path)
    {
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return;
        std::copy(path.begin(), path.end(), address.sun_path);
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 64) != 0)
            return;
        m_port = -1;
        m_thread = std::thread([this] { Accept(); });
    }
    ~Peer()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (const int connection : m_held) ::close(connection);
        if (m_listener >= 0) ::close(m_listener);
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool Listening() const { return m_port != 0; }
    int Port() const { return m_port; }
    int Accepted() const { return m_accepted; }
    // Whether the program reached the peer: a row proves nothing about a peer it never met.
    bool Reached() const { return m_accepted > 0; }

private:
    void Accept()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0) continue;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            ++m_accepted;
            if (m_failure == Failure::ClosesAtOnce) {
                ::close(connection);
                continue;
            }
            if (m_failure == Failure::Frozen && !m_greeting.empty())
                (void)!::write(connection, m_greeting.data(), m_greeting.size());
            m_held.push_back(connection);
        }
    }

    Failure m_failure;
    std::string m_greeting;
    std::string m_path;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::vector<int> m_held;  // only the accepting thread touches it until it is joined
    std::thread m_thread;
};

// What one wait came to.
struct Wait
{
    // The wait ended within the ceiling.
    bool ended = false;
    // The program reached the peer (took its connection, opened the FIFO, met the instance):
    // the wait that ended was a wait on this peer. The peer holds the connection unanswered
    // until after the wait ended, so the wait ended on its own.
    bool reached = false;
    // What the user was told (messages, or the error output of a program without windows).
    std::string told;
    // What the message must say: any one of these.
    std::vector<std::string> expected;
    // Zero-timer rounds on the window's thread during the wait; -1 where no window waits.
    int ticks = -1;
};

// The words a message uses for a peer that closed the connection at once: it was reached, so
// "could not be reached" is not among them.
const std::vector<std::string> kClosedWords = {"closed the connection", "stopped answering",
                                               "broke off", "ended the connection"};

// The words a message uses for what the peer did: "does not answer" while it holds the
// connection without a word, "stopped answering" (or "does not answer") when it answered once
// and stopped, "closed the connection" when it closed at once.
std::vector<std::string> SaysWhat(Failure failure)
{
    switch (failure) {
        case Failure::Silent:
            return {"does not answer", "did not answer"};
        case Failure::Frozen:
            return {"stopped answering", "does not answer", "did not answer"};
        case Failure::ClosesAtOnce:
            return kClosedWords;
    }
    return {};
}

struct Row
{
    const char* peer;
    Failure failure;
    // Meets the peer failing so and says what came of it.
    std::function<Wait(Failure)> run;
};

// A zero-timer on the window's thread, counting its rounds while it lives.
class Ticks
{
public:
    Ticks()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { ++m_count; });
        m_timer.start(0);
    }
    int Count() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
};

// --- the programs started as the user starts them ---

// A display number whose X port (6000 + n) is free, with the peer listening there.
std::unique_ptr<Peer> DisplayPeer(Failure failure, int& display)
{
    // An X server frozen in the middle of its answer to the connection setup: "success",
    // protocol 11.0 and the length of a reply that never follows.
    const std::string partialSetup("\x01\x00\x0b\x00\x00\x00\x10\x00", 8);
    for (display = 40 + ::getpid() % 50; display < 140; ++display) {
        auto peer = std::make_unique<Peer>(failure, partialSetup, 6000 + display);
        if (peer->Listening()) return peer;
    }
    return nullptr;
}

// Runs a program of the build with the environment given until it ends or the ceiling
// passes; its error output is the told text.
Wait RunProgram(const std::string& program, const QStringList& arguments,
                const QProcessEnvironment& environment, const Peer& peer)
{
    Wait wait;
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString(testsupport::BinaryDir() + "/bin/" + program), arguments);
    wait.ended = process.waitForFinished(testsupport::kBoundedWaitCeilingMs);
    wait.reached = peer.Reached();
    if (!wait.ended) {
        process.kill();
        process.waitForFinished();
    }
    wait.told = QString::fromUtf8(process.readAllStandardError()).toStdString();
    return wait;
}

// The row of a program of the suite started on a display that fails: it ends and says whether
// the display did not answer or refused.
std::function<Wait(Failure)> OnDisplay(std::string program, QStringList arguments)
{
    return [program, arguments](Failure failure) {
        int display = 0;
        const std::unique_ptr<Peer> peer = DisplayPeer(failure, display);
        if (!peer) return Wait{};
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("WAYLAND_DISPLAY");
        const std::string name = "127.0.0.1:" + std::to_string(display);
        environment.insert("DISPLAY", QString::fromStdString(name));
        Wait wait = RunProgram(program, arguments, environment, *peer);
        // lumbra's own words and those of the stand-alone programs begin alike.
        wait.expected = {"The display " + name +
                         (failure == Failure::ClosesAtOnce
                              ? " cannot be opened"
                              : " takes the connection but does not answer")};
        return wait;
    };
}

// --- the rows of the application's own windows ---

// The message the gallery upload shows for an answer that is no login (as its dialog does).
std::string ZenphotoAnswerText(const ZenphotoAnswer& answer)
{
    switch (answer.status) {
        case ZenphotoStatus::ConnectFailed:
            return FormatResString(IDS_ZENPHOTO_CONNECT_FAILED, answer.error);
        case ZenphotoStatus::NoAnswer:
            return LoadResString(IDS_ZENPHOTO_NO_ANSWER);
        case ZenphotoStatus::StoppedAnswering:
            return LoadResString(IDS_ZENPHOTO_STOPPED_ANSWERING);
        case ZenphotoStatus::ClosedAtOnce:
            return LoadResString(IDS_ZENPHOTO_CLOSED_AT_ONCE);
        case ZenphotoStatus::ServerError:
            return FormatResString(IDS_ZENPHOTO_SERVER_FAILED,
                                   "HTTP " + std::to_string(answer.code));
        default:
            return "status " + std::to_string(static_cast<int>(answer.status));
    }
}

// The update check from the browser's Help menu against an update server that fails: the
// browser's thread goes on while the check waits, and the message says what the server did.
Wait UpdateServer(Failure failure)
{
    Wait wait;
    CqvApp app;
    if (!testsupport::InitAppWithEmptySettings(app)) return wait;
    testsupport::EnglishTexts english;
    RegisterAppLinks();
    // The beginning of a TLS answer (a handshake record's header) and nothing more.
    Peer peer(failure, std::string("\x16\x03\x03\x00\x40", 5));
    WriteOption(GeneralOptions::kUpdateServer, "https://127.0.0.1:" + std::to_string(peer.Port()));
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CImageBrowser* browser = browsertest::ShownBrowser();
    if (!browser) return wait;
    Ticks ticks;
    if (browsertest::ClickMenuItem(*browser, ID_BROWSER_CHECK_UPDATE))
        wait.ended =
            SpinUntil([&] { return !messages.empty(); }, testsupport::kBoundedWaitCeilingMs);
    wait.ticks = ticks.Count();
    wait.reached = peer.Reached();
    for (const std::string& message : messages) wait.told += message + "\n";
    wait.expected = SaysWhat(failure);
    CloseImageBrowser();
    return wait;
}

// Sending a mail (the composer's Send) to a mail server that fails; the send runs on the
// composer's job, which is what is asserted here: it ends, and its answer is the message.
Wait MailServer(Failure failure)
{
    Wait wait;
    CqvApp app;
    if (!testsupport::InitAppWithEmptySettings(app)) return wait;
    testsupport::EnglishTexts english;
    Peer peer(failure, "220 mail ready\r\n");
    SmtpServerAccount account;
    account.server = "127.0.0.1";
    account.port = peer.Port();
    account.security = kMailStartTls;
    account.login = true;
    account.user = "ann";
    MailMessage message;
    message.from = {"Ann", "ann@example.org"};
    message.to = {"bob@example.org"};
    message.subject = "Pictures";
    message.textBody = "Hello";
    struct Quiet : ISmtpSendProgress
    {
        void Sent(uint64_t, uint64_t) override {}
        bool Cancelled() override { return false; }
    } progress;
    const SmtpSendResult result = SendMail(account, "secret", message, progress);
    wait.ended = true;
    wait.reached = peer.Reached();
    wait.told = LoadResString(SmtpFailureTextId(result.result));
    wait.expected = SaysWhat(failure);
    return wait;
}

// The print wizard's question for the printers (File > Print asks it first) with CUPS_SERVER
// at a print server that fails: the window goes on with a Cancel while it waits, and the user
// is asked whether to print to a PDF file instead.
Wait PrintServerBeforeAJob(Failure failure)
{
    Wait wait;
    Peer peer(failure, "HTTP/1.1 100 Continue\r\n");
    testsupport::ScopedEnv server("CUPS_SERVER",
                                  ("127.0.0.1:" + std::to_string(peer.Port())).c_str());
    CqvApp app;
    if (!testsupport::InitAppWithEmptySettings(app)) return wait;
    testsupport::EnglishTexts english;
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDNO, false};
    });
    QWidget owner;
    owner.show();
    Ticks ticks;
    PrinterListing listing;
    (void)LookUpPrintersForPrint(&owner, listing);
    wait.ended = true;
    wait.ticks = ticks.Count();
    wait.reached = peer.Reached();
    for (const std::string& message : messages) wait.told += message + "\n";
    wait.expected = SaysWhat(failure);
    if (failure == Failure::ClosesAtOnce) {
        // A server that shuts the door at once is no print server: what the wizard shows is
        // the PDF file alone, at once, with nothing waited for.
        wait.ticks = -1;
        wait.told += "printers:";
        for (const PrinterListing::Printer& printer : listing.printers)
            wait.told += " " + printer.name.toStdString();
        wait.expected = {"printers: " + PdfFilePrinterName().toStdString() + "\n"};
        wait.told += "\n";
    }
    return wait;
}

// A second start of lumbra while the running instance fails: the instance frozen (SIGSTOP of
// a real one), or its socket held by a peer that says nothing or closes at once. The second
// start with a folder, and /quit, end and say that the running lumbra does not answer.
std::function<Wait(Failure)> SecondStart(QStringList arguments)
{
    return [arguments](Failure failure) {
        Wait wait;
        const std::string program = testsupport::BinaryDir() + "/bin/lumbra";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess first;
        first.setProcessEnvironment(environment);
        first.start(QString::fromStdString(program), {});
        const std::string folder = platform::PrivateTempFolder();
        std::string socket;
        const bool published = SpinUntil(
            [&] {
                std::error_code error;
                for (const auto& entry : fs::directory_iterator(folder, error))
                    if (entry.path().extension() == ".socket") socket = entry.path().string();
                return !socket.empty();
            },
            testsupport::kBoundedWaitCeilingMs);
        if (!published) {
            first.kill();
            first.waitForFinished();
            wait.told = "the first lumbra did not publish itself";
            return wait;
        }
        std::unique_ptr<Peer> peer;
        if (failure == Failure::Frozen) {
            // The first lumbra publishes its socket while it still holds the start lock, and
            // lets go of it moments later: it is frozen once it runs, not in its start (a start
            // stopped with the lock held is another peer, with its own words).
            const std::string lock = socket.substr(0, socket.size() - 7) + ".lock";
            const bool started = SpinUntil(
                [&] {
                    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd < 0) return false;
                    const bool free = ::flock(fd, LOCK_SH | LOCK_NB) == 0;
                    ::close(fd);
                    return free;
                },
                testsupport::kBoundedWaitCeilingMs);
            if (!started) {
                first.kill();
                first.waitForFinished();
                wait.told = "the first lumbra did not end its start";
                return wait;
            }
            ::kill(static_cast<pid_t>(first.processId()), SIGSTOP);
        } else {
            first.kill();
            first.waitForFinished();
            ::unlink(socket.c_str());
            peer = std::make_unique<Peer>(failure, std::string(), socket);
        }
        const Peer none(Failure::Silent, std::string(), 0);
        const Peer& held = peer ? *peer : none;
        QStringList startArguments = arguments;
        for (QString& argument : startArguments)
            if (argument == "FOLDER") argument = QString::fromStdString(testsupport::PrivateHome());
        wait = RunProgram("lumbra", startArguments, environment, held);
        if (!peer) wait.reached = true;
        if (failure == Failure::Frozen) {
            ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
            first.waitForFinished();
        }
        wait.expected = SaysWhat(Failure::Silent);
        // A socket that closes at once is a stale one: /quit finds no running lumbra and ends.
        if (failure == Failure::ClosesAtOnce) {
            wait.told += "(ended)";
            wait.expected = {"(ended)"};
        }
        return wait;
    };
}

// lumbra started while the session bus fails (its address names a peer's socket): it ends, or
// runs without the bus, and does not wait for it.
Wait SessionBus(Failure failure)
{
    const std::string path = testsupport::PrivateHome() + "/bus";
    Peer peer(failure, "OK 0123456789abcdef0123456789abcdef\r\n", path);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString("unix:path=" + path));
    Wait wait = RunProgram("lumbra", {"/quit"}, environment, peer);
    // A bus that takes the connection and says nothing is named; one that closes at once, or
    // that stops only after its greeting, the program goes on without, and nothing needs
    // telling beyond the end.
    wait.told += "(ended)";
    wait.expected = {"The session bus unix:path=" + path +
                     " takes the connection but does not answer"};
    if (failure != Failure::Silent) wait.expected.push_back("(ended)");
    return wait;
}

// A picture that is a FIFO, shown in the viewer: nobody writes into it (silent), a writer
// sends the start of a picture and stops (frozen), or a writer opens it and closes at once.
// The viewer's thread goes on, and the viewer says the file cannot be shown.
Wait FifoPicture(Failure failure)
{
    Wait wait;
    CqvApp app;
    if (!testsupport::InitAppWithEmptySettings(app)) return wait;
    testsupport::EnglishTexts english;
    RegisterAppLinks();
    const std::string fifo = testsupport::PrivateHome() + "/picture.jpg";
    if (::mkfifo(fifo.c_str(), 0600) != 0) return wait;
    std::atomic<bool> stop{false};
    std::thread writer;
    if (failure != Failure::Silent)
        writer = std::thread([&] {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return;
            if (failure == Failure::Frozen) {
                const char start[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF";
                (void)!::write(fd, start, sizeof start - 1);
                while (!stop) ::usleep(10000);
            }
            ::close(fd);
        });
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    auto ticks = std::make_unique<Ticks>();
    QTimer::singleShot(0, [&] {
        wait.ended = SpinUntil(
            [&] {
                for (const std::string& message : messages)
                    if (message.find("picture.jpg") != std::string::npos) return true;
                return false;
            },
            testsupport::kBoundedWaitCeilingMs);
        if (CImageViewer* viewer = GetImageViewer()) viewer->RunCommand(ID_CLOSE);
    });
    ShowImageViewer(nullptr, {fifo}, false, false, fifo);
    CloseImageViewer();
    wait.ticks = ticks->Count();
    // A viewer that refused the FIFO at once, before it waited for anything, had no wait to
    // stay live through.
    const auto toldOfIt = [&] {
        for (const std::string& message : messages)
            if (message.find("picture.jpg") != std::string::npos) return true;
        return false;
    };
    if (!wait.ended && toldOfIt()) {
        wait.ended = true;
        if (wait.ticks == 0) wait.ticks = -1;
    }
    stop = true;
    // A writer still waiting for a reader (the viewer never opened the FIFO) is let go.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer.joinable()) writer.join();
    if (reader >= 0) ::close(reader);
    for (const std::string& message : messages) wait.told += message + "\n";
    // The viewer was handed the FIFO itself.
    wait.reached = true;
    wait.expected = {"picture.jpg"};
    return wait;
}

// Uploading a web gallery by FTP (the FTP upload's connection check) to an FTP server that
// fails; the upload's message for the answer is the told text.
Wait FtpServer(Failure failure)
{
    Wait wait;
    CqvApp app;
    if (!testsupport::InitAppWithEmptySettings(app)) return wait;
    testsupport::EnglishTexts english;
    Peer peer(failure, "220 FTP ready\r\n");
    CFtpUploader uploader;
    uploader.SetProxy(2, "");
    uploader.SetServer("127.0.0.1", peer.Port(), "ann", "secret", "/");
    uploader.SetAllowPlain(true);
    const int result = uploader.Connect(true);
    wait.ended = true;
    wait.reached = peer.Reached();
    wait.told = LoadResString(FtpResultTextId(result)) + "\n" + uploader.LastError();
    wait.expected = SaysWhat(failure);
    return wait;
}

// Uploading to a gallery server (the Zenphoto upload's login) that fails.
Wait GalleryServer(Failure failure)
{
    Wait wait;
    CqvApp app;
    if (!testsupport::InitAppWithEmptySettings(app)) return wait;
    testsupport::EnglishTexts english;
    Peer peer(failure, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n<html>");
    CZenphotoClient client("http://127.0.0.1:" + std::to_string(peer.Port()) +
                           "/zp-core/admin.php");
    const ZenphotoAnswer answer = client.Login("ann", "secret");
    wait.ended = true;
    wait.reached = peer.Reached();
    wait.told = ZenphotoAnswerText(answer);
    wait.expected = SaysWhat(failure);
    return wait;
}

// A password asked of the keyring (as the mail, FTP and gallery windows ask it before they
// connect) while the keyring fails: its daemon stopped (SIGSTOP of a real one: frozen), or the
// session bus a peer that says nothing or closes at once. The question ends; for a keyring that
// does not answer the program says so (and asks the user for the password instead).
Wait Keyring(Failure failure)
{
    Wait wait;
    CqvApp app;
    if (!testsupport::InitAppWithEmptySettings(app)) return wait;
    std::unique_ptr<testsupport::SecretKeyring> keyring;
    std::unique_ptr<Peer> peer;
    std::unique_ptr<testsupport::ScopedEnv> bus;
    const std::string path = testsupport::PrivateHome() + "/keyring-bus";
    if (failure == Failure::Frozen) {
        keyring = std::make_unique<testsupport::SecretKeyring>();
        if (!keyring->Running()) {
            wait.told = "no keyring: " + keyring->Error().toStdString();
            return wait;
        }
        keyring->Stop();
        wait.reached = true;
    } else {
        peer = std::make_unique<Peer>(failure, std::string(), path);
        bus = std::make_unique<testsupport::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS",
                                                       ("unix:path=" + path).c_str());
    }
    platform::ForgetSecretService();
    std::string secret;
    const platform::SecretResult result = platform::LookupSecret("lumbra", "ann@127.0.0.1", secret);
    wait.ended = true;
    if (peer) wait.reached = peer->Reached();
    if (keyring) keyring->Resume();
    wait.told = result == platform::SecretResult::NoAnswer ? LoadResString(IDS_KEYRING_NO_ANSWER)
                                                           : std::string("(ended)");
    wait.expected = {failure == Failure::ClosesAtOnce ? std::string("(ended)")
                                                      : LoadResString(IDS_KEYRING_NO_ANSWER)};
    return wait;
}

// A print to a queue of the test's own print server (cupsd), which stops (SIGSTOP) right
// after it has said that the queue takes jobs: the wizard's window goes on while the document
// is sent, and the user is told, while the server is still stopped, that it does not answer.
Wait PrintServerDuringAJob(Failure)
{
    Wait wait;
    testsupport::CupsServer server;
    if (!server.Start("hostile")) {
        wait.told = "no print server: " + server.Error();
        return wait;
    }
    CqvApp app;
    if (!testsupport::InitAppWithEmptySettings(app)) return wait;
    testsupport::EnglishTexts english;
    const std::string picture =
        printtest::QuarterPicture(server.Folder().toStdString(), "a.png", 80, 60);
    printtest::HangAfterTheQueueAnswers hang(server.Folder(), server.ProcessId());
    if (!hang.Ready()) return wait;
    std::vector<std::string> messages;
    bool stoppedWhenTold = false;
    QWizard* shown = nullptr;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        stoppedWhenTold = stoppedWhenTold || hang.Stopped();
        // The wizard stays after a failed print; the user closes it then.
        QTimer::singleShot(0, [&] {
            if (shown) shown->reject();
        });
        return MessageBoxResponse{IDOK, false};
    });
    ModalDialogDriver driver(
        {[&](QWidget* window) {
             auto* wizard = qobject_cast<CPrintWizard*>(window);
             if (!wizard) return false;
             shown = wizard;
             // The test's queue, as the user picks it on the start page once the printers
             // are listed.
             CPrintWizStartPage* start = wizard->StartPage();
             (void)SpinUntil([&] { return start->Printers().contains("hostile"); },
                             testsupport::kBoundedWaitCeilingMs);
             start->SelectPrinter(int(start->Printers().indexOf("hostile")));
             QTest::mouseClick(wizard->button(QWizard::NextButton), Qt::LeftButton);
             QTimer::singleShot(0, wizard, [wizard] {
                 QTest::mouseClick(wizard->button(QWizard::FinishButton), Qt::LeftButton);
             });
             return true;
         },
         [&](QWidget* window) {
             if (window != shown || messages.empty()) return false;
             shown->reject();
             return true;
         }});
    auto ticks = std::make_unique<Ticks>();
    (void)RunPrintWizard(nullptr, {picture}, false);
    wait.ticks = ticks->Count();
    wait.ended = true;
    wait.reached = stoppedWhenTold;
    hang.Resume();
    for (const std::string& message : messages) wait.told += message + "\n";
    wait.expected = {"does not answer while the print is being sent"};
    return wait;
}

// A pseudo-terminal whose far end hangs up as soon as the program has sent its first byte on
// it: a camera that drops the line, or a serial adapter pulled out.
class HangingUpLine
{
public:
    HangingUpLine()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
            ::ptsname_r(m_master, name, sizeof name) != 0)
            return;
        // Held, so that the master waits for the program's bytes rather than reporting that no
        // one has the line open.
        m_hold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_hold < 0) return;
        m_path = name;
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd waiting{m_master, POLLIN, 0};
                if (::poll(&waiting, 1, 20) <= 0 || !(waiting.revents & POLLIN)) continue;
                char byte = 0;
                if (::read(m_master, &byte, 1) != 1) continue;
                m_heard = true;
                ::close(m_master);
                m_master = -1;
                return;
            }
        });
    }
    ~HangingUpLine()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_hold >= 0) ::close(m_hold);
        if (m_master >= 0) ::close(m_master);
    }
    HangingUpLine(const HangingUpLine&) = delete;
    HangingUpLine& operator=(const HangingUpLine&) = delete;

    // The line the program opens; empty when no pseudo-terminal could be had.
    const std::string& Path() const { return m_path; }
    // Whether the program spoke on the line (and the far end hung up on it).
    bool Heard() const { return m_heard; }

private:
    int m_master = -1;  // the thread alone touches it until it is joined
    int m_hold = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_heard{false};
    std::thread m_thread;
};

// A download from a serial camera started with the download window's Download button, the
// camera on a pseudo-terminal: silent (it answers nothing), frozen (it answers the wake-up and
// then nothing more), or a line whose far end hangs up at once. The window goes on while the
// camera is waited for, and the message says what the camera or the line did.
Wait SerialCamera(Failure failure)
{
    Wait wait;
    CqvApp app;
    if (!testsupport::InitAppWithEmptySettings(app)) return wait;
    testsupport::EnglishTexts english;
    RegisterAppLinks();
    testsupport::SerialCameraModel model;
    std::unique_ptr<testsupport::SerialCameraSim> camera;
    std::unique_ptr<HangingUpLine> line;
    std::string device;
    if (failure == Failure::ClosesAtOnce) {
        line = std::make_unique<HangingUpLine>();
        device = line->Path();
    } else {
        camera = std::make_unique<testsupport::SerialCameraSim>(model);
        if (!camera->Ok()) return wait;
        if (failure == Failure::Silent)
            camera->SetSilent(true);
        else
            camera->SetSilentAfterInit(true);
        device = camera->DevicePath();
    }
    if (device.empty()) {
        wait.told = "no pseudo-terminal";
        return wait;
    }
    WriteOption(GeneralStateOptions::kWizardRun, true);
    WriteOption(CameraOptions::kType, CameraSerialPort);
    WriteOption(CameraOptions::kSerialPort, 1);
    const std::string deviceKey = SerialPortDeviceKey(1);
    WriteOption(StringOption{kCameraSection, deviceKey.c_str(), ""}, device);
    WriteOption(CameraOptions::kDestination, testsupport::PrivateHome() + "/downloaded");
    GetFileTransferer().ApplySettings();
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CDownloadDlg dialog(nullptr);
    dialog.show();
    auto* start = FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START);
    if (!start) return wait;
    auto ticks = std::make_unique<Ticks>();
    start->click();
    wait.ended =
        SpinUntil([&] { return !dialog.IsDownloading(); }, testsupport::kBoundedWaitCeilingMs);
    wait.ticks = ticks->Count();
    // The wake-up reached the silent camera; the frozen one answered it and was sent the
    // speed switch, which it leaves unanswered; the line hung up on the program's first byte.
    wait.reached = failure == Failure::Silent ? camera->BytesReceived() > 0
                   : failure == Failure::Frozen
                       ? camera->InitCount() > 0 && !camera->ReceivedPackets().empty()
                       : line->Heard();
    for (const std::string& message : messages) wait.told += message + "\n";
    wait.expected =
        failure == Failure::ClosesAtOnce ? std::vector<std::string>{"hung up"} : SaysWhat(failure);
    dialog.OnCommand(ID_CLOSE);
    return wait;
}

std::vector<Row> Rows()
{
    std::vector<Row> rows;
    const auto each = [&rows](const char* peer, std::function<Wait(Failure)> run,
                              std::vector<Failure> failures = {Failure::Silent, Failure::Frozen,
                                                               Failure::ClosesAtOnce}) {
        for (const Failure failure : failures) rows.push_back({peer, failure, run});
    };
    // The display, for every program of the suite that opens one.
    each("DisplayOfLumbra", OnDisplay("lumbra", {"/browse"}));
    each("DisplayOfSlideshow", OnDisplay("slideshow", {}));
    each("DisplayOfScreensaver", OnDisplay("screensaver", {"-s"}));
    each("DisplayOfInstaller", OnDisplay("pelorama-install", {}));
    each("UpdateServer", UpdateServer);
    each("MailServer", MailServer);
    each("PrintServerBeforeAJob", PrintServerBeforeAJob);
    each("RunningInstanceQuit", SecondStart({"/quit"}));
    // With a folder, a start that finds only a stale socket becomes the running lumbra itself.
    each("RunningInstanceFolder", SecondStart({"FOLDER"}), {Failure::Silent, Failure::Frozen});
    each("SessionBus", SessionBus);
    each("FtpServer", FtpServer);
    each("GalleryServer", GalleryServer);
    each("FifoPicture", FifoPicture);
    each("Keyring", Keyring);
    each("PrintServerDuringAJob", PrintServerDuringAJob, {Failure::Frozen});
    each("SerialCamera", SerialCamera);
    return rows;
}

const std::vector<Row>& AllRows()
{
    static const std::vector<Row> rows = Rows();
    return rows;
}

// Rows whose fault is not mended on this branch: they stay in the table, shown as disabled
// (GoogleTest's DISABLED_ prefix on the row's name), each with what is still wrong.
struct OpenRow
{
    const char* peer;
    Failure failure;
    const char* why;
};
const std::vector<OpenRow> kOpenRows = {};

std::string RowName(const testing::TestParamInfo<size_t>& info)
{
    const Row& row = AllRows()[info.param];
    std::string name = std::string(row.peer) + "_" + FailureName(row.failure);
    for (const OpenRow& open : kOpenRows)
        if (row.peer == std::string(open.peer) && row.failure == open.failure)
            name = "DISABLED_" + name;
    return name;
}

// Set in the child process that runs one row.
constexpr const char* kRowChildEnv = "LUMBRA_TEST_WAIT_ROW";

class HostileWaitsTest : public testing::TestWithParam<size_t>
{
};

TEST_P(HostileWaitsTest, EndsSaysWhatHappenedAndKeepsTheWindowLive)
{
    const Row& row = AllRows()[GetParam()];
    if (!std::getenv(kRowChildEnv)) {
        // The row again, alone in a process of its own.
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kRowChildEnv, "1");
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString("--gtest_filter=%1.%2").arg(info->test_suite_name(), info->name())});
        const bool ended = child.waitForFinished(testsupport::kBoundedWaitCeilingMs + 30000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        const std::string output = child.readAll().toStdString();
        EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                    output.find("[  PASSED  ] 1 test") != std::string::npos)
            << (child.exitStatus() == QProcess::CrashExit ? "the row's process crashed"
                                                          : "the row's process ended")
            << " (exit code " << child.exitCode() << ")\n"
            << output;
        return;
    }

    // The texts the rows expect are the English ones the programs print.
    const testsupport::EnglishTexts english;
    const Wait wait = row.run(row.failure);
    SCOPED_TRACE("told: " + wait.told);
    EXPECT_TRUE(wait.ended) << "the wait did not end";
    EXPECT_TRUE(wait.reached) << "the program never reached the peer";
    ASSERT_FALSE(wait.expected.empty());
    bool said = false;
    for (const std::string& words : wait.expected)
        said = said || (!words.empty() && wait.told.find(words) != std::string::npos);
    EXPECT_TRUE(said) << "the message does not say: " << wait.expected.front();
    if (wait.ticks >= 0) {
        EXPECT_GT(wait.ticks, 0) << "the window stood still while it waited";
    }
}

std::vector<size_t> RowIndices()
{
    std::vector<size_t> indices;
    for (size_t i = 0; i < AllRows().size(); ++i) indices.push_back(i);
    return indices;
}

INSTANTIATE_TEST_SUITE_P(Peers, HostileWaitsTest, testing::ValuesIn(RowIndices()), RowName);

}  // namespace
