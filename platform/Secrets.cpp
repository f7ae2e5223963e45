#include "platform/Secrets.h"

// GLib's headers name struct members "signals", which Qt's keyword macro of an earlier file in
// the same object would rewrite.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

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

// No bus, nobody owning the service's name, or a connection that went away: there is no
// Secret Service. Anything else is a refusal of a service that is there.
SecretResult Classify(GError* error)
{
    if (!error) return SecretResult::Done;
    const bool absent = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR ||
                        error->domain == G_SPAWN_ERROR;
    g_error_free(error);
    return absent ? SecretResult::NoService : SecretResult::Failed;
}

}  // namespace

bool SecretServiceAvailable()
{
    // A lookup that finds nothing still needs the service to answer.
    std::string unused;
    return LookupSecret("lumbra", "availability probe", unused) != SecretResult::NoService;
}

SecretResult StoreSecret(const std::string& service, const std::string& account,
                         const std::string& label, const std::string& secret)
{
    GError* error = nullptr;
    secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                               secret.c_str(), nullptr, &error, "service", service.c_str(),
                               "account", account.c_str(), nullptr);
    return Classify(error);
}

SecretResult LookupSecret(const std::string& service, const std::string& account,
                          std::string& secret)
{
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(PasswordSchema(), nullptr, &error, "service", service.c_str(),
                                    "account", account.c_str(), nullptr);
    if (error) return Classify(error);
    if (!found) return SecretResult::Missing;
    secret = found;
    secret_password_free(found);
    return SecretResult::Done;
}

SecretResult RemoveSecret(const std::string& service, const std::string& account)
{
    GError* error = nullptr;
    secret_password_clear_sync(PasswordSchema(), nullptr, &error, "service", service.c_str(),
                               "account", account.c_str(), nullptr);
    return Classify(error);
}

void ForgetSecretService() { secret_service_disconnect(); }

}  // namespace platform
