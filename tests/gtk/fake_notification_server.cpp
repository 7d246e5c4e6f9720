/*
 * Provides the fake notification server by handing BusService the introspection XML, a vtable
 * whose method handler is FakeNotificationServerCalls::method, and this as user data. Each Notify
 * call copies its app name, summary and body into received_ under mutex_ and answers with the new
 * record count as its id. received() copies the records out under the same lock, so the bus
 * callback and the test's thread can run at once. The callback struct is a friend so it can reach
 * the private mutex and records.
 */
#include "fake_notification_server.hpp"

#include <gio/gio.h>

namespace velmaris::testing {

namespace {
// Declares four methods and two signals; the handler answers Notify, GetCapabilities and
// GetServerInformation with values, and the shown code never emits the signals.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/><arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/><arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/><arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/><arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg name="capabilities" type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/><arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/><arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";
}  // namespace

struct FakeNotificationServerCalls {
    static void method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        // data is the this given to BusService in the constructor, so the server must outlive the
        // service, which the member order guarantees.
        auto* self = static_cast<FakeNotificationServer*>(data);
        if (g_strcmp0(name, "Notify") == 0) {
            const gchar* app_name = nullptr;
            const gchar* summary = nullptr;
            const gchar* body = nullptr;
            // "&s" borrows each string from parameters without copying; they are copied into
            // std::string when the record is built, while parameters is still alive. Children 0, 3
            // and 4 are app_name, summary and body in the declared argument order.
            g_variant_get_child(parameters, 0, "&s", &app_name);
            g_variant_get_child(parameters, 3, "&s", &summary);
            g_variant_get_child(parameters, 4, "&s", &body);
            // The lock is taken only after the arguments are read, and it guards received_ against
            // a concurrent received().
            std::lock_guard lock(self->mutex_);
            self->received_.push_back({app_name, summary, body});
            // The id is the count after the push, so the first Notify gets 1 and the second 2;
            // replaces_id is never read, so a replacing call still gets a fresh id.
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(u)", static_cast<guint32>(self->received_.size())));
        } else if (g_strcmp0(name, "GetCapabilities") == 0) {
            // The array ends with nullptr because "^as" reads a null-terminated string array.
            const gchar* caps[] = {"body", nullptr};
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
        } else if (g_strcmp0(name, "GetServerInformation") == 0) {
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "fake", "velmaris-tests", "1.0", "1.2"));
        } else {
            // CloseNotification and any other name get an empty reply.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        }
    }
};

FakeNotificationServer::FakeNotificationServer() {
    // Static, so the table outlives every registration; its get and set property handlers are null
    // because the interface declares no properties.
    static const GDBusInterfaceVTable vtable = {FakeNotificationServerCalls::method, nullptr, nullptr, {}};
    service_ = std::make_unique<BusService>("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                            kIntrospection, &vtable, this);
}

FakeNotificationServer::~FakeNotificationServer() = default;

std::vector<ReceivedNotification> FakeNotificationServer::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

}  // namespace velmaris::testing
