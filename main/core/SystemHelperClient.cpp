/*
 * Gives the program operations that need administrator rights, through helper objects living in
 * this process or in a separate elevated one. SystemHelperClient::Connect gets the root object
 * from CreateElevatedObject, Get caches the sub-helpers made from it, and ElevatedRegistry wraps
 * the registry one with error output. In the separate case the CRemote classes turn a method call
 * into a line of text, which HelperProcess sends over a socket before blocking for the reply line.
 * Requests and replies are paired by order alone on that socket, so calls must not run at the same
 * time.
 */
#include "main/core/SystemHelperClient.h"

#include "main/core/CameraLaunch.h"
#include "platform/Paths.h"
#include "platform/SystemHelperLoader.h"
#include "platform/SystemHelperWire.h"
#include "resources/TextIds.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern char** environ;

using namespace sysapi;

namespace {

// Starts false, so no elevation program runs until AllowElevationPrompt(true) has been called.
std::atomic<bool> g_elevationAllowed{false};

// The helper library loaded into this process.
std::unique_ptr<ISystemHelper> LoadHelperInProcess()
{
    std::string error;
    void* library = platform::OpenSystemHelperLibrary(&error);
    auto helper = library ? platform::CreateSystemHelper(library, &error) : nullptr;
    if (!helper) std::fprintf(stderr, "lumbra: system helper: %s\n", error.c_str());
    return helper;
}

struct WireReply
{
    int32_t code = kNotConnected;
    std::string data;
    std::string error;
};

// The helper's process and the socket its standard input and output are joined to.
class HelperProcess
{
public:
    HelperProcess(int socket, pid_t pid) : m_socket(socket), m_pid(pid) {}
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    ~HelperProcess()
    {
        // Closing its input ends the helper.
        ::close(m_socket);
        // The socket must be closed before this wait, or both processes would wait for each other.
        // An interrupted wait is repeated so that the child doesn't remain as a zombie.
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }

