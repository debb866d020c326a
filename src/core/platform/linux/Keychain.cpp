// The keychain lookup on Linux through the Secret Service, with libsecret loaded on first use.
#include "core/platform/Keychain.hpp"

#include <dlfcn.h>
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

// libsecret and the GObject and GIO libraries under it are loaded on the first lookup, when saved
// prompts are collected: linked, they would stay mapped in every collector for nothing. GLib
// itself is linked, as the toolkit already maps it.
class SecretLibrary {
public:
    // The library, loaded once; absent when it cannot be loaded.
    static const SecretLibrary* load()
    {
        static const std::optional<SecretLibrary> library = []() -> std::optional<SecretLibrary> {
            // Never unloaded: GObject types cannot be unregistered.
            void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return std::nullopt;
            SecretLibrary functions;
            if (!functions.bind(handle))
                return std::nullopt;
            return functions;
        }();
        return library ? &*library : nullptr;
    }

    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_cancellable_new) cancellableNew = nullptr;
    decltype(&g_cancellable_cancel) cancellableCancel = nullptr;
    decltype(&g_dbus_error_quark) dbusErrorQuark = nullptr;
    decltype(&g_io_error_quark) ioErrorQuark = nullptr;
    decltype(&secret_error_get_quark) secretErrorQuark = nullptr;
    decltype(&secret_service_search_sync) serviceSearchSync = nullptr;
    decltype(&secret_item_get_locked) itemGetLocked = nullptr;
    decltype(&secret_item_get_secret) itemGetSecret = nullptr;
    decltype(&secret_value_get) valueGet = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;

private:
    bool bind(void* handle)
    {
        bool complete = true;
        const auto symbol = [&]<typename Function>(Function& function, const char* name) {
            function = reinterpret_cast<Function>(dlsym(handle, name));
            complete = complete && function != nullptr;
        };
        symbol(objectUnref, "g_object_unref");
        symbol(cancellableNew, "g_cancellable_new");
        symbol(cancellableCancel, "g_cancellable_cancel");
        symbol(dbusErrorQuark, "g_dbus_error_quark");
        symbol(ioErrorQuark, "g_io_error_quark");
        symbol(secretErrorQuark, "secret_error_get_quark");
        symbol(serviceSearchSync, "secret_service_search_sync");
        symbol(itemGetLocked, "secret_item_get_locked");
        symbol(itemGetSecret, "secret_item_get_secret");
        symbol(valueGet, "secret_value_get");
        symbol(valueUnref, "secret_value_unref");
        return complete;
    }
};

struct GObjectRelease {
    const SecretLibrary* library = nullptr;
    void operator()(gpointer object) const noexcept { library->objectUnref(object); }
};
struct ErrorRelease {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
struct HashTableRelease {
    void operator()(GHashTable* table) const noexcept { g_hash_table_unref(table); }
};
struct ItemListRelease {
    const SecretLibrary* library = nullptr;
    void operator()(GList* items) const noexcept { g_list_free_full(items, library->objectUnref); }
};
struct SecretValueRelease {
    const SecretLibrary* library = nullptr;
    // libsecret keeps secret values in its own wiping memory and clears them on release.
    void operator()(SecretValue* value) const noexcept { library->valueUnref(value); }
};

using Cancellable = std::unique_ptr<GCancellable, GObjectRelease>;
using Error = std::unique_ptr<GError, ErrorRelease>;
using Attributes = std::unique_ptr<GHashTable, HashTableRelease>;
using ItemList = std::unique_ptr<GList, ItemListRelease>;
using Value = std::unique_ptr<SecretValue, SecretValueRelease>;

// Cancels `cancellable` when the lookup outlives the time limit.
class Watchdog {
public:
    Watchdog(const SecretLibrary& library, GCancellable* cancellable)
        : thread_([this, &library, cancellable] {
            std::unique_lock lock(mutex_);
            if (!finishedCondition_.wait_for(lock, lookupTimeLimit, [this] { return finished_; }))
                library.cancellableCancel(cancellable);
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

std::int32_t statusFor(const SecretLibrary& library, const GError* error) noexcept
{
    if (g_error_matches(error, library.secretErrorQuark(), SECRET_ERROR_IS_LOCKED))
        return interactionNotAllowed;
    if (g_error_matches(error, library.secretErrorQuark(), SECRET_ERROR_NO_SUCH_OBJECT))
        return itemNotFound;
    if (g_error_matches(error, library.dbusErrorQuark(), G_DBUS_ERROR_ACCESS_DENIED)
        || g_error_matches(error, library.dbusErrorQuark(), G_DBUS_ERROR_AUTH_FAILED)
        || g_error_matches(error, library.ioErrorQuark(), G_IO_ERROR_PERMISSION_DENIED))
        return authFailed;
    // No bus, no Secret Service on it, a broken connection or a lookup that ran out of time.
    return notAvailable;
}

GenericPassword lookUp(const SecretLibrary& library, const std::string& service, const std::string& account)
{
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), const_cast<char*>(service.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), const_cast<char*>(account.c_str()));

    Cancellable cancellable(library.cancellableNew(), GObjectRelease { &library });
    GError* rawError = nullptr;
    ItemList items(nullptr, ItemListRelease { &library });
    {
        Watchdog watchdog(library, cancellable.get());
        // Unlocking may prompt, as the platform keychain may; the watchdog bounds the wait.
        const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        items.reset(
            library.serviceSearchSync(nullptr, itemSchema(), attributes.get(), flags, cancellable.get(), &rawError));
    }
    const Error error(rawError);
    if (error)
        return { statusFor(library, error.get()), std::nullopt };
    if (!items)
        return { itemNotFound, std::nullopt };

    auto* item = static_cast<SecretItem*>(items->data);
    // An unlock prompt that was dismissed or failed leaves the item locked and its data unread.
    if (library.itemGetLocked(item))
        return { interactionNotAllowed, std::nullopt };
    const Value value(library.itemGetSecret(item), SecretValueRelease { &library });
    if (!value)
        return { success, std::nullopt };
    gsize length = 0;
    const gchar* bytes = library.valueGet(value.get(), &length);
    return { success, OBXSecureBytes(reinterpret_cast<const std::uint8_t*>(bytes), length) };
}

} // namespace

GenericPassword genericPassword(const std::string& service, const std::string& account) noexcept
{
    try {
        // Without libsecret there is no Secret Service client, as without a service on the bus.
        const SecretLibrary* library = SecretLibrary::load();
        if (!library)
            return { notAvailable, std::nullopt };
        return lookUp(*library, service, account);
    } catch (...) {
        // Only resource exhaustion (a thread or memory) can throw here.
        return { notAvailable, std::nullopt };
    }
}

} // namespace OBXKeychain
