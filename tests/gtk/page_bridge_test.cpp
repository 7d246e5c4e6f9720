// The page and the core through the real WebKit view: page files, the
// content security policy, commands, events, capabilities, stores, clipboard.
#include <fmt/format.h>
#include <glib.h>
#include <gtest/gtest.h>

#include "framework/store.hpp"
#include "harness.hpp"
#include "loopback_http.hpp"

namespace velmaris::testing {
namespace {

using core::Json;

// A window's first report is its ready report. It shows the page loaded at the app scheme's root,
// knows its window label, and runs as a secure context with crypto.subtle available.
TEST(PageBridge, PageIsServedAsASecureContextWithItsPolicyHeader) {
    GtkAppHarness harness;
    harness.open_window("main");
    const auto ready = harness.reports().front();
    EXPECT_EQ(ready.data.at("href"), "velmaris-app://localhost/");
    EXPECT_EQ(ready.data.at("label"), "main");  // the bootstrap script told the page its window
    EXPECT_EQ(ready.data.at("secure"), true);
    EXPECT_EQ(ready.data.at("subtle"), true);

    // Fetching the page's own URL goes back through the scheme handler, so the response headers
    // show the policy and type actually served. The digest only resolves when crypto.subtle works.
    harness.run_script("main", R"(
        fetch(location.href).then((r) => fixture.report('headers', {
            status: r.status, csp: r.headers.get('Content-Security-Policy'), type: r.headers.get('Content-Type') }))
        .catch((e) => fixture.report('headers', { error: String(e) }));
        crypto.subtle.digest('SHA-256', new TextEncoder().encode('abc')).then((d) =>
            fixture.report('digest', Array.from(new Uint8Array(d)).slice(0, 4)));)");
    const auto headers = harness.wait_report("headers");
    ASSERT_TRUE(headers);
    // The header must match the policy text built from the configuration exactly.
    EXPECT_EQ(headers->data.value("csp", ""), harness.app().config().csp_header())
        << core::to_compact_text(headers->data);
    EXPECT_EQ(headers->data.value("type", ""), "text/html");
    const auto digest = harness.wait_report("digest");
    ASSERT_TRUE(digest);
    // Only the first four bytes of the digest are compared with a fixed expected prefix.
    EXPECT_EQ(digest->data, (Json{0xba, 0x78, 0x16, 0xbf}));

    // A browser-history route still loads the page.
    harness.open_window("routes", "settings?tab=dictation");
    // The routes window opened last, so its ready report is the last one. Both the path and the
    // query survive loading.
    const auto routed = harness.reports().back();
    EXPECT_EQ(routed.data.at("href"), "velmaris-app://localhost/settings?tab=dictation");
}

TEST(PageBridge, ConnectionsOutsideConnectSrcAreBlocked) {
    LoopbackHttp allowed;
    LoopbackHttp other;
    // Only the first server's origin is appended to the first directive of the policy; the second
    // server stays outside it.
    auto config = program_config();
    config.csp[0].sources.push_back(fmt::format("http://127.0.0.1:{}", allowed.port()));
    GtkAppHarness harness(config);
    harness.open_window("main");
    harness.run_script("main", fmt::format(R"(
        fetch('http://127.0.0.1:{0}/ping').then((r) => r.text()).then((t) => fixture.report('allowed', t))
            .catch((e) => fixture.report('allowed', 'failed: ' + e));
        fetch('http://127.0.0.1:{1}/ping').then(() => fixture.report('other', 'answered'))
            .catch(() => fixture.report('other', 'refused'));)",
                                           allowed.port(), other.port()));
    // The allowed server answers "ok", and the page reports the body text it received.
    const auto allowed_answer = harness.wait_report("allowed");
    ASSERT_TRUE(allowed_answer);
    EXPECT_EQ(allowed_answer->data, "ok");
    const auto other_answer = harness.wait_report("other");
    ASSERT_TRUE(other_answer);
    EXPECT_EQ(other_answer->data, "refused");
    // Besides failing the fetch, the page reports a policy violation that names connect-src and a
    // blocked URI containing the refused server's port.
    const auto violation = harness.wait_report("csp-violation");
    ASSERT_TRUE(violation);
    EXPECT_EQ(violation->data.at("directive"), "connect-src");
    EXPECT_NE(violation->data.at("blockedURI").get<std::string>().find(std::to_string(other.port())),
              std::string::npos);
    // A request count of zero shows the fetch was stopped inside the page and never reached the
    // server.
    EXPECT_EQ(other.requests(), 0);  // nothing left the page
}

// settle turns each invoke into either {ok, value} or {ok: false, error}. The five calls cover a
// round trip of non-ASCII text and a mixed list, a command that fails with its own message, an
// unknown name, typed arguments (40 + 2 gives 42), and a missing required key.
TEST(PageBridge, CommandsAnswerValuesErrorsAndUnknownNames) {
    GtkAppHarness harness;
    harness.open_window("main");
    harness.run_script("main", R"(
        Promise.all([
            fixture.settle('echo', { value: { text: 'grüße', list: [1, 2.5, null] } }),
            fixture.settle('fails'),
            fixture.settle('nope'),
            fixture.settle('sync_add', { a: 40, b: 2 }),
            fixture.settle('sync_add', { a: 1 }),
        ]).then((all) => fixture.report('commands', all));)");
    const auto commands = harness.wait_report("commands");
    ASSERT_TRUE(commands);
    const Json expected = Json::array({
        {{"ok", true}, {"value", {{"text", "grüße"}, {"list", {1, 2.5, nullptr}}}}},
        {{"ok", false}, {"error", "Failed to start recording: no microphone"}},
        {{"ok", false}, {"error", "Command nope not found"}},
        {{"ok", true}, {"value", 42}},
        {{"ok", false}, {"error", "invalid args `b` for command `sync_add`: command sync_add missing required key b"}},
    });
    // unordered compares the reports without regard to key order inside objects.
    EXPECT_EQ(unordered(commands->data), unordered(expected));
}

// A native emit reaches every window. A page emit with a target reaches only that window, and a
// core listener hears it with the target set.
TEST(PageBridge, EventsReachEveryWindowOrOnlyTheTarget) {
    GtkAppHarness harness;
    harness.open_window("main");
    harness.open_window("dictation-pill", "index.html?window=dictation-pill");
    for (const char* label : {"main", "dictation-pill"})
        harness.run_script(label, R"(
            fixture.listen('native-ping', (e) => fixture.report('native', { id: e.id, payload: e.payload }));
            fixture.listen('ping', (e) => fixture.report('ping', e.payload));
            fixture.report('listening');)");
    // Both windows must confirm their listeners before anything is emitted, or an early event
    // could be missed.
    ASSERT_TRUE(harness.wait_report("listening", "main"));
    ASSERT_TRUE(harness.wait_report("listening", "dictation-pill"));

    ASSERT_TRUE(harness.app().events().emit("native-ping", Json{{"n", 1}}));
    for (const char* label : {"main", "dictation-pill"}) {
        const auto native = harness.wait_report("native", label);
        ASSERT_TRUE(native) << label;
        EXPECT_EQ(native->data.at("payload"), (Json{{"n", 1}}));
    }

    std::vector<framework::Event> heard;
    harness.app().events().listen("ping", [&](const framework::Event& e) { heard.push_back(e); });
    harness.run_script("main", "fixture.emit('ping', { from: 'main' }, 'dictation-pill');");
    const auto ping = harness.wait_report("ping", "dictation-pill");
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->data, (Json{{"from", "main"}}));
    // The 300 ms wait is a negative check: the untargeted main window must get no ping in that
    // time.
    EXPECT_FALSE(harness.wait_report("ping", "main", std::chrono::milliseconds(300)));
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].target, "dictation-pill");
}

