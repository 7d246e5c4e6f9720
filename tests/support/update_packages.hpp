// Update packages for tests: gzip tar archives built entry by entry (hostile
// ones included: names that leave the folder, links, devices) and minisign
// key pairs and signatures made with the minisign program.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace velmaris::testing {

struct TarEntry {
    std::string name{};
    std::string content{};   // for files
    char type = '0';         // '0' file, '5' folder, '2' symbolic link, '1' hard link, '3' device …
    std::string link{};      // target of a link
    unsigned mode = 0644;
};

// The bytes of a gzip-compressed ustar archive of `entries` (long names as GNU 'L' entries).
std::string make_tar_gz(const std::vector<TarEntry>& entries);

class MinisignKey {
public:
    MinisignKey();  // a fresh unencrypted key pair

    // base64 of the public-key file: the updater's key setting.
    std::string public_key_setting() const;
    // base64 of the signature file of `data`; `prehashed` false makes a legacy "Ed" signature.
    std::string sign(const std::string& data, bool prehashed = true) const;

private:
    TempDir dir_{"velmaris-minisign"};
};

std::string base64(const std::string& bytes);

}  // namespace velmaris::testing
