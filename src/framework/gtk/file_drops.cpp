/*
 * Turns GTK drag-and-drop signals on a widget into enter, over, drop and leave events for a sink.
 * Only drags that offer text/uri-list are handled; all others are passed on. The first motion
 * requests the URI list, and the data answer reports enter with the paths; later motions report
 * over, and a drop requests the list again and reports the dropped paths. GTK emits leave right
 * before a drop, so leave is deferred to an idle callback that a following motion or drop cancels.
 */
#include "framework/gtk/file_drops.hpp"

#include <gtk/gtk.h>

namespace velmaris::framework::gtk {
namespace {

constexpr const char* kUriListTarget = "text/uri-list";

struct DropState {
    DropSink sink;
    bool inside = false;      // an enter was reported, no leave yet
    bool fetching = false;    // we asked for the paths
    bool dropping = false;    // the paths answer a drop
    guint pending_leave = 0;  // GTK sends leave just before a drop: wait one turn
    // The last position seen by motion or drop; on_data reports this one in its payload.
    gint x = 0;
    gint y = 0;
};

bool carries_files(GdkDragContext* context) {
    const GdkAtom target = gdk_atom_intern_static_string(kUriListTarget);
    for (GList* item = gdk_drag_context_list_targets(context); item; item = item->next)
        if (GDK_POINTER_TO_ATOM(item->data) == target) return true;
    return false;
}

core::Json position(gint x, gint y) { return core::Json{{"x", x}, {"y", y}}; }

// The drag is still over us: a leave reported a moment ago was not real.
void still_inside(DropState* state, gint x, gint y) {
    if (state->pending_leave) {
        g_source_remove(state->pending_leave);
        state->pending_leave = 0;
    }
    state->x = x;
    state->y = y;
}

void fetch_paths(GtkWidget* widget, GdkDragContext* context, guint time, DropState* state) {
    state->fetching = true;
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string(kUriListTarget), time);
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    // Returning FALSE for drags without files leaves them to the widget's other handlers.
    if (!carries_files(context)) return FALSE;
    still_inside(state, x, y);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    // The first motion only requests the paths. While that request is open, later motions are
    // neither reported nor requested again; once enter has been reported, each motion reports
    // over.
    if (!state->inside && !state->fetching)
        fetch_paths(widget, context, time, state);
    else if (state->inside)
        state->sink(kDragOverEvent, core::Json{{"position", position(x, y)}}, {});
    return TRUE;
}

gboolean report_leave(gpointer data) {
    auto* state = static_cast<DropState*>(data);
    state->pending_leave = 0;
    // A leave during a drop is not reported, since the drop answer ends the drag. inside is
    // cleared so the next motion starts a new enter.
    if (state->inside && !state->dropping) state->sink(kDragLeaveEvent, nullptr, {});
    state->inside = false;
    state->fetching = false;
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext* context, guint, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (!carries_files(context)) return;
    // Stopping the emission keeps the widget's own leave handling from running for a file drag
    // that this code has taken.
    g_signal_stop_emission_by_name(widget, "drag-leave");
    // At most one idle callback is pending at a time; still_inside removes it when a motion or
    // drop follows before it runs.
    if (!state->pending_leave) state->pending_leave = g_idle_add(report_leave, state);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* state = static_cast<DropState*>(data);
    if (!carries_files(context)) return FALSE;
    still_inside(state, x, y);
    // dropping marks the coming data answer as a drop and suppresses the leave that GTK fires just
    // before it.
    state->dropping = true;
    fetch_paths(widget, context, time, state);
    return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
    auto* state = static_cast<DropState*>(data);
    // Data this code did not request is left to the widget's other handlers.
    if (!state->fetching) return;
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    state->fetching = false;
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(selection)) {
        for (gchar** uri = list; *uri; ++uri) uris.emplace_back(*uri);
        g_strfreev(list);
    }
    const auto paths = paths_from_uri_list(uris);
    core::Json payload{{"paths", paths}, {"position", position(state->x, state->y)}};
    if (state->dropping) {
        state->dropping = false;
        state->inside = false;
        // The drag is finished as successful only when at least one local path came through. The
        // delete argument is FALSE, so the source never deletes the dragged files.
        gtk_drag_finish(context, !paths.empty(), FALSE, time);
        state->sink(kDragDropEvent, std::move(payload), paths);
    } else {
        state->inside = true;
        state->sink(kDragEnterEvent, std::move(payload), {});
    }
}

void free_state(gpointer data) {
    auto* state = static_cast<DropState*>(data);
    // Without this removal, a pending leave callback would fire with the freed state.
    if (state->pending_leave) g_source_remove(state->pending_leave);
    delete state;
}

}  // namespace

std::vector<std::string> paths_from_uri_list(const std::vector<std::string>& uris) {
    std::vector<std::string> paths;
    for (const auto& uri : uris) {
        // Blank lines and lines starting with "#" are skipped. g_filename_from_uri fails for URIs
        // that are not local files, and those are dropped too.
        if (uri.empty() || uri.starts_with("#")) continue;
        gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (!path) continue;
        paths.emplace_back(path);
        g_free(path);
    }
    return paths;
}

void take_file_drops(GtkWidget* widget, DropSink sink) {
    auto* state = new DropState{std::move(sink)};
    // Storing the state as widget data ties its life to the widget: free_state runs when the
    // widget is finalized or when the key is set again.
    g_object_set_data_full(G_OBJECT(widget), "velmaris-file-drops", state, free_state);
    g_signal_connect(widget, "drag-motion", G_CALLBACK(on_motion), state);
    g_signal_connect(widget, "drag-leave", G_CALLBACK(on_leave), state);
    g_signal_connect(widget, "drag-drop", G_CALLBACK(on_drop), state);
    g_signal_connect(widget, "drag-data-received", G_CALLBACK(on_data), state);
}

}  // namespace velmaris::framework::gtk
