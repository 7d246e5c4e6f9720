#include "telemetry/crash_report_client.hpp"

namespace velmaris::telemetry {

EnvelopeTransport http_envelope_transport() {
    return [](const EnvelopePost&) -> core::Status { return core::fail("no HTTP client in this build"); };
}

}  // namespace velmaris::telemetry
