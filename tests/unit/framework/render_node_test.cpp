/*
 * Checks that has_render_node reports a GPU only when the given device folder holds a renderD
 * entry. A card entry alone, or a folder with no entries, does not count, and a missing folder
 * yields false rather than an error. Each case writes its entries as empty files in a fresh
 * temporary folder and passes that folder.
 */
#include <gtest/gtest.h>

#include "framework/render_node.hpp"
#include "support/temp_dir.hpp"

namespace velmaris::framework {
namespace {

namespace fs = std::filesystem;

TEST(RenderNode, OnlyARenderNodeCountsAsAGpu) {
    struct Case {
        const char* what;
        std::vector<const char*> entries;
        bool gpu;
    };
    const std::vector<Case> cases = {
        {"no devices", {}, false},
        {"a display-only card", {"card0", "by-path"}, false},
        {"a card with its render node", {"card0", "renderD128"}, true},
        {"a render node alone", {"renderD129"}, true},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        for (const char* entry : c.entries) testing::write_file(dir / entry, "");
        EXPECT_EQ(has_render_node(dir.path()), c.gpu) << c.what;
    }
    testing::TempDir dir;
    EXPECT_FALSE(has_render_node(dir / "missing")) << "no /dev/dri at all";
}

}  // namespace
}  // namespace velmaris::framework
