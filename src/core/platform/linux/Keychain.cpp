#include "core/platform/Keychain.hpp"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace OBXKeychain {
namespace {

// The Secret Service calls are synchronous D-Bus round trips, and an unlock prompt waits for the
// user; past this limit the lookup is cancelled so packaging can never stall on the keyring.
constexpr auto lookupTimeLimit = std::chrono::seconds(60);

struct GObjectRelease {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
struct ErrorRelease {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct HashTableRelease {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
struct ItemListRelease {
    void operator()(GList* items) const noexcept { g_list_free_full(items, g_object_unref); }
};
struct SecretValueRelease {
    // libsecret keeps secret values in its own wiping memory and clears them on release.
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};

using Cancellable = std::unique_ptr<GCancellable, GObjectRelease>;
using Error = std::unique_ptr<GError, ErrorRelease>;
using Attributes = std::unique_ptr<GHashTable, HashTableRelease>;
using ItemList = std::unique_ptr<GList, ItemListRelease>;
using Value = std::unique_ptr<SecretValue, SecretValueRelease>;

// Cancels `cancellable` when the lookup outlives the time limit.
class Watchdog {
public:
    explicit Watchdog(GCancellable* cancellable)
        : thread_([this, cancellable] {
            std::unique_lock lock(mutex_);
            if (!finishedCondition_.wait_for(lock, lookupTimeLimit, [this] { return finished_; }))
                g_cancellable_cancel(cancellable);
        })
    { }

    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        finishedCondition_.notify_one();
        thread_.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable finishedCondition_;
    bool finished_ = false;
    std::thread thread_;
};

// Matches on the two attributes alone: the product stores the item under a schema of its own.
const SecretSchema* itemSchema()
{
    static const SecretSchema schema = [] {
        SecretSchema value {};
        value.name = "org.freedesktop.Secret.Generic";
        value.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        value.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
        value.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
        return value;
    }();
    return &schema;
}

std::int32_t statusFor(const GError* error) noexcept
{
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return interactionNotAllowed;
    if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
        return itemNotFound;
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)
        || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_AUTH_FAILED)
        || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED))
        return authFailed;
    // No bus, no Secret Service on it, a broken connection or a lookup that ran out of time.
    return notAvailable;
}

GenericPassword lookUp(const std::string& service, const std::string& account)
{
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));

    Cancellable cancellable(g_cancellable_new());
    GError* rawError = nullptr;
    ItemList items;
    {
        Watchdog watchdog(cancellable.get());
        // Unlocking may prompt, as the platform keychain may; the watchdog bounds the wait.
        const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        items.reset(
            secret_service_search_sync(nullptr, itemSchema(), attributes.get(), flags, cancellable.get(), &rawError));
    }
    const Error error(rawError);
    if (error)
        return { statusFor(error.get()), std::nullopt };
    if (!items)
        return { itemNotFound, std::nullopt };

    auto* item = static_cast<SecretItem*>(items->data);
    // An unlock prompt that was dismissed or failed leaves the item locked and its data unread.
    if (secret_item_get_locked(item))
        return { interactionNotAllowed, std::nullopt };
    const Value value(secret_item_get_secret(item));
    if (!value)
        return { success, std::nullopt };
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return { success, OBXSecureBytes(reinterpret_cast<const std::uint8_t*>(bytes), length) };
}

} // namespace

GenericPassword genericPassword(const std::string& service, const std::string& account) noexcept
{
    try {
        return lookUp(service, account);
    } catch (...) {
        // Only resource exhaustion (a thread or memory) can throw here.
        return { notAvailable, std::nullopt };
    }
}

} // namespace OBXKeychain
