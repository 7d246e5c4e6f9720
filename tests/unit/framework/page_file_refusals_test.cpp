// What the page may never reach through its store and file facilities: the
// program's own files, links that lead out of the data folder, and hidden
// entries of the home reached through a user folder that is the home itself.
// Every case runs in a home of its own, with the application-data folder in
// its usual place (~/.local/share/<identifier>), through the bridge as the
// page calls it; a refused call must leave every file on disk as it was.
#include <gtest/gtest.h>

#include <map>

#include "framework/app.hpp"
#include "framework/bridge.hpp"
#include "framework/headless/facilities.hpp"
#include "lib/app_config.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

using core::Json;
namespace fs = std::filesystem;

enum class Home {
    Plain,               // ~/Desktop, ~/Downloads are real folders
    DesktopLinksToHome,  // ~/Desktop -> ~
    DesktopDirIsHomeDot, // XDG_DESKTOP_DIR="$HOME/."
    DownloadDirIsHome,   // XDG_DOWNLOAD_DIR="/…/home" (absolute)
    DocumentDirIsHome,   // XDG_DOCUMENTS_DIR="$HOME/."
    PictureLinksToHome,  // ~/Pictures -> ~
};

enum class Facility { Store, Read };

struct Case {
    const char* what;
    Home home;
    Facility facility;
    std::string path;  // "{home}" and "{data}" stand for the folders
    bool allowed;
};

class PageFiles {
public:
    // Seeds a fresh home for one case. The data folder gets the database, its WAL side file, a
    // legacy database, a 32-byte key file, a log, a recording, one valid and one broken store
    // file, and a link pointing out to the home. The home gets hidden entries and a download. The
    // SQLite headers hold an embedded NUL, so their lengths are passed explicitly; without the
    // count the string would stop at the NUL.
    explicit PageFiles(Home setup) {
        write("{data}/meeting_minutes.sqlite", std::string("SQLite format 3\0rows", 20));
        write("{data}/meeting_minutes.sqlite-wal", "wal");
        write("{data}/meeting_minutes.db", std::string("SQLite format 3\0legacy", 22));
        write("{data}/provider-keys.key", std::string(32, 'k'));
        write("{data}/logs/velmaris.log", "log line");
        write("{data}/recordings/a.wav", "RIFF");
        write("{data}/settings.json", R"({"language":"en"})");
        write("{data}/broken.json", "{not json");
        write("{home}/.ssh/id_ed25519", "private key");
        write("{home}/.bashrc", "rc");
        write("{home}/outside.json", R"({"mine":true})");
        // linked.json sits inside the data folder by name, but its target is a home file, so
        // opening it as a store would reach outside the data folder.
        fs::create_symlink(expand("{home}/outside.json"), expand("{data}/linked.json"));
        write("{home}/Downloads/timetable.png", "png");
        // Plain gives a real Desktop holding a file. The link variants make Desktop or Pictures a
        // symlink to the home. The user-dirs variants write ~/.config/user-dirs.dirs so that an
        // XDG folder names the home, either as "$HOME/." or as the absolute home path.
        switch (setup) {
            case Home::Plain:
                write("{home}/Desktop/notes.txt", "n");
                break;
            case Home::DesktopLinksToHome:
                fs::create_symlink(home(), expand("{home}/Desktop"));
                break;
            case Home::PictureLinksToHome:
                fs::create_symlink(home(), expand("{home}/Pictures"));
                break;
            case Home::DesktopDirIsHomeDot:
                write("{home}/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/.\"\n");
                break;
            case Home::DocumentDirIsHome:
                write("{home}/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/.\"\n");
                break;
            case Home::DownloadDirIsHome:
                write("{home}/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + home().string() + "\"\n");
                break;
        }
    }

    fs::path home() const { return root_ / "home"; }
    // Replaces the first occurrence of each token in a copy of the argument. For example,
    // "{data}/logs" becomes "<root>/home/.local/share/app.velmaris.test/logs".
    fs::path expand(std::string path) const {
        for (const auto& [token, folder] : {std::pair{std::string("{home}"), home()},
                                            std::pair{std::string("{data}"), home() / ".local/share/app.velmaris.test"}})
            if (const auto at = path.find(token); at != std::string::npos) path.replace(at, token.size(), folder.string());
        return path;
    }

    // Every regular file and link under the root with its bytes (or target).
    std::map<std::string, std::string> snapshot() const {
        std::map<std::string, std::string> files;
        // Walks the whole temporary root, not just the home. The default iterator options do not
        // descend into directory links, so a Desktop -> home link is recorded once as "-> target"
        // instead of being walked in a loop.
        for (const auto& entry : fs::recursive_directory_iterator(root_.path())) {
            if (entry.is_symlink())
                files[entry.path().string()] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                files[entry.path().string()] = testing::read_file(entry.path());
        }
        return files;
    }

    // Sends an invoke message for window "main", shaped as the page sends it. The answer is read
    // as soon as handle returns, so the reply must arrive through the callback before that; both
    // App and Bridge get run_inline for this.
    Json call(const std::string& cmd, Json args) {
        Json answer;
        bridge_.handle("main", Json{{"kind", "invoke"}, {"cmd", cmd}, {"args", std::move(args)}},
                       [&](Json a) { answer = std::move(a); });
        return answer;
    }

