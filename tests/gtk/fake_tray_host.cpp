/*
 * Stands in for a StatusNotifier watcher: BusService exports the introspection with a method
 * handler and a property handler, both reaching this object through user data. Registering an item
 * records its sender and object path in items_ under mutex_; the property handler reports a
 * registered host, protocol version 0, and the recorded items. items() copies the list under the
 * same lock, so bus callbacks and the test's thread can overlap.
 */
#include "fake_tray_host.hpp"

#include <gio/gio.h>

namespace velmaris::testing {

namespace {
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";
}  // namespace

struct FakeTrayHostCalls {
    static void method(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* name,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakeTrayHost*>(data);
        // RegisterStatusNotifierHost falls through unrecorded; both methods get the same empty
        // reply.
        if (g_strcmp0(name, "RegisterStatusNotifierItem") == 0) {
            const gchar* service = nullptr;
            g_variant_get(parameters, "(&s)", &service);
            std::lock_guard lock(self->mutex_);
            // Example: sender ":1.42" with service "/StatusNotifierItem" records
            // ":1.42/StatusNotifierItem"; a service that is a bus name, not starting with '/',
            // records the sender alone.
            self->items_.push_back(std::string(sender) + (service && service[0] == '/' ? service : ""));
        }
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static GVariant* property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                              gpointer data) {
        auto* self = static_cast<FakeTrayHost*>(data);
        if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
        if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
        // Only RegisteredStatusNotifierItems is left, so every other name builds the recorded list
        // as an "as" array.
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
        // Locked only around items_, after the fixed-value properties have returned.
        std::lock_guard lock(self->mutex_);
        for (const auto& item : self->items_) g_variant_builder_add(&builder, "s", item.c_str());
        return g_variant_builder_end(&builder);
    }
};

FakeTrayHost::FakeTrayHost() {
    // Unlike the notification server, a property getter is set, since this interface declares
    // three read-only properties.
    static const GDBusInterfaceVTable vtable = {FakeTrayHostCalls::method, FakeTrayHostCalls::property, nullptr, {}};
    service_ = std::make_unique<BusService>("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", kIntrospection,
                                            &vtable, this);
}

FakeTrayHost::~FakeTrayHost() = default;

std::vector<std::string> FakeTrayHost::items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

}  // namespace velmaris::testing
