// The baseline of bench/whole_program.py: the least a GTK 3 + WebKitGTK
// program can be, one window of the program's size showing a one-line page.
//
// With --round-trips N the page also makes N calls in a row to the native side
// through a script message handler with a reply (the transport the real
// program's bridge uses). The native side times the gaps between calls (each
// is one call and its answer; the page's clock is too coarse for it) and
// prints "round-trip <median ms> <p95 ms>" on standard output.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kPage =
    "<!doctype html><html><body style='font:16px sans-serif'>A minimal WebKitGTK window.</body></html>";

// Makes `count` calls after the load, each after the answer to the last, then "done".
std::string calling_script(int count) {
    return "(async () => {"
           "  const h = window.webkit.messageHandlers.bench;"
           "  for (let i = 0; i < " + std::to_string(count) + "; i++) await h.postMessage('ping');"
           "  h.postMessage('done');"
           "})();";
}

// Arrival times of the page's calls, in microseconds.
std::vector<gint64> arrivals;

void print_round_trips() {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < arrivals.size(); ++i) gaps.push_back(static_cast<double>(arrivals[i] - arrivals[i - 1]) / 1000.0);
    if (gaps.empty()) return;
    std::sort(gaps.begin(), gaps.end());
    std::printf("round-trip %.4f %.4f\n", gaps[gaps.size() / 2], gaps[gaps.size() * 95 / 100]);
    std::fflush(stdout);
}

gboolean on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer) { return FALSE; }

gboolean on_message_with_reply(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    char* text = jsc_value_to_string(value);
    if (std::strcmp(text, "done") == 0)
        print_round_trips();
    else
        arrivals.push_back(g_get_monotonic_time());
    g_free(text);
    JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "pong");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    return TRUE;
}

struct Timing {
    int round_trips = 0;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    const auto* timing = static_cast<Timing*>(data);
    if (event != WEBKIT_LOAD_FINISHED || timing->round_trips <= 0) return;
    const std::string script = calling_script(timing->round_trips);
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    static Timing timing;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--round-trips") == 0) timing.round_trips = std::atoi(argv[i + 1]);
    gtk_init(&argc, &argv);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), nullptr);
    g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message_with_reply), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "WebKitGTK baseline");
    gtk_window_set_default_size(GTK_WINDOW(window), 1300, 840);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content, nullptr));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &timing);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
