/*
 * Creates tray icons through AppIndicator and keeps them by id. create builds each indicator and
 * its first GtkMenu on the main thread, then records the tray under the host's mutex. set_menu
 * later rebuilds the menu on the main thread, posting the work when called from elsewhere. Menu
 * items carry their id as object data and call one handler whose address they all share.
 * icons_visible asks the session bus on each call, with a short timeout.
 */
#include "framework/gtk/tray.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include "core/log.hpp"

namespace velmaris::framework::gtk {
namespace {

constexpr const char* kLogTarget = "app_lib::gtk::tray";
constexpr const char* kFallbackIcon = "audio-input-microphone";

using MenuHandler = std::function<void(const std::string&)>;

// Passes the id stored on the activated item to the tray's handler; an empty handler is skipped.
void on_item_activated(GtkMenuItem* item, gpointer data) {
    const auto* handler = static_cast<const MenuHandler*>(data);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "velmaris-item-id"));
    if (id && *handler) (*handler)(id);
}

// Builds a fresh GtkMenu from the plain entries, in order. A labelled entry is clickable only when
// it has an id and is enabled, so an entry without an id shows as a greyed label. Each item owns a
// g_strdup copy of its id, freed together with the item.
GtkWidget* build_menu(const Menu& menu, const MenuHandler* handler) {
    GtkWidget* gtk_menu = gtk_menu_new();
    for (const auto& entry : menu) {
        GtkWidget* item =
            entry.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(entry.label.c_str());
        if (!entry.separator) {
            gtk_widget_set_sensitive(item, entry.id.has_value() && entry.enabled);
            if (entry.id) {
                g_object_set_data_full(G_OBJECT(item), "velmaris-item-id", g_strdup(entry.id->c_str()), g_free);
                // Every item points at the same handler; GtkTray keeps it behind a unique_ptr, so
                // that address stays valid while the tray lives.
                g_signal_connect(item, "activate", G_CALLBACK(on_item_activated), const_cast<MenuHandler*>(handler));
            }
        }
        gtk_menu_shell_append(GTK_MENU_SHELL(gtk_menu), item);
    }
    gtk_widget_show_all(gtk_menu);
    return gtk_menu;
}

// Owns the indicator reference it is given and releases it in the destructor.
class GtkTray final : public Tray {
public:
    GtkTray(std::shared_ptr<MainThread> main_thread, std::string id, AppIndicator* indicator, MenuHandler handler)
        : main_thread_(std::move(main_thread)),
          id_(std::move(id)),
          indicator_(indicator),
          handler_(std::make_unique<MenuHandler>(std::move(handler))) {}
    ~GtkTray() override { g_object_unref(indicator_); }

    const std::string& id() const override { return id_; }

    // Main thread only.
    void put_menu(const Menu& menu) { app_indicator_set_menu(indicator_, GTK_MENU(build_menu(menu, handler_.get()))); }

    // On the main thread the menu is rebuilt at once. From any other thread a copy of the menu is
    // posted and ok is returned before it is applied.
    core::Status set_menu(Menu menu) override {
        if (main_thread_->is_current()) {
            put_menu(menu);
            return core::ok();
        }
        // The indicator lives as long as the host keeps this tray.
        main_thread_->post([this, menu = std::move(menu)] { put_menu(menu); });
        return core::ok();
    }

private:
    std::shared_ptr<MainThread> main_thread_;
    std::string id_;
    AppIndicator* indicator_;
    std::unique_ptr<MenuHandler> handler_;  // stable address for the menu items
};

}  // namespace

// Reads the watcher's IsStatusNotifierHostRegistered property over D-Bus. No session bus, no reply
// or a value that is not a boolean all count as no host.
bool status_notifier_host_present() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // NO_AUTO_START keeps the call from starting a watcher, and the 500 ms timeout bounds how long
    // the caller waits.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool present = value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
    if (value) g_variant_unref(value);
    g_variant_unref(reply);
    return present;
}

GtkTrayHost::GtkTrayHost(std::shared_ptr<MainThread> main_thread, std::optional<std::filesystem::path> icon_folder)
    : main_thread_(std::move(main_thread)), icon_folder_(std::move(icon_folder)) {}

GtkTrayHost::~GtkTrayHost() = default;

// An id that is already registered is refused before any indicator is built.
core::Result<std::shared_ptr<Tray>> GtkTrayHost::create(TraySpec spec) {
    if (find(spec.id)) return core::fail(fmt::format("A tray with the id {} already exists", spec.id));
    // run_on_main hands back the lambda's result, so it waits for the main thread; that is what
    // makes capturing spec and the host by reference hold.
    auto tray = run_on_main(*main_thread_, [&]() -> std::shared_ptr<GtkTray> {
        // With an icon folder, the icon name "32x32" is looked up in that folder; otherwise the
        // theme's microphone icon is used.
        AppIndicator* indicator =
            icon_folder_ ? app_indicator_new_with_path(spec.id.c_str(), "32x32",
                                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_folder_->c_str())
                         : app_indicator_new(spec.id.c_str(), kFallbackIcon, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        if (!indicator) return nullptr;
        app_indicator_set_title(indicator, spec.tooltip.c_str());
        app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
        auto created = std::make_shared<GtkTray>(main_thread_, spec.id, indicator, std::move(spec.on_menu));
        created->put_menu(spec.menu);
        return created;
    });
    if (!tray) return core::fail("Failed to create the tray icon");
    std::lock_guard lock(mutex_);
    // The map's shared_ptr keeps the tray, and with it the indicator, alive for as long as the
    // host holds it.
    trays_[tray->id()] = tray;
    core::log::info(kLogTarget, "Tray icon {} created", tray->id());
    return std::shared_ptr<Tray>(tray);
}

std::shared_ptr<Tray> GtkTrayHost::find(const std::string& id) const {
    std::lock_guard lock(mutex_);
    const auto it = trays_.find(id);
    return it == trays_.end() ? nullptr : it->second;
}

bool GtkTrayHost::icons_visible() const { return status_notifier_host_present(); }

}  // namespace velmaris::framework::gtk
