// A throw-away self-signed certificate for TLS fakes, made in memory.
#pragma once

#include <string>

namespace velmaris::testing {

struct TestCertificate {
    std::string cert_pem;
    std::string key_pem;
};

// Valid for a day, for the one DNS name given (subject and alternative name).
TestCertificate make_test_certificate(const std::string& dns_name);

}  // namespace velmaris::testing