    // Sends one request line and blocks until a full reply line is in. A failed transfer marks the
    // connection broken for good, since a line cut off halfway would put later replies out of
    // step; further calls then return kNotConnected without touching the socket.
    WireReply Call(const std::vector<std::string>& request)
    {
        WireReply reply;
        if (m_broken) {
            reply.error = "the helper's process has ended";
            return reply;
        }
        const std::string line = platform::EncodeHelperLine(request) + "\n";
        // send may take just part of the line, so the loop carries on from sent. Without
        // MSG_NOSIGNAL, writing to a closed peer would raise SIGPIPE, which by default ends the
        // program.
        for (size_t sent = 0; sent < line.size();) {
            const ssize_t n =
                ::send(m_socket, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Broken(reply);
            sent += static_cast<size_t>(n);
        }
        std::string answer;
        // A recv can end inside a line or run past it, so bytes collect in m_buffer across rounds
        // and calls. With "ab\ncd" in it, end is 2, answer becomes "ab", three characters are
        // erased and "cd" waits for the next call.
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                answer = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                break;
            }
            char chunk[4096];
            const ssize_t n = ::recv(m_socket, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return Broken(reply);
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
        const std::vector<std::string> fields = platform::DecodeHelperLine(answer);
        // A missing first field makes at() throw, a non-numeric one stol; both become kFailed, and
        // the connection stays usable because the whole line was consumed.
        try {
            reply.code = static_cast<int32_t>(std::stol(fields.at(0)));
        } catch (const std::exception&) {
            reply.code = kFailed;
        }
        reply.data = fields.size() > 1 ? fields[1] : std::string();
        reply.error = fields.size() > 2 ? fields[2] : std::string();
        return reply;
    }

private:
    WireReply& Broken(WireReply& reply)
    {
        m_broken = true;
        reply.code = kNotConnected;
        reply.error = "the helper's process has ended";
        return reply;
    }

    int m_socket;
    pid_t m_pid;
    bool m_broken = false;
    std::string m_buffer;
};

// One object of the helper's process, as the program's interfaces see it.
template <typename Interface>
class CRemote : public Interface
{
public:
    // Objects made for one helper share its process, which therefore ends when the last of them is
    // destroyed.
    CRemote(std::shared_ptr<HelperProcess> process, const char* object)
        : m_process(std::move(process)), m_object(object)
    {
    }
    std::string LastError() const override { return m_error; }

protected:
    int32_t Call(const char* method, std::vector<std::string> arguments,
                 std::string* data = nullptr)
    {
        // Example: Initialize("Software\X", 1) on the "reg" object is sent as the fields "reg",
        // "Initialize", "Software\X" and "1".
        arguments.insert(arguments.begin(), {m_object, method});
        const WireReply reply = m_process->Call(arguments);
        // Overwritten by successful calls too, so LastError must be read before the next call on
        // this object.
        m_error = reply.error;
        if (data) *data = reply.data;
        return reply.code;
    }
    std::shared_ptr<HelperProcess> m_process;

private:
    std::string m_object;
    std::string m_error;
};

class CRemoteRegistry final : public CRemote<IRegistryHelper>
{
public:
    using CRemote::CRemote;
    int32_t Initialize(const std::string& path, int mode) override
    {
        return Call("Initialize", {path, std::to_string(mode)});
    }
    int32_t GetStringValue(const std::string& name, std::string* data) override
    {
        return Call("GetStringValue", {name}, data);
    }
    int32_t SetStringValue(const std::string& name, const std::string& data) override
    {
        return Call("SetStringValue", {name, data});
    }
    int32_t DeleteValue(const std::string& name) override { return Call("DeleteValue", {name}); }
    int32_t DeleteKey(const std::string& path) override { return Call("DeleteKey", {path}); }
    int32_t SetPasswordValue(const std::string& name, const std::string& data) override
    {
        return Call("SetPasswordValue", {name, data});
    }
};

class CRemoteSti final : public CRemote<IStiHelper>
{
public:
    using CRemote::CRemote;
    int32_t Register(const std::string& commandLine, const std::string& application,
                     const std::string& description, const std::string& icon) override
    {
        return Call("Register", {commandLine, application, description, icon});
    }
    int32_t Unregister(const std::string& application) override
    {
        return Call("Unregister", {application});
    }
    int32_t KeepRegistryUpdated(const std::string& application, const std::string& description,
                                const std::string& icon) override
    {
        return Call("KeepRegistryUpdated", {application, description, icon});
    }
};

class CRemoteWia final : public CRemote<IWiaHelper>
{
public:
    using CRemote::CRemote;
    int32_t Register(const std::string& commandLine, const std::string& application,
                     const std::string& description, const std::string& icon) override
    {
        return Call("Register", {commandLine, application, description, icon});
    }
    int32_t Unregister(const std::string& commandLine, const std::string& application,
                       const std::string& description, const std::string& icon) override
    {
        return Call("Unregister", {commandLine, application, description, icon});
    }
};

class CRemoteSystem final : public CRemote<ISystemHelper>
{
public:
    using CRemote::CRemote;
    int32_t GetWiaHelper(std::unique_ptr<IWiaHelper>* helper) override
    {
        return Make<CRemoteWia>(helper, "GetWiaHelper", "wia");
    }
    int32_t GetStiHelper(std::unique_ptr<IStiHelper>* helper) override
    {
        return Make<CRemoteSti>(helper, "GetStiHelper", "sti");
    }
    int32_t GetRegistryHelper(std::unique_ptr<IRegistryHelper>* helper) override
    {
        return Make<CRemoteRegistry>(helper, "GetRegistryHelper", "reg");
    }
    // Whether the helper answers at all (pkexec refused, or found no one to ask).
    bool Answers() { return Call("Hello", {}) == kOk; }

private:
    // Asks the other side for the sub-helper and, once it agrees, builds the local proxy that
    // addresses it by object over the same process. A null target is refused before anything is
    // sent; on failure *helper is left as it was.
    template <typename Remote, typename Interface>
    int32_t Make(std::unique_ptr<Interface>* helper, const char* method, const char* object)
    {
        if (!helper) return kNullPointer;
        const int32_t result = Call(method, {});
        if (result == kOk) *helper = std::make_unique<Remote>(m_process, object);
        return result;
    }
};

// The helper program run through the elevation program, its standard input and output joined
// to a socket of ours.
std::unique_ptr<ISystemHelper> StartHelperProcess()
{
    const std::string program = platform::ProgramFolder() + "/" + kHelperProgram;
    const std::string elevator = ElevationProgram();
    int sockets[2];
    // SOCK_CLOEXEC matters for the shutdown: a copy of sockets[0] inherited by the helper would
    // keep its input open after ours is closed, and the wait in ~HelperProcess would not end.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so descriptors 0 and 1 survive into the started
    // program. Standard error is not redirected, so its messages appear on ours.
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sockets[1], STDOUT_FILENO);
    std::vector<char*> argv = {const_cast<char*>(elevator.c_str()),
                               const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned =
        ::posix_spawnp(&pid, elevator.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(sockets[1]);
    // Our copy of the helper's end is closed by now in either case; were it open, recv would not
    // report the end of the stream after the helper has died.
    if (spawned != 0) {
        ::close(sockets[0]);
        std::fprintf(stderr, "lumbra: system helper: %s cannot be started\n", elevator.c_str());
        return nullptr;
    }
    auto helper =
        std::make_unique<CRemoteSystem>(std::make_shared<HelperProcess>(sockets[0], pid), "system");
    // A successful spawn shows merely that the elevation program started. This call waits until
    // the helper replies or the socket's other end closes; on failure, destroying helper closes
    // our end and collects the child.
    if (!helper->Answers()) {
        std::fprintf(stderr, "lumbra: system helper: %s did not start %s with the rights\n",
                     elevator.c_str(), program.c_str());
        return nullptr;
    }
    return helper;
}

}  // namespace

std::string ElevationProgram()
{
    const char* standIn = std::getenv("LUMBRA_PKEXEC");
    return standIn && *standIn ? standIn : "pkexec";
}

void AllowElevationPrompt(bool allowed) { g_elevationAllowed = allowed; }

bool ElevationPromptAllowed() { return g_elevationAllowed; }

bool MachineRegistrationsWanted() { return MachineWideWritesAllowed() || ElevationPromptAllowed(); }

// Existing rights come first, which avoids a needless prompt. A failed in-process load returns
// null and does not fall back to the prompt.
std::unique_ptr<ISystemHelper> CreateElevatedObject()
{
    if (MachineWideWritesAllowed()) return LoadHelperInProcess();
    if (ElevationPromptAllowed()) return StartHelperProcess();
    return nullptr;
}

SystemHelperClient& SystemHelperClient::Instance()
{
    // Never released: the helper's process ends with ours.
    static SystemHelperClient* client = new SystemHelperClient;
    return *client;
}

bool SystemHelperClient::Connect()
{
    if (m_helper) return true;
    if (m_elevationFailed) return false;
    m_helper = CreateElevatedObject();
    if (m_helper) return true;
    // Remembers a failed elevated start, so that the user isn't asked again on every use: later
    // calls return false with no prompt or message until Disconnect. Other failures are tried
    // afresh, which lets a permission granted later take effect.
    m_elevationFailed = !MachineWideWritesAllowed() && ElevationPromptAllowed();
    ShowLaunchMessage(IDS_SYSTEM_HELPER_MISSING, LaunchMessageIcon::Error);
    return false;
}

// Connects on demand and fills cached on the first success. A failed request is logged and leaves
// it null, so the next call asks again. The cache owns the object; the caller borrows the pointer.
template <typename Interface>
Interface* SystemHelperClient::Get(std::unique_ptr<Interface>& cached,
                                   int32_t (ISystemHelper::*getter)(std::unique_ptr<Interface>*))
{
    if (!Connect()) return nullptr;
    if (!cached && ((*m_helper).*getter)(&cached) != kOk)
        std::fprintf(stderr, "lumbra: system helper: %s\n", m_helper->LastError().c_str());
    return cached.get();
}

IWiaHelper* SystemHelperClient::GetWiaHelper() { return Get(m_wia, &ISystemHelper::GetWiaHelper); }

IStiHelper* SystemHelperClient::GetStiHelper()
{
    return Get(m_stillImage, &ISystemHelper::GetStiHelper);
}

IRegistryHelper* SystemHelperClient::GetRegistryHelper()
{
    return Get(m_registry, &ISystemHelper::GetRegistryHelper);
}

void SystemHelperClient::Disconnect()
{
    // The sub-helpers go before the root object they came from. With a separate process, dropping
    // the last reference waits for it to end, so this can block. Pointers returned earlier, the
    // one inside an ElevatedRegistry included, are invalid afterwards.
    m_wia.reset();
    m_stillImage.reset();
    m_registry.reset();
    m_helper.reset();
    m_elevationFailed = false;
}

// Constructing one may load the helper or raise the prompt, through Connect. On failure m_helper
// is null, which the methods below test before they use it or call Check.
ElevatedRegistry::ElevatedRegistry() : m_helper(SystemHelperClient::Instance().GetRegistryHelper())
{
}

bool ElevatedRegistry::Check(int32_t result, const char* what)
{
    if (result == kOk) return true;
    std::fprintf(stderr, "lumbra: system helper: %s: %s\n", what, m_helper->LastError().c_str());
    return false;
}

bool ElevatedRegistry::Initialize(const std::string& path, int mode)
{
    return m_helper && Check(m_helper->Initialize(path, mode), "opening a key");
}

bool ElevatedRegistry::SetStringValue(const std::string& name, const std::string& text)
{
    return m_helper && Check(m_helper->SetStringValue(name, text), "writing a value");
}

std::string ElevatedRegistry::GetStringValue(const std::string& name)
{
    // Stays empty without a helper, so the result alone can't tell that case from an empty value.
    std::string text;
    if (m_helper) (void)Check(m_helper->GetStringValue(name, &text), "reading a value");
    return text;
}

bool ElevatedRegistry::DeleteValue(const std::string& name)
{
    return m_helper && Check(m_helper->DeleteValue(name), "deleting a value");
}

bool ElevatedRegistry::DeleteKey(const std::string& path)
{
    return m_helper && Check(m_helper->DeleteKey(path), "deleting a key");
}

bool ElevatedRegistry::SetIfDifferent(const std::string& name, const std::string& text,
                                      bool* changed)
{
    if (!m_helper) return false;
    std::string current;
    // Example: stored "a" and text "a" return true with no write and changed untouched; stored "b"
    // goes on to the write. A failed read does too, without a message.
    if (m_helper->GetStringValue(name, &current) == kOk && current == text) {
        // A missing value reads as empty: an empty text is written once all the same.
        if (!text.empty()) return true;
    }
    if (!SetStringValue(name, text)) return false;
    // Set to true but never reset, so one flag can gather the outcome of several calls; the caller
    // must initialise it.
    if (changed) *changed = true;
    return true;
}
