#include "secret/SecretStore.h"

#include "base/Errors.h"
#include "base/EscapedText.h"
#include "base/LibraryHandle.h"
#include "base/StopRequest.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

namespace kursofon {
namespace {

using std::chrono::milliseconds;

// How long a step cancelled at the deadline gets to say so before it is left to itself.
constexpr milliseconds CancelGrace{1000};

template <typename T> using Owned = LibraryHandle<T, g_object_unref>;
using OwnedError = LibraryHandle<GError, g_error_free>;
using OwnedAttributes = LibraryHandle<GHashTable, g_hash_table_unref>;
void FreeItemList(GList* items) {
    g_list_free_full(items, g_object_unref);
}
using OwnedItems = LibraryHandle<GList, FreeItemList>;
using OwnedValue = LibraryHandle<SecretValue, secret_value_unref>;

const SecretSchema& Schema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = SecretStoreSchemaName;
        made.flags = SECRET_SCHEMA_NONE; // match the schema's name too, not only the attributes
        made.attributes[0] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return schema;
}

// D-Bus carries only UTF-8 text. A value that is not (a settings file written in an 8-bit code
// page) is read as Latin-1, so that each such value still names one entry, always the same.
std::string Utf8(const std::string& value) {
    if (g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr))
        return value;
    std::string text;
    for (const unsigned char byte : value) {
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            text += static_cast<char>(0xC0 | (byte >> 6));
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

// The key as the schema's attributes, built as secret_attributes_build would: that one takes a
// variable argument list, which cannot be forwarded to libsecret loaded on demand.
OwnedAttributes Attributes(const SecretStoreKey& key) {
    OwnedAttributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("server"), g_strdup(Utf8(key.server).c_str()));
    g_hash_table_insert(attributes.get(), g_strdup("user"), g_strdup(Utf8(key.user).c_str()));
    return attributes;
}

// What the store or the bus said, escaped on one line.
std::string OneLine(const char* text) {
    std::string line = EscapeControls(text != nullptr ? text : "", LineBreaks::Escaped);
    while (line.ends_with(' ') || line.ends_with('.'))
        line.pop_back();
    return line;
}

std::string TimeoutReason(milliseconds timeout) {
    return "The secret store did not answer within " + std::to_string(timeout.count() / 1000) +
           " seconds.";
}

// A step's result, until the step ends; left to the callback to free when the wait gave up.
struct Pending {
    GAsyncResult* result = nullptr;
    bool abandoned = false;
};

void OnReady(GObject*, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<Pending*>(data);
    if (pending->abandoned) {
        delete pending;
        return;
    }
    pending->result = G_ASYNC_RESULT(g_object_ref(result));
}

gboolean OnTimer(gpointer expired) {
    *static_cast<bool*>(expired) = true;
    return G_SOURCE_REMOVE;
}

gboolean KeepWaking(gpointer) {
    return G_SOURCE_CONTINUE; // only wakes the wait, which then looks at the stop request
}

// A source attached to a context for as long as this lives.
class Source {
public:
    Source(GSource* source, GMainContext* context, GSourceFunc callback, gpointer data)
        : source_(source) {
        g_source_set_callback(source_, callback, data, nullptr);
        g_source_attach(source_, context);
    }
    ~Source() {
        g_source_destroy(source_);
        g_source_unref(source_);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

private:
    GSource* source_;
};

// One call into the store: its steps run on a main context of their own, which this thread
// iterates while it waits, so the program's event loop never runs inside a call and nothing of
// it can run twice. The context lives as long as the process, so that the proxies made on it
// stay served from one call to the next; calls take turns on it.
class StoreCall {
public:
    explicit StoreCall(milliseconds timeout)
        : lock_(Mutex()), context_(Context()), cancellable_(g_cancellable_new()), timeout_(timeout),
          deadline_(std::chrono::steady_clock::now() + timeout) {
        g_main_context_push_thread_default(context_);
    }
    ~StoreCall() { g_main_context_pop_thread_default(context_); }
    StoreCall(const StoreCall&) = delete;
    StoreCall& operator=(const StoreCall&) = delete;