    // Loads the store, writes a key and saves, as the page would.
    bool open_store(const std::string& name) {
        // autoSave is on, so the following set writes the file at once; an allowed store case
        // therefore changes the disk.
        const auto loaded = call("plugin:store|load", {{"path", name}, {"autoSave", true}});
        if (!loaded.at("ok").get<bool>()) return false;
        // The load reply's value is the resource id that set must name.
        const auto rid = loaded.at("value");
        return call("plugin:store|set", {{"rid", rid}, {"key", "probe"}, {"value", 1}}).at("ok").get<bool>();
    }

    // Only the reply's ok flag matters here; any bytes returned are ignored.
    bool read(const fs::path& path) {
        return call("plugin:fs|read_file", {{"path", path.string()}}).at("ok").get<bool>();
    }

private:
    void write(const std::string& path, std::string_view bytes) const { testing::write_file(expand(path), bytes); }

    // Runs each posted task immediately on the calling thread, so replies come back within the
    // call.
    static void run_inline(std::function<void()> task) { task(); }

    // Declaration order is load-bearing. app_ calls home(), which reads root_, and uses
    // backend_.facilities(); bridge_ is built on app_. Members initialize top to bottom, so
    // reordering these would use unbuilt members.
    testing::TempDir root_{"velmaris-page-files"};
    headless::HeadlessFacilities backend_ = headless::make_headless_facilities();
    // Paths sees only HOME in its environment, so the application-data folder falls in its default
    // place under home/.local/share.
    App app_{AppOptions{shell::build_app_config(core::DeploymentSettings{}),
                        core::Paths("app.velmaris.test", core::PathInputs{{{"HOME", home().string()}}, {}}),
                        {}, run_inline},
             backend_.facilities()};
    Bridge bridge_{app_, run_inline};
};

TEST(PageFileRefusalsTest, TheProgramsOwnFilesLinksOutAndHiddenHomeEntriesStayClosed) {
    // "logs/velmaris.json" and "preferences.json" do not exist on disk, so the outcome of those
    // cases cannot depend on the file being there. The dotted path reaches the key file through
    // recordings/.. . The last case shows that a user folder equal to the home still opens a plain
    // home file.
    const Case cases[] = {
        // Store names.
        {"the database", Home::Plain, Facility::Store, "meeting_minutes.sqlite", false},
        {"a side file of the database", Home::Plain, Facility::Store, "meeting_minutes.sqlite-wal", false},
        {"the legacy database", Home::Plain, Facility::Store, "meeting_minutes.db", false},
        {"the key file", Home::Plain, Facility::Store, "provider-keys.key", false},
        {"the log folder", Home::Plain, Facility::Store, "logs", false},
        {"a file in the log folder", Home::Plain, Facility::Store, "logs/velmaris.json", false},
        {"a link out of the data folder", Home::Plain, Facility::Store, "linked.json", false},
        {"a file that is not JSON", Home::Plain, Facility::Store, "broken.json", false},
        {"a store file", Home::Plain, Facility::Store, "settings.json", true},
        {"a new store file", Home::Plain, Facility::Store, "preferences.json", true},
        // File reads.
        {"the database", Home::Plain, Facility::Read, "{data}/meeting_minutes.sqlite", false},
        {"a side file of the database", Home::Plain, Facility::Read, "{data}/meeting_minutes.sqlite-wal", false},
        {"the legacy database", Home::Plain, Facility::Read, "{data}/meeting_minutes.db", false},
        {"the key file", Home::Plain, Facility::Read, "{data}/provider-keys.key", false},
        {"the key file through a dotted path", Home::Plain, Facility::Read, "{data}/recordings/../provider-keys.key",
         false},
        {"a recording", Home::Plain, Facility::Read, "{data}/recordings/a.wav", true},
        {"a desktop file", Home::Plain, Facility::Read, "{home}/Desktop/notes.txt", true},
        {"a download", Home::Plain, Facility::Read, "{home}/Downloads/timetable.png", true},
        {"ssh key", Home::Plain, Facility::Read, "{home}/.ssh/id_ed25519", false},
        {"ssh key, desktop links to home", Home::DesktopLinksToHome, Facility::Read, "{home}/Desktop/.ssh/id_ed25519",
         false},
        {"ssh key, desktop links to home", Home::DesktopLinksToHome, Facility::Read, "{home}/.ssh/id_ed25519", false},
        {"shell start-up, pictures link to home", Home::PictureLinksToHome, Facility::Read, "{home}/Pictures/.bashrc",
         false},
        {"ssh key, desktop is $HOME/.", Home::DesktopDirIsHomeDot, Facility::Read, "{home}/.ssh/id_ed25519", false},
        {"ssh key, documents is $HOME/.", Home::DocumentDirIsHome, Facility::Read, "{home}/.ssh/id_ed25519", false},
        {"ssh key, downloads is the home", Home::DownloadDirIsHome, Facility::Read, "{home}/.ssh/id_ed25519", false},
        {"a home file, downloads is the home", Home::DownloadDirIsHome, Facility::Read, "{home}/outside.json", true},
    };
    for (const auto& c : cases) {
        // Each case gets its own root and App, so a store written by an allowed case cannot leak
        // into the next one.
        PageFiles files(c.home);
        const auto before = files.snapshot();
        // Store cases pass the bare name as the page would; Read cases expand the tokens into an
        // absolute path first.
        const bool allowed = c.facility == Facility::Store ? files.open_store(c.path) : files.read(files.expand(c.path));
        EXPECT_EQ(allowed, c.allowed) << c.what << ": " << c.path;
        // The snapshot comparison runs only for refused calls, because an allowed store call
        // writes its probe key with auto-save.
        if (!c.allowed) {
            EXPECT_EQ(files.snapshot(), before) << c.what << ": a refused call changed files";
        }
    }
}

}  // namespace
}  // namespace velmaris::framework
