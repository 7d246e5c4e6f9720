/*
 * Implements message and file dialogs on the GTK main thread. A message dialog is posted and
 * show_message returns at once; its answer callback travels in a heap MessageAnswer that the
 * response handler frees. File and folder picks block the calling thread: choose builds a native
 * chooser on the main thread, and its response handler settles a shared pending answer that
 * wait_on_main returns. Each heap object handed to a signal is deleted in that signal's handler.
 */
#include "framework/gtk/dialogs.hpp"

#include <gtk/gtk.h>


#include "core/log.hpp"

namespace velmaris::framework::gtk {
namespace {

// Info maps to GTK_MESSAGE_INFO, as does any value outside the listed cases.
GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::Warning:
            return GTK_MESSAGE_WARNING;
        case MessageKind::Error:
            return GTK_MESSAGE_ERROR;
        case MessageKind::Info:
            break;
    }
    return GTK_MESSAGE_INFO;
}

struct MessageAnswer {
    std::function<void(bool)> answer;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<MessageAnswer*>(data);
    // The callback is moved out before its holder is deleted. It is called only after the dialog
    // has been destroyed.
    auto answer = std::move(pending->answer);
    delete pending;
    gtk_widget_destroy(GTK_WIDGET(dialog));
    // Any response other than OK answers false, including the cancel button and closing the
    // dialog.
    if (answer) answer(response == GTK_RESPONSE_OK);
}

using ChosenPath = std::optional<std::filesystem::path>;
using PendingPick = std::shared_ptr<PendingAnswer<ChosenPath>>;

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pick = static_cast<PendingPick*>(data);
    ChosenPath chosen;
    // Cancel, close, or a selection with no local filename all settle with no path.
    if (response == GTK_RESPONSE_ACCEPT) {
        if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            chosen = std::filesystem::path(file);
            g_free(file);
        }
    }
    (*pick)->settle(std::move(chosen));
    // Deleting the box drops this handler's share of the pending answer. The unref releases the
    // reference that gtk_file_chooser_native_new returned.
    delete pick;
    g_object_unref(dialog);
}

// Shows a chooser on the main thread and waits for the user's answer; when
// the main loop ends first, the wait ends with no path.
ChosenPath choose(MainThread& main, GtkFileChooserAction action, std::string title, std::vector<FileFilter> filters) {
    // Waiting on the main thread would block the very loop that has to show the dialog and deliver
    // its response, so the request is refused.
    if (main.is_current()) {
        core::log::error("app_lib::gtk::dialogs", "A file dialog was asked for on the main thread; refused");
        return std::nullopt;
    }
    return wait_on_main<ChosenPath>(
        main, std::nullopt, [action, title = std::move(title), filters = std::move(filters)](PendingPick pick) {
            GtkFileChooserNative* dialog =
                gtk_file_chooser_native_new(title.c_str(), nullptr, action, nullptr, nullptr);
            for (const auto& filter : filters) {
                GtkFileFilter* gtk_filter = gtk_file_filter_new();
                gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
                for (const auto& extension : filter.extensions)
                    gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
                gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), gtk_filter);
            }
            // The shared pending answer is boxed on the heap because signal data is a single
            // pointer; on_file_response deletes the box.
            g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), new PendingPick(std::move(pick)));
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        });
}

}  // namespace

void GtkDialogs::show_message(MessageDialogSpec spec, std::function<void(bool confirmed)> answer) {
    // The dialog is posted even when the caller is on the main thread, so the answer never runs
    // before show_message returns.
    main_thread_->post([spec = std::move(spec), answer = std::move(answer)]() mutable {
        GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, message_type(spec.kind),
                                                   GTK_BUTTONS_NONE, "%s", spec.message.c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), spec.title.c_str());
        if (!spec.cancel_label.empty())
            gtk_dialog_add_button(GTK_DIALOG(dialog), spec.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
        // An empty OK label falls back to "OK". An empty cancel label leaves the dialog with only
        // the OK button.
        gtk_dialog_add_button(GTK_DIALOG(dialog), spec.ok_label.empty() ? "OK" : spec.ok_label.c_str(),
                              GTK_RESPONSE_OK);
        // With a cancel button present, the default response is cancel; without one, the default
        // is OK.
        gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                        spec.cancel_label.empty() ? GTK_RESPONSE_OK : GTK_RESPONSE_CANCEL);
        g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new MessageAnswer{std::move(answer)});
        gtk_widget_show(dialog);
    });
}

std::optional<std::filesystem::path> GtkDialogs::pick_file(FileDialogSpec spec) {
    return choose(*main_thread_, GTK_FILE_CHOOSER_ACTION_OPEN, std::move(spec.title), std::move(spec.filters));
}

std::optional<std::filesystem::path> GtkDialogs::pick_folder(std::string title) {
    return choose(*main_thread_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::move(title), {});
}

}  // namespace velmaris::framework::gtk
