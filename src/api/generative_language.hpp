// The generative-language service over the program's HTTP client: one
// generateContent POST per call, the key in the query (percent-encoded),
// a total time limit (60 seconds in the program). The address with its key
// never reaches a log line or an error text.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "api/schedule_import.hpp"
#include "core/deployment.hpp"

namespace velmaris::api::schedule_import {

class GenerativeLanguageService final : public ExtractionService {
public:
    GenerativeLanguageService(std::string base_url, std::chrono::milliseconds total_timeout);

    std::expected<ServiceReply, TransportFailure> generate(const std::string& key, const std::string& body) override;

private:
    std::string base_url_;
    std::chrono::milliseconds total_timeout_;
};

inline constexpr std::chrono::seconds kImportTimeLimit{60};

// The service and fallback key of the deployment settings.
std::shared_ptr<ScheduleImportSetup> setup_from(const core::DeploymentSettings& deployment);

}  // namespace velmaris::api::schedule_import
