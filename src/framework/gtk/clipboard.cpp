/*
 * Gives clipboard text access that runs every GTK call through run_on_main, so callers on any
 * thread reach the CLIPBOARD selection on the main thread and get the result back.
 */
#include "framework/gtk/clipboard.hpp"

#include <gtk/gtk.h>

namespace velmaris::framework::gtk {

core::Status GtkClipboardAccess::write_text(const std::string& text) {
    return run_on_main(*main_thread_, [&]() -> core::Status {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (!clipboard) return core::fail("Failed to write to the clipboard: no clipboard");
        // The explicit length is passed, so the text is taken by its size rather than up to a
        // terminator.
        gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
        gtk_clipboard_store(clipboard);
        return core::ok();
    });
}

core::Result<std::string> GtkClipboardAccess::read_text() {
    return run_on_main(*main_thread_, []() -> core::Result<std::string> {
        GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        if (!clipboard) return core::fail("Failed to read the clipboard: no clipboard");
        gchar* text = gtk_clipboard_wait_for_text(clipboard);
        // No text on the clipboard, or content that cannot be converted to text, reads as an empty
        // string, not an error.
        if (!text) return std::string();
        std::string result(text);
        g_free(text);
        return result;
    });
}

}  // namespace velmaris::framework::gtk
