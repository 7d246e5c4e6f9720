// The window of another program for the browser tests: one text field that
// takes the focus. Prints "READY" once the window is active, then
// "TEXT <the field's text>" each time the text changes; ends when its
// standard input closes.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>

namespace {

void print_text(GtkEditable* field, gpointer) {
    std::printf("TEXT %s\n", gtk_entry_get_text(GTK_ENTRY(field)));
    std::fflush(stdout);
}

void on_active(GObject* window, GParamSpec*, gpointer) {
    static bool announced = false;
    if (announced || !gtk_window_is_active(GTK_WINDOW(window))) return;
    announced = true;
    std::printf("READY\n");
    std::fflush(stdout);
}

gboolean on_mapped(GtkWidget* window, GdkEvent*, gpointer field) {
    // No window manager gives the focus here: the window takes it.
    gdk_window_focus(gtk_widget_get_window(window), GDK_CURRENT_TIME);
    gtk_widget_grab_focus(GTK_WIDGET(field));
    return FALSE;
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer) {
    char buffer[256];
    if (::read(g_io_channel_unix_get_fd(channel), buffer, sizeof buffer) <= 0) {
        gtk_main_quit();
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Text window");
    GtkWidget* field = gtk_entry_new();
    gtk_container_add(GTK_CONTAINER(window), field);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 80);
    gtk_window_move(GTK_WINDOW(window), 100, 100);
    g_signal_connect(field, "changed", G_CALLBACK(print_text), nullptr);
    g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), nullptr);
    g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), field);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    GIOChannel* input = g_io_channel_unix_new(STDIN_FILENO);
    g_io_add_watch(input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