    GCancellable* Cancellable() const { return cancellable_.get(); }

    // Starts one asynchronous step with OnReady as its callback and waits for its result until
    // the call's deadline; then cancels it and throws the time-out.
    Owned<GAsyncResult> Await(const std::function<void(GAsyncReadyCallback, gpointer)>& start) {
        auto* pending = new Pending;
        start(OnReady, pending);
        const auto left =
            std::chrono::duration_cast<milliseconds>(deadline_ - std::chrono::steady_clock::now());
        const Outcome outcome = IterateUntil(*pending, std::max(left, milliseconds(0)));
        if (outcome != Outcome::Answered) {
            g_cancellable_cancel(cancellable_.get());
            // A stop does not wait for the store to take the cancel in: the program is ending.
            const bool ended = outcome == Outcome::Expired &&
                               IterateUntil(*pending, CancelGrace) == Outcome::Answered;
            if (!ended) {
                pending->abandoned = true; // OnReady frees it, if ever the step ends
            } else {
                Owned<GAsyncResult> ignored(pending->result);
                delete pending;
            }
            if (outcome == Outcome::Stopped)
                throw ECutShort();
            throw Exception(TimeoutReason(timeout_));
        }
        Owned<GAsyncResult> result(pending->result);
        delete pending;
        return result;
    }

    // The reason to give for a step that failed with error.
    std::string Reason(const GError* error) const {
        if (g_cancellable_is_cancelled(cancellable_.get()))
            return TimeoutReason(timeout_);
        if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
            g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
            (error->domain == G_DBUS_ERROR && error->code >= G_DBUS_ERROR_SPAWN_EXEC_FAILED &&
             error->code <= G_DBUS_ERROR_SPAWN_FAILED))
            return NoSecretServiceReason;
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) // D-Bus's own limit
            return "The secret store did not answer in time.";
        if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
            return StoreLockedReason;
        return "The secret store failed: " + OneLine(error->message) + ".";
    }

private:
    static std::mutex& Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static GMainContext* Context() {
        static GMainContext* const context = g_main_context_new();
        return context;
    }

    enum class Outcome { Answered, Expired, Stopped };

    // Turns the call's context until the step has answered, wait has passed or a stop is asked
    // for; it wakes at least once per StopCheckInterval to look at the stop.
    Outcome IterateUntil(const Pending& pending, milliseconds wait) {
        bool expired = false;
        const Source timer(g_timeout_source_new(static_cast<guint>(wait.count())), context_,
                           OnTimer, &expired);
        const Source waker(g_timeout_source_new(static_cast<guint>(StopCheckInterval.count())),
                           context_, KeepWaking, nullptr);
        while (pending.result == nullptr && !expired && !StopRequested())
            g_main_context_iteration(context_, TRUE);
        if (pending.result != nullptr)
            return Outcome::Answered;
        return StopRequested() ? Outcome::Stopped : Outcome::Expired;
    }

    std::unique_lock<std::mutex> lock_;
    GMainContext* context_;
    Owned<GCancellable> cancellable_;
    milliseconds timeout_;
    std::chrono::steady_clock::time_point deadline_;
};

// The session bus, and on it the secret service with a session open for passing secrets
// (encrypted where both sides can).
Owned<SecretService> OpenService(StoreCall& call) {
    GError* failure = nullptr;
    {
        const Owned<GAsyncResult> ready = call.Await([&](GAsyncReadyCallback done, gpointer data) {
            g_bus_get(G_BUS_TYPE_SESSION, call.Cancellable(), done, data);
        });
        const Owned<GDBusConnection> bus(g_bus_get_finish(ready.get(), &failure));
        if (!bus) {
            const OwnedError error(failure);
            throw Exception(g_cancellable_is_cancelled(call.Cancellable()) ? call.Reason(failure)
                                                                           : NoSessionBusReason);
        }
        // A session bus that goes away must not end the program (GLib's default for the
        // shared connection); the next call looks for one again.
        g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
    }
    const Owned<GAsyncResult> ready = call.Await([&](GAsyncReadyCallback done, gpointer data) {
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                            call.Cancellable(), done, data);
    });
    Owned<SecretService> service(secret_service_open_finish(ready.get(), &failure));
    if (!service) {
        const OwnedError error(failure);
        throw Exception(call.Reason(failure));
    }
    return service;
}

