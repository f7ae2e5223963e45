#include "platform/Secrets.h"

// GLib's headers name struct members "signals", which Qt's keyword macro of an earlier file in
// the same object would rewrite.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "platform/ondemand/OnDemandLibrary.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

namespace platform {
namespace {

// The attributes every secret of the program is stored with; the keyring's tools find them by
// these names ("secret-tool lookup service ftp account ...").
const SecretSchema* PasswordSchema()
{
    static const SecretSchema schema = {"org.lumbra.Password",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// The keyring library, opened on the first question about a password; null when it cannot be
// loaded, which counts as having no Secret Service (passwords are then asked for when needed).
// GLib's functions come through it as well (it loads GLib and GIO): the code that links this
// file (the system helper, which runs as root) loads neither until a password is asked about.
struct SecretApi
{
    decltype(&secret_password_storev_sync) store = nullptr;
    decltype(&secret_password_lookupv_sync) lookup = nullptr;
    decltype(&secret_password_clearv_sync) clear = nullptr;
    decltype(&secret_password_free) free = nullptr;
    decltype(&secret_service_disconnect) disconnect = nullptr;
    decltype(&g_hash_table_new) newTable = nullptr;
    decltype(&g_hash_table_insert) insert = nullptr;
    decltype(&g_hash_table_unref) unrefTable = nullptr;
    decltype(&g_str_hash) strHash = nullptr;
    decltype(&g_str_equal) strEqual = nullptr;
    decltype(&g_error_free) freeError = nullptr;
    decltype(&g_dbus_error_quark) dbusErrors = nullptr;
    decltype(&g_io_error_quark) ioErrors = nullptr;
    decltype(&g_spawn_error_quark) spawnErrors = nullptr;
    decltype(&g_bus_get_sync) busGet = nullptr;
    decltype(&g_dbus_connection_set_exit_on_close) setExitOnClose = nullptr;
    decltype(&g_object_unref) unref = nullptr;
};

const SecretApi* Api()
{
    static const SecretApi api = [] {
        COnDemandLibrary& library = SecretLibrary();
        SecretApi found;
        found.store =
            reinterpret_cast<decltype(found.store)>(library.Find("secret_password_storev_sync"));
        found.lookup =
            reinterpret_cast<decltype(found.lookup)>(library.Find("secret_password_lookupv_sync"));
        found.clear =
            reinterpret_cast<decltype(found.clear)>(library.Find("secret_password_clearv_sync"));
        found.free = reinterpret_cast<decltype(found.free)>(library.Find("secret_password_free"));
        found.disconnect =
            reinterpret_cast<decltype(found.disconnect)>(library.Find("secret_service_disconnect"));
        const auto take = [&library](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(library.Find(name));
        };
        take(found.newTable, "g_hash_table_new");
        take(found.insert, "g_hash_table_insert");
        take(found.unrefTable, "g_hash_table_unref");
        take(found.strHash, "g_str_hash");
        take(found.strEqual, "g_str_equal");
        take(found.freeError, "g_error_free");
        take(found.dbusErrors, "g_dbus_error_quark");
        take(found.ioErrors, "g_io_error_quark");
        take(found.spawnErrors, "g_spawn_error_quark");
        take(found.busGet, "g_bus_get_sync");
        take(found.setExitOnClose, "g_dbus_connection_set_exit_on_close");
        take(found.unref, "g_object_unref");
        return found;
    }();
    const bool complete = api.store && api.lookup && api.clear && api.free && api.disconnect &&
                          api.newTable && api.insert && api.unrefTable && api.strHash &&
                          api.strEqual && api.freeError && api.dbusErrors && api.ioErrors &&
                          api.spawnErrors && api.busGet && api.setExitOnClose && api.unref;
    return complete ? &api : nullptr;
}

// The keyring library talks over GIO's shared session bus connection, which by default ends
// the whole process (SIGTERM) when the bus closes it: a session bus that goes away, or is
// restarted, would end the program with the user's unsaved work. The program goes on without
// the keyring instead (its next question finds no service). GIO shares the connection only
// while somebody holds it and makes a new one once the old one has closed, so the latest is
// held here, and each question (on its helper thread) makes sure of the one it will use.
void KeepProcessWhenTheBusCloses(const SecretApi& api)
{
    static std::mutex heldLock;
    static GDBusConnection* held = nullptr;
    GDBusConnection* bus = api.busGet(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return;
    api.setExitOnClose(bus, FALSE);
    std::lock_guard lock(heldLock);
    if (held) api.unref(held);
    held = bus;
}

// The attributes a secret is stored and found by.
class Attributes
{
public:
    Attributes(const SecretApi& api, const std::string& service, const std::string& account)
        : m_api(api), m_table(api.newTable(api.strHash, api.strEqual))
    {
        m_api.insert(m_table, const_cast<char*>("service"), const_cast<char*>(service.c_str()));
        m_api.insert(m_table, const_cast<char*>("account"), const_cast<char*>(account.c_str()));
    }
    ~Attributes() { m_api.unrefTable(m_table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    GHashTable* Table() const { return m_table; }

private:
    const SecretApi& m_api;
    GHashTable* m_table;
};

// No bus, nobody owning the service's name, or a connection that went away: there is no
// Secret Service. Anything else is a refusal of a service that is there.
SecretResult Classify(const SecretApi& api, GError* error)
{
    if (!error) return SecretResult::Done;
    const bool absent = error->domain == api.dbusErrors() || error->domain == api.ioErrors() ||
                        error->domain == api.spawnErrors();
    api.freeError(error);
    return absent ? SecretResult::NoService : SecretResult::Failed;
}

// One question to the keyring, asked on a helper thread of its own so that the asking thread
// waits only as long as it chooses. The helper keeps it alive when the asker gives up.
struct PendingCall
{
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    // The asker gave up for want of an answer (not for a cancel).
    bool unanswered = false;
    SecretResult result = SecretResult::NoAnswer;
    std::string secret;
};

// The questions given up for want of an answer whose helpers still wait for it: while there is
// one, the keyring has not answered yet, and a new question gets NoAnswer without another wait.
// Counted per connection (ForgetSecretService starts a new one).
std::mutex g_silenceLock;
std::condition_variable g_helperEnded;
unsigned g_connection = 0;
int g_unanswered = 0;
// Helpers still inside the keyring library, answered or not.
int g_helpers = 0;

using SecretWork = std::function<SecretResult(const SecretApi& api, std::string& secret)>;

SecretResult AskBounded(SecretWork work, const SecretCancel& cancelled, std::string* secret)
{
    const SecretApi* api = Api();
    if (!api) return SecretResult::NoService;
    unsigned connection = 0;
    {
        std::lock_guard lock(g_silenceLock);
        if (g_unanswered > 0) return SecretResult::NoAnswer;
        connection = g_connection;
        ++g_helpers;
    }
    auto call = std::make_shared<PendingCall>();
    try {
        std::thread([call, api, connection, work = std::move(work)] {
            std::string found;
            KeepProcessWhenTheBusCloses(*api);
            const SecretResult result = work(*api, found);
            bool wasUnanswered = false;
            {
                std::lock_guard lock(call->mutex);
                call->done = true;
                call->result = result;
                call->secret = std::move(found);
                wasUnanswered = call->unanswered;
            }
            call->answered.notify_all();
            {
                std::lock_guard lock(g_silenceLock);
                if (wasUnanswered && connection == g_connection && g_unanswered > 0) --g_unanswered;
                --g_helpers;
            }
            g_helperEnded.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(g_silenceLock);
        --g_helpers;
        return SecretResult::NoAnswer;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kSecretAnswerLimitMs);
    std::unique_lock lock(call->mutex);
    while (!call->done) {
        if (cancelled) {
            lock.unlock();
            const bool stop = cancelled();
            lock.lock();
            if (stop && !call->done) return SecretResult::Cancelled;
            if (call->done) break;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            call->unanswered = true;
            std::lock_guard silence(g_silenceLock);
            if (connection == g_connection) ++g_unanswered;
            return SecretResult::NoAnswer;
        }
        call->answered.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
    if (secret) *secret = call->secret;
    return call->result;
}

}  // namespace

bool SecretServiceAvailable()
{
    // A lookup that finds nothing still needs the service to answer.
    std::string unused;
    return LookupSecret("lumbra", "availability probe", unused) != SecretResult::NoService;
}

SecretResult StoreSecret(const std::string& service, const std::string& account,
                         const std::string& label, const std::string& secret,
                         const SecretCancel& cancelled)
{
    return AskBounded(
        [service, account, label, secret](const SecretApi& api, std::string&) {
            GError* error = nullptr;
            const Attributes attributes(api, service, account);
            api.store(PasswordSchema(), attributes.Table(), SECRET_COLLECTION_DEFAULT,
                      label.c_str(), secret.c_str(), nullptr, &error);
            return Classify(api, error);
        },
        cancelled, nullptr);
}

SecretResult LookupSecret(const std::string& service, const std::string& account,
                          std::string& secret, const SecretCancel& cancelled)
{
    std::string answer;
    const SecretResult result = AskBounded(
        [service, account](const SecretApi& api, std::string& found) {
            GError* error = nullptr;
            const Attributes attributes(api, service, account);
            gchar* value = api.lookup(PasswordSchema(), attributes.Table(), nullptr, &error);
            if (error) return Classify(api, error);
            if (!value) return SecretResult::Missing;
            found = value;
            api.free(value);
            return SecretResult::Done;
        },
        cancelled, &answer);
    if (result == SecretResult::Done) secret = answer;
    return result;
}

SecretResult RemoveSecret(const std::string& service, const std::string& account,
                          const SecretCancel& cancelled)
{
    return AskBounded(
        [service, account](const SecretApi& api, std::string&) {
            GError* error = nullptr;
            const Attributes attributes(api, service, account);
            api.clear(PasswordSchema(), attributes.Table(), nullptr, &error);
            return Classify(api, error);
        },
        cancelled, nullptr);
}

bool WaitForSecretCalls(int timeoutMs)
{
    std::unique_lock lock(g_silenceLock);
    return g_helperEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [] { return g_helpers == 0; });
}

void ForgetSecretService()
{
    // The connection is dropped only once no helper uses it any more (its questions answered or
    // failed); one still waiting keeps it, and the next call uses it as well.
    const bool idle = WaitForSecretCalls(kSecretAnswerLimitMs);
    {
        std::lock_guard lock(g_silenceLock);
        ++g_connection;
        g_unanswered = 0;
    }
    // A keyring never asked has no connection to drop.
    if (idle && SecretLibrary().IsLoaded())
        if (const SecretApi* api = Api()) api->disconnect();
}

}  // namespace platform