// The dictation-pill window may use window and app facilities but not the store or the clipboard.
// The stray label has no facilities, so every one of its calls fails.
TEST(PageBridge, OverlayWindowReachesOnlyItsOwnFacilities) {
    GtkAppHarness harness;
    harness.open_window("dictation-pill", "index.html?window=dictation-pill");
    harness.open_window("stray");
    const std::string probe = R"(
        Promise.all([
            fixture.settle('plugin:store|load', { path: 'auth.json' }),
            fixture.settle('plugin:clipboard-manager|write_text', { text: 'x' }),
            fixture.settle('plugin:window|scale_factor'),
            fixture.settle('plugin:app|version'),
        ]).then((all) => fixture.report('facilities', all));)";
    harness.run_script("dictation-pill", probe);
    harness.run_script("stray", probe);
    const auto pill = harness.wait_report("facilities", "dictation-pill");
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->data[0],
              (Json{{"ok", false}, {"error", "plugin:store|load not allowed for window `dictation-pill`"}}));
    EXPECT_EQ(pill->data[1].at("ok"), false);
    EXPECT_EQ(pill->data[2], (Json{{"ok", true}, {"value", 1.0}}));
    EXPECT_EQ(pill->data[3], (Json{{"ok", true}, {"value", "1.5.19"}}));
    const auto stray = harness.wait_report("facilities", "stray");
    ASSERT_TRUE(stray);
    for (const auto& answer : stray->data) EXPECT_EQ(answer.at("ok"), false) << core::to_compact_text(answer);
}

