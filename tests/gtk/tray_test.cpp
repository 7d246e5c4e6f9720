// The tray icon as a desktop's tray host sees it: registered with the
// StatusNotifier watcher, its menu read over the dbusmenu protocol, and a
// click on an item delivered by the item's identifier.
#include <gtest/gtest.h>

#include <gio/gio.h>

#include "fake_tray_host.hpp"
#include "harness.hpp"

namespace velmaris::testing {
namespace {

using namespace std::chrono_literals;

// Calls a method on the session bus without blocking the GTK loop (the
// answer may have to come from this very process).
GVariant* call(const std::string& name, const std::string& path, const char* interface, const char* method,
               GVariant* parameters) {
    // Takes a reference on the session bus connection, released at the end once the reply has
    // arrived or the wait has ended.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GVariant* reply = nullptr;
    bool done = false;
    // The callback writes through these pointers into this frame's locals, so the function waits
    // on `done` below before it returns.
    struct Pending {
        GVariant** reply;
        bool* done;
    } pending{&reply, &done};
    // A 3000 ms D-Bus timeout; errors are not collected, so call_finish leaves the reply null on
    // any failure and callers test for nullptr.
    g_dbus_connection_call(
        bus, name.c_str(), path.c_str(), interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            *p->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            *p->done = true;
        },
        &pending);
    // Spins the GTK main loop so a reply served by this same process's tray exporter can be
    // dispatched while we wait.
    pump_until([&] { return done; }, 5s);
    g_object_unref(bus);
    return reply;
}

// One child of the dbusmenu root as a tray host reads it; the defaults apply when a property is
// absent: enabled, not a separator.
struct MenuItem {
    int id = 0;
    std::string label;
    bool enabled = true;
    bool separator = false;
};

struct TrayMenu {
    std::string path;  // the dbusmenu object of the item
    std::vector<MenuItem> items;
};

// Reads the item's Menu property to find the dbusmenu object, then asks GetLayout for the whole
// tree under id 0 (depth -1) with only three properties; an empty TrayMenu on either failure lets
// the caller simply poll again.
TrayMenu read_menu(const std::string& name, const std::string& item_path) {
    GVariant* property = call(name, item_path, "org.freedesktop.DBus.Properties", "Get",
                              g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"));
    if (!property) return {};
    GVariant* value = nullptr;
    // The Properties.Get reply is a (v) tuple; g_variant_get_string also accepts the object-path
    // value inside it.
    g_variant_get(property, "(v)", &value);
    const std::string menu_path = g_variant_get_string(value, nullptr);
    g_variant_unref(value);
    g_variant_unref(property);
    const gchar* names[] = {"label", "enabled", "type", nullptr};
    GVariant* layout = call(name, menu_path, "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii^as)", 0, -1, names));
    if (!layout) return {};
    TrayMenu menu{menu_path, {}};
    auto& items = menu.items;
    // GetLayout returns (u(ia{sv}av)): child 0 is the revision, child 1 the root node, and the
    // root's third field holds the top-level entries, each boxed in a variant.
    GVariant* root = g_variant_get_child_value(layout, 1);
    GVariant* children = g_variant_get_child_value(root, 2);
    for (gsize i = 0; i < g_variant_n_children(children); ++i) {
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        MenuItem item;
        GVariant* props = nullptr;
        // Nested submenus (the av field) are skipped by passing nullptr; only top-level entries
        // are read.
        g_variant_get(child, "(i@a{sv}@av)", &item.id, &props, nullptr);
        const gchar* text = nullptr;
        if (g_variant_lookup(props, "label", "&s", &text)) item.label = text;
        gboolean enabled = TRUE;
        if (g_variant_lookup(props, "enabled", "b", &enabled)) item.enabled = enabled;
        const gchar* type = nullptr;
        // Only a type of "separator" marks a separator; any other type, or none, leaves it false.
        if (g_variant_lookup(props, "type", "&s", &type)) item.separator = g_strcmp0(type, "separator") == 0;
        items.push_back(item);
        g_variant_unref(props);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(children);
    g_variant_unref(root);
    g_variant_unref(layout);
    return menu;
}

TEST(Tray, MenuReachesTheTrayHostAndChoicesComeBackByIdentifier) {
    FakeTrayHost tray_host;
    GtkAppHarness harness;
    // The fake host exists before the app starts, so the app reports tray icons as visible.
    EXPECT_TRUE(harness.app().tray().icons_visible());
    std::vector<std::string> chosen;
    using framework::MenuEntry;
    auto tray = harness.app().tray().create(
        {"main-tray", "Velmaris",
         {MenuEntry::item("toggle_recording", "Start Recording"), MenuEntry::divider(),
          MenuEntry::text("🟢 Velm Dictation — Ready in every app"), MenuEntry::item("quit", "Quit")},
         [&](const std::string& id) { chosen.push_back(id); }});
    ASSERT_TRUE(tray) << tray.error().message;
    // find returns the same handle create gave; a second create with the same identifier is
    // refused.
    EXPECT_EQ(harness.app().tray().find("main-tray"), *tray);
    EXPECT_FALSE(harness.app().tray().create({"main-tray", "Velmaris", {}, {}}));

    // A registration is the bus name directly followed by the object path, so splitting at the
    // first '/' gives both.
    ASSERT_TRUE(pump_until([&] { return !tray_host.items().empty(); }, 10s));
    const std::string registered = tray_host.items().front();
    const auto slash = registered.find('/');
    ASSERT_NE(slash, std::string::npos) << registered;
    const std::string name = registered.substr(0, slash), path = registered.substr(slash);

    TrayMenu read;
    // Polls because the menu may not be exported yet; the result also keeps the dbusmenu path for
    // the click below.
    ASSERT_TRUE(pump_until([&] { return (read = read_menu(name, path)).items.size() == 4; }, 5s));
    auto menu = read.items;
    EXPECT_EQ(menu[0].label, "Start Recording");
    EXPECT_TRUE(menu[0].enabled);
    EXPECT_TRUE(menu[1].separator);
    EXPECT_EQ(menu[2].label, "🟢 Velm Dictation — Ready in every app");
    EXPECT_FALSE(menu[2].enabled);
    EXPECT_EQ(menu[3].label, "Quit");

    // dbusmenu Event arguments: item id, event "clicked", an int32 data variant and a timestamp;
    // the reply is dropped because delivery is checked through `chosen`.
    GVariant* clicked = call(name, read.path, "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", menu[3].id, "clicked", g_variant_new_int32(0), 0u));
    if (clicked) g_variant_unref(clicked);
    ASSERT_TRUE(pump_until([&] { return !chosen.empty(); }, 5s));
    EXPECT_EQ(chosen, (std::vector<std::string>{"quit"}));

    // A new menu replaces the old one whole.
    ASSERT_TRUE((*tray)->set_menu({MenuEntry::text("⏹ Stopping..."), MenuEntry::item("quit", "Quit")}));
    // The same item path is read again; a size of 2 shows the four earlier entries are gone.
    ASSERT_TRUE(pump_until([&] { return (menu = read_menu(name, path).items).size() == 2; }, 5s));
    EXPECT_EQ(menu[0].label, "⏹ Stopping...");
    EXPECT_FALSE(menu[0].enabled);
}

}  // namespace
}  // namespace velmaris::testing
