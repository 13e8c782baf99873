// libsecret with GIO and GObject, loaded by the first call into the secret store rather than at
// the program's start (GLib itself is loaded with Qt, and stays linked). Every function of theirs
// the program calls, the type and error macros' own included, is forwarded here; a new one needs
// its line, or the link fails.
#include "base/LibraryOnDemand.h"

#include <libsecret/secret.h>

namespace {

// libsecret needs both of the others, so the first of its functions loads all three.
kursofon::LibraryOnDemand libsecret("libsecret-1.so.0");
// SecretStore.cpp reaches this library first: StoreCall's constructor makes a GCancellable before
// any step starts, and OpenService gets the bus before it calls secret_service_open. Without a
// session bus OpenService throws ahead of that call, so no libsecret function is called at all.
// The name ends in .so.0 because that is the runtime name: the plain .so link normally comes only
// with the development package, and the number stands for the binary interface that the forwarded
// declarations must match.
kursofon::LibraryOnDemand libgio("libgio-2.0.so.0");
// g_object_ref keeps a step's result alive after OnReady returns, and g_object_unref releases what
// the Owned handles and FreeItemList hold. g_type_check_instance_cast is not named in
// SecretStore.cpp: G_ASYNC_RESULT and SECRET_ITEM expand to it unless cast checks are disabled,
// and they take the wanted type from g_async_result_get_type and secret_item_get_type. In the same
// way G_IO_ERROR, G_DBUS_ERROR and SECRET_ERROR expand to the three quark functions, so removing a
// line whose function seems unused can still break the link.
kursofon::LibraryOnDemand libgobject("libgobject-2.0.so.0");

} // namespace

// GObject's header makes g_object_ref a macro keeping its argument's type; the function itself is
// what is forwarded.
#undef g_object_ref
// Each entry gives the library, the return type, the name, the parameters and then the arguments
// to pass on. The last two stand in parentheses so that their commas do not split them into
// further macro arguments. Types must agree with the library's header, which declares the same
// functions. The order of the arguments needs care, as the compiler cannot catch a swap between
// equal types: in secret_service_store, collection and label are both const gchar*, so exchanging
// them would compile and pass the label as the collection. An asynchronous call needs two entries,
// the start and its _finish.
KURSOFON_FORWARD_ON_DEMAND(libgobject, gpointer, g_object_ref, (gpointer object), (object))
KURSOFON_FORWARD_ON_DEMAND(libgobject, void, g_object_unref, (gpointer object), (object))
KURSOFON_FORWARD_ON_DEMAND(libgobject, GTypeInstance*, g_type_check_instance_cast,
                           (GTypeInstance * instance, GType type), (instance, type))

KURSOFON_FORWARD_ON_DEMAND(libgio, GType, g_async_result_get_type, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libgio, GQuark, g_io_error_quark, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libgio, GQuark, g_dbus_error_quark, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libgio, GCancellable*, g_cancellable_new, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libgio, void, g_cancellable_cancel, (GCancellable * cancellable),
                           (cancellable))
KURSOFON_FORWARD_ON_DEMAND(libgio, gboolean, g_cancellable_is_cancelled,
                           (GCancellable * cancellable), (cancellable))
KURSOFON_FORWARD_ON_DEMAND(libgio, void, g_bus_get,
                           (GBusType type, GCancellable* cancellable, GAsyncReadyCallback callback,
                            gpointer data),
                           (type, cancellable, callback, data))
KURSOFON_FORWARD_ON_DEMAND(libgio, GDBusConnection*, g_bus_get_finish,
                           (GAsyncResult * result, GError** error), (result, error))
KURSOFON_FORWARD_ON_DEMAND(libgio, void, g_dbus_connection_set_exit_on_close,
                           (GDBusConnection * connection, gboolean exit), (connection, exit))

KURSOFON_FORWARD_ON_DEMAND(libsecret, GQuark, secret_error_get_quark, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libsecret, GType, secret_service_get_type, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libsecret, GType, secret_item_get_type, (void), ())
KURSOFON_FORWARD_ON_DEMAND(libsecret, void, secret_service_open,
                           (GType type, const gchar* path, SecretServiceFlags flags,
                            GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data),
                           (type, path, flags, cancellable, callback, data))
KURSOFON_FORWARD_ON_DEMAND(libsecret, SecretService*, secret_service_open_finish,
                           (GAsyncResult * result, GError** error), (result, error))
KURSOFON_FORWARD_ON_DEMAND(libsecret, void, secret_service_search,
                           (SecretService * service, const SecretSchema* schema,
                            GHashTable* attributes, SecretSearchFlags flags,
                            GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data),
                           (service, schema, attributes, flags, cancellable, callback, data))
KURSOFON_FORWARD_ON_DEMAND(libsecret, GList*, secret_service_search_finish,
                           (SecretService * service, GAsyncResult* result, GError** error),
                           (service, result, error))
KURSOFON_FORWARD_ON_DEMAND(libsecret, void, secret_service_store,
                           (SecretService * service, const SecretSchema* schema,
                            GHashTable* attributes, const gchar* collection, const gchar* label,
                            SecretValue* value, GCancellable* cancellable,
                            GAsyncReadyCallback callback, gpointer data),
                           (service, schema, attributes, collection, label, value, cancellable,
                            callback, data))
KURSOFON_FORWARD_ON_DEMAND(libsecret, gboolean, secret_service_store_finish,
                           (SecretService * service, GAsyncResult* result, GError** error),
                           (service, result, error))
KURSOFON_FORWARD_ON_DEMAND(libsecret, gboolean, secret_item_get_locked, (SecretItem * item), (item))
KURSOFON_FORWARD_ON_DEMAND(libsecret, SecretValue*, secret_item_get_secret, (SecretItem * item),
                           (item))
KURSOFON_FORWARD_ON_DEMAND(libsecret, void, secret_item_delete,
                           (SecretItem * item, GCancellable* cancellable,
                            GAsyncReadyCallback callback, gpointer data),
                           (item, cancellable, callback, data))
KURSOFON_FORWARD_ON_DEMAND(libsecret, gboolean, secret_item_delete_finish,
                           (SecretItem * item, GAsyncResult* result, GError** error),
                           (item, result, error))
KURSOFON_FORWARD_ON_DEMAND(libsecret, SecretValue*, secret_value_new,
                           (const gchar* secret, gssize length, const gchar* content_type),
                           (secret, length, content_type))
KURSOFON_FORWARD_ON_DEMAND(libsecret, const gchar*, secret_value_get,
                           (SecretValue * value, gsize* length), (value, length))
KURSOFON_FORWARD_ON_DEMAND(libsecret, void, secret_value_unref, (gpointer value), (value))