TEST(PageBridge, StoreValueWrittenByThePageIsReadByTheCore) {
    GtkAppHarness harness;
    harness.open_window("main");
    harness.run_script("main", R"(
        fixture.listen('store://change', (e) => fixture.report('change', e.payload));
        (async () => {
            const rid = await fixture.invoke('plugin:store|load', { path: 'settings.json', autoSave: true });
            await fixture.invoke('plugin:store|set', { rid, key: 'velmarisBackendUrl', value: 'https://api.example.app' });
            fixture.report('stored', rid);
        })().catch((e) => fixture.report('stored', { error: String(e) }));)");
    const auto stored = harness.wait_report("stored");
    ASSERT_TRUE(stored);
    // The resource id must be a number; anything else means the async block reported an error.
    ASSERT_TRUE(stored->data.is_number()) << core::to_compact_text(stored->data);
    // The dereference assumes the core's load of the same path succeeds, and it returns the store
    // the page wrote to.
    auto store = *framework::StoreManager::of(harness.app())->load("settings.json");
    EXPECT_EQ(store->get("velmarisBackendUrl"), Json("https://api.example.app"));
    const auto change = harness.wait_report("change");
    ASSERT_TRUE(change);
    EXPECT_EQ(unordered(change->data), unordered(Json{{"resourceId", stored->data},
                                                      {"key", "velmarisBackendUrl"},
                                                      {"exists", true},
                                                      {"value", "https://api.example.app"}}));
    // And the core's own change reaches the page the same way.
    ASSERT_TRUE(store->set("velmarisApiKey", "pk_test"));
    const auto core_change = harness.wait_report("change");
    ASSERT_TRUE(core_change);
    EXPECT_EQ(core_change->data.at("key"), "velmarisApiKey");
    EXPECT_TRUE(std::filesystem::exists(*harness.paths().app_data_dir() / "settings.json"));
}

// Text round-trips through the desktop clipboard in both directions, including a non-ASCII
// character.
TEST(PageBridge, ClipboardTextWrittenByThePageIsOnTheDesktopClipboard) {
    GtkAppHarness harness;
    harness.open_window("main");
    harness.run_script("main", R"(
        fixture.settle('plugin:clipboard-manager|write_text', { text: 'Meeting notes ✓' })
            .then((r) => fixture.report('copied', r));)");
    const auto copied = harness.wait_report("copied");
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->data.at("ok"), true);
    EXPECT_EQ(*harness.app().clipboard().read_text(), "Meeting notes ✓");
    ASSERT_TRUE(harness.app().clipboard().write_text("from the core"));
    EXPECT_EQ(*harness.app().clipboard().read_text(), "from the core");
}

// The same bytes are written inside and outside the application-data folder. The asset scheme
// loads only the inside copy, and the outside copy fails as an image error.
TEST(PageBridge, AssetSchemeServesOnlyTheApplicationDataFolder) {
    GtkAppHarness harness;
    // A 1x1 PNG inside the application-data folder, and the same bytes outside it.
    static const unsigned char kPixel[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00,
        0x0d, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff,
        0x89, 0x99, 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
    };
    const std::string png(reinterpret_cast<const char*>(kPixel), sizeof kPixel);
    const auto inside = write_file(*harness.paths().app_data_dir() / "images" / "pixel one.png", png);
    const auto outside = write_file(harness.root() / "home" / "pixel.png", png);
    harness.open_window("main");
    const auto load = [&](const std::string& tag, const std::filesystem::path& file) {
        // "/" is kept unescaped so the path keeps its structure, while the space in "pixel
        // one.png" becomes %20.
        gchar* escaped = g_uri_escape_string(file.c_str(), "/", FALSE);
        harness.run_script("main", fmt::format(R"(
            (() => {{ const img = new Image();
              img.onload = () => fixture.report('{0}', 'loaded');
              img.onerror = () => fixture.report('{0}', 'refused');
              img.src = 'velmaris-asset://localhost{1}'; }})();)",
                                               tag, escaped));
        // The escaped text has already been copied into the script string, so it can be freed
        // here.
        g_free(escaped);
    };
    load("inside", inside);
    load("outside", outside);
    const auto inside_answer = harness.wait_report("inside");
    const auto outside_answer = harness.wait_report("outside");
    ASSERT_TRUE(inside_answer && outside_answer);
    EXPECT_EQ(inside_answer->data, "loaded");
    EXPECT_EQ(outside_answer->data, "refused");
}

// A direct navigation and clicked links must all leave the page where it is. Only the https link
// is handed to the desktop to open, and the file: link is not.
TEST(PageBridge, NavigationAwayIsRefusedAndFollowedLinksOpenOutside) {
    GtkAppHarness harness;
    harness.open_window("main");
    harness.run_script("main", R"(
        location.href = 'https://example.invalid/moved';
        const link = document.createElement('a');
        link.href = 'https://example.invalid/docs?page=1';
        document.body.appendChild(link);
        link.click();
        const file = document.createElement('a');
        file.href = 'file:///etc/passwd';
        document.body.appendChild(file);
        file.click();
        setTimeout(() => fixture.report('still-here', location.href), 300);)");
    const auto still = harness.wait_report("still-here");
    ASSERT_TRUE(still);
    EXPECT_EQ(still->data, "velmaris-app://localhost/");
    // Waits for the first opened link, then pumps 200 ms more so that a second link, had one been
    // opened, would show up before the exact comparison.
    ASSERT_TRUE(pump_until([&] { return !harness.opened_links().empty(); }, std::chrono::seconds(3)));
    pump_for(std::chrono::milliseconds(200));
    EXPECT_EQ(harness.opened_links(), (std::vector<std::string>{"https://example.invalid/docs?page=1"}));
}

}  // namespace
}  // namespace velmaris::testing
