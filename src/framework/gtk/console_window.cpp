/*
 * Shows the log in a GTK toplevel window whose text view tails the log file. The constructor
 * builds the widgets, reads the first tail at once and starts a half-second timer. On each tick
 * the file is reopened, new bytes past the stored offset are read and appended, and the buffer is
 * trimmed from the front to a fixed character count. The destructor removes the timer before it
 * destroys the window that the timer's callback writes into.
 */
#include "framework/gtk/console_window.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace velmaris::framework::gtk {
namespace {

// Bytes shown from the end of an existing log the first time it is read.
constexpr long kFirstTail = 64 * 1024;
constexpr gint kKeptCharacters = 1024 * 1024;
// At most this many bytes are read per tick, so a larger backlog is worked off over later ticks: a
// 1 MiB backlog takes four ticks, about two seconds.
constexpr long kReadPiece = 256 * 1024;

class GtkConsoleWindow final : public ConsoleWindow {
public:
    explicit GtkConsoleWindow(std::filesystem::path log_file) : log_file_(std::move(log_file)) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // Sinks the floating reference, so the window object stays valid until the destructor's
        // unref, even after gtk_widget_destroy.
        g_object_ref_sink(window_);
        gtk_window_set_title(GTK_WINDOW(window_), "Velmaris console");
        gtk_window_set_default_size(GTK_WINDOW(window_), 900, 500);
        // Hiding on delete keeps the window and its buffer alive, so a later show() brings back
        // the same content.
        g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
        auto* scroller = gtk_scrolled_window_new(nullptr, nullptr);
        view_ = gtk_text_view_new();
        gtk_text_view_set_editable(GTK_TEXT_VIEW(view_), FALSE);
        gtk_text_view_set_monospace(GTK_TEXT_VIEW(view_), TRUE);
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view_), GTK_WRAP_CHAR);
        gtk_container_add(GTK_CONTAINER(scroller), view_);
        gtk_container_add(GTK_CONTAINER(window_), scroller);
        // Only the contents are shown here; the toplevel stays hidden until show().
        gtk_widget_show_all(scroller);
        follow();
        timer_ = g_timeout_add(500, &GtkConsoleWindow::on_tick, this);
    }

    ~GtkConsoleWindow() override {
        // The timer is removed first so on_tick can no longer call follow on a destroyed object.
        if (timer_) g_source_remove(timer_);
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }

    void show() override { gtk_window_present(GTK_WINDOW(window_)); }
    void hide() override { gtk_widget_hide(window_); }

private:
    static gboolean on_tick(gpointer self) {
        static_cast<GtkConsoleWindow*>(self)->follow();
        return G_SOURCE_CONTINUE;
    }

    void follow() {
        std::FILE* file = std::fopen(log_file_.c_str(), "rb");
        if (!file) return;
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        // offset_ is -1 only before the first read. A 100 KiB log starts at byte 102400 - 65536 =
        // 36864; a 10 KiB log starts at 0.
        if (offset_ < 0) offset_ = size > kFirstTail ? size - kFirstTail : 0;
        if (size < offset_) offset_ = 0;  // rotated or shortened
        std::string bytes;
        if (size > offset_) {
            bytes.resize(static_cast<std::size_t>(std::min(size - offset_, kReadPiece)));
            std::fseek(file, offset_, SEEK_SET);
            // The string is shrunk to what fread actually returned, so a short read advances the
            // offset only by the bytes really shown.
            bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
            offset_ += static_cast<long>(bytes.size());
        }
        std::fclose(file);
        if (!bytes.empty()) append(bytes);
    }

    void append(const std::string& bytes) {
        // gtk_text_buffer_insert needs valid UTF-8. make_valid replaces invalid sequences,
        // including a character split at a read-piece boundary.
        gchar* text = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
        auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view_));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_insert(buffer, &end, text, -1);
        g_free(text);
        // With 1,048,600 characters after the insert, excess is 24 and the first 24 characters are
        // deleted.
        const gint excess = gtk_text_buffer_get_char_count(buffer) - kKeptCharacters;
        if (excess > 0) {
            GtkTextIter start, cut;
            gtk_text_buffer_get_start_iter(buffer, &start);
            gtk_text_buffer_get_iter_at_offset(buffer, &cut, excess);
            gtk_text_buffer_delete(buffer, &start, &cut);
        }
        // The end iterator is fetched again because the insert and delete invalidated the earlier
        // one.
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_view_scroll_to_iter(GTK_TEXT_VIEW(view_), &end, 0.0, FALSE, 0.0, 1.0);
    }

    std::filesystem::path log_file_;
    GtkWidget* window_ = nullptr;
    GtkWidget* view_ = nullptr;
    guint timer_ = 0;
    long offset_ = -1;
};

}  // namespace

std::unique_ptr<ConsoleWindow> make_console_window(const std::filesystem::path& log_file) {
    if (!gdk_display_get_default()) return nullptr;
    return std::make_unique<GtkConsoleWindow>(log_file);
}

}  // namespace velmaris::framework::gtk
