/*
 * Unit tests for new_uuid_v4 and is_valid_uuid. Fresh ids must be valid, lower case and carry
 * version 4 and the RFC 4122 variant, with no repeats in 200 draws. The validity check accepts
 * either case, but only in the hyphenated 36-character form.
 */
#include <gtest/gtest.h>

#include <set>

#include "core/uuid.hpp"

namespace velmaris::core {
namespace {

TEST(Uuid, NewOnesAreLowerCaseVersionFourAndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const auto id = new_uuid_v4();
        ASSERT_TRUE(is_valid_uuid(id)) << id;
        EXPECT_EQ(id[14], '4') << id;                                  // version
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;  // RFC 4122 variant
        for (char c : id) EXPECT_FALSE(c >= 'A' && c <= 'F') << id;
        seen.insert(id);
    }
    // All 200 ids were distinct.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, ValidityCheck) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The upper-case case has version digit 1, so validity does not depend on the version; the
    // failing cases drop hyphens, change the length by one, use a wrong separator or a non-hex
    // digit.
    for (const auto& c : {
             Case{"1b4e28ba-2fa1-41d2-883f-0016d3cca427", true},
             Case{"1B4E28BA-2FA1-11D2-883F-0016D3CCA427", true},
             Case{"1b4e28ba2fa141d2883f0016d3cca427", false},
             Case{"1b4e28ba-2fa1-41d2-883f-0016d3cca42", false},
             Case{"1b4e28ba-2fa1-41d2-883f-0016d3cca4277", false},
             Case{"1b4e28ba-2fa1-41d2-883f_0016d3cca427", false},
             Case{"1b4e28ba-2fa1-41d2-883f-0016d3cca42g", false},
             Case{"", false},
         })
        EXPECT_EQ(is_valid_uuid(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace velmaris::core