// Every entry for key, the store asked to unlock those that are locked; with their secrets
// loaded when asked for.
OwnedItems FindItems(StoreCall& call, SecretService* service, const SecretStoreKey& key,
                     bool loadSecrets) {
    const auto attributes = Attributes(key);
    const int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                      (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : SECRET_SEARCH_NONE);
    const Owned<GAsyncResult> ready = call.Await([&](GAsyncReadyCallback done, gpointer data) {
        secret_service_search(service, &Schema(), attributes.get(),
                              static_cast<SecretSearchFlags>(flags), call.Cancellable(), done,
                              data);
    });
    GError* failure = nullptr;
    OwnedItems items(secret_service_search_finish(service, ready.get(), &failure));
    if (failure != nullptr) {
        const OwnedError error(failure);
        throw Exception(call.Reason(failure));
    }
    for (GList* item = items.get(); item != nullptr; item = item->next)
        if (secret_item_get_locked(SECRET_ITEM(item->data)))
            throw Exception(StoreLockedReason);
    return items;
}

} // namespace

void StoreInSecretStore(const SecretStoreKey& key, std::string_view password,
                        milliseconds timeout) {
    StoreCall call(timeout);
    const Owned<SecretService> service = OpenService(call);
    const auto attributes = Attributes(key);
    const std::string label =
        "Kursofon: SMTP password of " + Utf8(key.user) + " on " + Utf8(key.server);
    // The value copies the password into memory that is never swapped out and is zeroed when
    // it is freed.
    const OwnedValue value(
        secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain"));
    const Owned<GAsyncResult> ready = call.Await([&](GAsyncReadyCallback done, gpointer data) {
        secret_service_store(service.get(), &Schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                             label.c_str(), value.get(), call.Cancellable(), done, data);
    });
    GError* failure = nullptr;
    if (!secret_service_store_finish(service.get(), ready.get(), &failure)) {
        const OwnedError error(failure);
        throw Exception(failure != nullptr ? call.Reason(failure) : StoreLockedReason);
    }
}

std::optional<SecretText> LookUpInSecretStore(const SecretStoreKey& key, milliseconds timeout) {
    StoreCall call(timeout);
    const Owned<SecretService> service = OpenService(call);
    const auto items = FindItems(call, service.get(), key, true);
    for (GList* item = items.get(); item != nullptr; item = item->next) {
        const OwnedValue value(secret_item_get_secret(SECRET_ITEM(item->data)));
        if (!value)
            continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        return std::optional<SecretText>(std::in_place, std::string_view(bytes, length));
    }
    return std::nullopt;
}

bool RemoveFromSecretStore(const SecretStoreKey& key, milliseconds timeout) {
    StoreCall call(timeout);
    const Owned<SecretService> service = OpenService(call);
    const auto items = FindItems(call, service.get(), key, false);
    for (GList* item = items.get(); item != nullptr; item = item->next) {
        SecretItem* const entry = SECRET_ITEM(item->data);
        const Owned<GAsyncResult> ready = call.Await([&](GAsyncReadyCallback done, gpointer data) {
            secret_item_delete(entry, call.Cancellable(), done, data);
        });
        GError* failure = nullptr;
        if (!secret_item_delete_finish(entry, ready.get(), &failure)) {
            const OwnedError error(failure);
            throw Exception(failure != nullptr ? call.Reason(failure) : StoreLockedReason);
        }
    }
    return items != nullptr;
}

} // namespace kursofon
