/*
 * Serves one D-Bus object from a private GLib main context on its own thread. run() makes a
 * separate session-bus connection, registers the object for the first interface in the
 * introspection XML, requests the bus name, sets ready_, and then dispatches calls until the
 * destructor asks the loop to quit. The constructor starts that thread and polls ready_, and the
 * destructor joins it after the loop ends.
 */
#include "bus_service.hpp"

#include <gio/gio.h>

#include <chrono>

#include "harness.hpp"

namespace velmaris::testing {

BusService::BusService(std::string bus_name, std::string object_path, std::string introspection,
                       const GDBusInterfaceVTable* vtable, void* user_data)
    : bus_name_(std::move(bus_name)),
      object_path_(std::move(object_path)),
      introspection_(std::move(introspection)),
      vtable_(vtable),
      user_data_(user_data) {
    prepare_gtk_environment();  // the service lives on this process's own bus
    // The thread starts only after the initializer list has set every member that run reads.
    thread_ = std::thread([this] { run(); });
    // Polls every 5 ms for up to 5 seconds; after the deadline the constructor returns anyway.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ready_ && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

BusService::~BusService() {
    // Quit from inside the service's own loop, so the request cannot come too early.
    if (context_)
        g_main_context_invoke(
            context_,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            loop_);
    // The join waits until run has released the connection, node info, loop and context.
    thread_.join();
}

void BusService::run() {
    context_ = g_main_context_new();
    // The context becomes the thread default before the connection is made, so the object's method
    // calls are dispatched by this thread's loop.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    g_free(address);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection_.c_str(), nullptr);
    // Only interfaces[0] of the XML is registered, and the owner's vtable and user_data are passed
    // through unchanged.
    g_dbus_connection_register_object(connection, object_path_.c_str(), node->interfaces[0], vtable_, user_data_,
                                      nullptr, nullptr);
    // The name request blocks for up to 2000 ms; its reply is only released, so ready_ is set
    // whether or not the name was granted.
    GVariant* owned = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", bus_name_.c_str(), 4u /* DO_NOT_QUEUE */), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
        nullptr, nullptr);
    if (owned) g_variant_unref(owned);
    ready_ = true;
    g_main_loop_run(loop_);
    // Cleanup runs only after the loop has quit, in reverse order of creation.
    g_object_unref(connection);
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
}

}  // namespace velmaris::testing
