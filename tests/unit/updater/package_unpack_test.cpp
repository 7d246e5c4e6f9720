// Unpacking a package: what is written, and the entries that refuse it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.hpp"
#include "support/update_packages.hpp"
#include "updater/package_unpack.hpp"

namespace velmaris::updater {
namespace {
using velmaris::testing::make_tar_gz;
using velmaris::testing::TarEntry;
using velmaris::testing::TempDir;
using velmaris::testing::write_file;
namespace fs = std::filesystem;

TEST(Unpack, WritesFilesFoldersAndInnerLinks) {
    TempDir dir;
    // The name is 127 characters, longer than the 100-byte name field of a plain tar header, so
    // unpacking must handle an extended name.
    const std::string long_name = "lib/" + std::string(120, 'n') + ".so";
    // The type flags are standard tar values: '5' for a directory, '0' for a regular file and '2'
    // for a symbolic link. No entries are given for share/a or share/a/b, yet c.txt must still be
    // written.
    const auto archive = write_file(dir / "p.tar.gz", make_tar_gz({
                                                           {"./", "", '5'},
                                                           {"bin/", "", '5', "", 0755},
                                                           {"bin/velmaris", "#!/bin/sh\necho hi\n", '0', "", 04755},
                                                           {"lib/libx.so.1", "ELF", '0'},
                                                           {"lib/libx.so", "", '2', "libx.so.1"},
                                                           {long_name, "long", '0'},
                                                           {"share/a/b/c.txt", "deep", '0'},
                                                       }));
    const auto out = dir / "install.new";
    ASSERT_TRUE(unpack_package(archive, out));
    EXPECT_EQ(velmaris::testing::read_file(out / "bin/velmaris"), "#!/bin/sh\necho hi\n");
    struct stat info {};
    ASSERT_EQ(::stat((out / "bin/velmaris").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);  // set-id bits dropped
    // The link target is kept exactly as written, relative to the link's own folder.
    EXPECT_EQ(fs::read_symlink(out / "lib/libx.so"), "libx.so.1");
    EXPECT_EQ(velmaris::testing::read_file(out / long_name), "long");
    EXPECT_EQ(velmaris::testing::read_file(out / "share/a/b/c.txt"), "deep");
}

TEST(Unpack, RefusesEntriesThatLeaveTheFolderAndOtherKinds) {
    struct Case {
        TarEntry entry;
        const char* reason;
    };
    // Each case adds one bad entry after a good file. The whole unpack fails with a message naming
    // that entry.
    for (const auto& c : {
             Case{{"../evil", "x"}, "the package holds an entry outside its folder: ../evil"},
             Case{{"a/../../evil", "x"}, "the package holds an entry outside its folder: a/../../evil"},
             Case{{"/etc/evil", "x"}, "the package holds an entry outside its folder: /etc/evil"},
             Case{{"lib/up", "", '2', "../../etc"}, "the package holds a link that leaves its folder: lib/up"},
             Case{{"lib/abs", "", '2', "/etc/passwd"}, "the package holds a link that leaves its folder: lib/abs"},
             Case{{"hard", "", '1', "bin/velmaris"}, "the package holds an entry of a refused kind: hard"},
             Case{{"dev", "", '3'}, "the package holds an entry of a refused kind: dev"},
             Case{{"fifo", "", '6'}, "the package holds an entry of a refused kind: fifo"},
         }) {
        TempDir dir;
        const auto archive = write_file(dir / "p.tar.gz", make_tar_gz({{"ok.txt", "fine"}, c.entry}));
        const auto verdict = unpack_package(archive, dir / "out");
        ASSERT_FALSE(verdict) << c.reason;
        EXPECT_EQ(verdict.error().message, c.reason);
        // No file named evil appears beside the temporary folder or in its parent.
        EXPECT_FALSE(fs::exists(dir / "evil"));
        EXPECT_FALSE(fs::exists(dir.path().parent_path() / "evil"));
    }
}

TEST(Unpack, RefusesTruncatedEmptyAndNonArchives) {
    TempDir dir;
    // 5000 bytes of content make the archive big enough that cutting it in half ends partway
    // through the stream.
    const auto whole = make_tar_gz({{"a.txt", std::string(5000, 'a')}});
    for (const auto& bytes : {whole.substr(0, whole.size() / 2), std::string("not gzip at all"),
                              make_tar_gz({})}) {
        const auto archive = write_file(dir / "p.tar.gz", bytes);
        // The output folder is cleared before each case, so one case's output cannot affect the
        // next.
        fs::remove_all(dir / "out");
        EXPECT_FALSE(unpack_package(archive, dir / "out"));
    }
}

}  // namespace
}  // namespace velmaris::updater
