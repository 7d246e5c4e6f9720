/*
 * Turns a timetable image into class entries without storing anything. import_command reads the
 * arguments and picks a key: the argument first, then the stored "google" key, then the fallback
 * in the managed ScheduleImportSetup. It then hands the image to import_schedule. import_schedule
 * builds a JSON request carrying the instruction, the inline Base64 image and a response schema,
 * and sends it through the setup's ExtractionService. The reply is judged in a fixed order:
 * transport, HTTP status, envelope, first candidate's text, schedule JSON. convert_entries then
 * maps day names to weekday numbers and 12-hour to 24-hour times. Any failing stage ends the
 * import with its message, and no partial list is returned.
 */
#include "api/schedule_import.hpp"

#include <sodium.h>

#include <charconv>
#include <map>

#include "api/school_support.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/unicode.hpp"
#include "database/repositories/setting.hpp"

namespace velmaris::api::schedule_import {
namespace {

using core::Json;
using framework::Invocation;

constexpr std::string_view kTarget = "app_lib::api::schedule_import";

// Whitespace-only text counts as blank, as does the empty string.
bool blank(std::string_view text) { return core::unicode::trim(text).empty(); }

// Digits with one optional leading "+", fitting 32 bits.
std::optional<std::uint32_t> clock_number(std::string_view piece) {
    // std::from_chars on an unsigned type rejects a leading '+', so it is dropped here. The digit
    // loop then rejects '-', spaces and anything else. For example, "+7" and "07" give 7, while
    // "+", "" and "7 " give nothing.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    for (const char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    // Digits that overflow 32 bits, such as "4294967296", make from_chars report an error, and the
    // piece is refused.
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

Json string_schema() { return Json{{"type", "STRING"}}; }

}  // namespace

// The wording asks for English day names and 'H:MM AM/PM' times, the forms that
// day_name_to_weekday and parse_12h_time accept.
const std::string_view kExtractionInstruction =
    "Extract every academic class/course from the schedule image.\n"
    "Instructions:\n"
    "1. Go through EACH day column one by one (Monday, Tuesday, etc.).\n"
    "2. For each column, list EVERY class block from top to bottom.\n"
    "3. Read the exact time text printed on each class block \u2014 do not estimate from grid position.\n"
    "4. If a class repeats on multiple days, include a separate entry for EACH day.\n"
    "5. Ignore non-class items like study sessions, breakfast, planning, or travel.\n"
    "6. For day, use only the day of the week (e.g. 'Monday'), not dates.\n"
    "7. For times, use the format 'H:MM AM/PM' (e.g. '8:00 AM', '1:30 PM').\n"
    "8. For location, use the room/building info shown.\n"
    "9. For instructor, use the professor/teacher name shown on the class block. If none is visible, use an empty "
    "string.\n"
    "Only include classes you can clearly see in the image. Do not infer or duplicate entries.";

// An argument such as "  abc " yields "abc", while a blank argument falls through to the stored
// "google" key. A failed, absent or blank stored key falls through to the fallback, which can be
// empty; import_command checks for that.
std::string choose_key(const std::optional<std::string>& api_key, const database::sql::Pool& pool,
                       const std::string& fallback_key) {
    if (api_key && !blank(*api_key)) return std::string(core::unicode::trim(*api_key));
    const auto stored = database::repositories::SettingsRepository::get_api_key(pool, "google");
    if (stored && *stored && !blank(**stored)) return std::string(core::unicode::trim(**stored));
    return fallback_key;
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) return {};
    // The encoded length counts libsodium's terminating NUL. For 3 bytes, 5 characters are
    // allocated, and the resize keeps the 4 before the NUL.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// The response schema demands an object whose required "classes" array holds items with six string
// fields, all of them required. The instruction travels as system_instruction, and the user
// content is the inline image followed by a short text part.
std::string build_request_body(std::string_view media_type, const std::vector<std::uint8_t>& image) {
    static const std::vector<std::string> fields{"course_name", "instructor", "day",
                                                 "start_time",  "end_time",   "location"};
    Json item_properties = Json::object();
    for (const auto& field : fields) item_properties[field] = string_schema();
    // Limiting day to the seven capitalised English names keeps the model's output within what
    // day_name_to_weekday accepts.
    item_properties["day"]["enum"] =
        Json::array({"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"});
    Json required = Json::array();
    for (const auto& field : fields) required.push_back(field);

    Json body = Json::object();
    body["system_instruction"] = Json{{"parts", Json::array({Json{{"text", std::string(kExtractionInstruction)}}})}};
    body["contents"] = Json::array({Json{
        {"parts", Json::array({Json{{"inline_data", Json{{"mime_type", std::string(media_type)},
                                                         {"data", base64(image)}}}},
                               Json{{"text", "Extract all classes from this schedule image."}}})}}});
    body["generationConfig"] = Json{
        {"response_mime_type", "application/json"},
        {"response_schema",
         Json{{"type", "OBJECT"},
              {"properties",
               Json{{"classes", Json{{"type", "ARRAY"},
                                     {"items", Json{{"type", "OBJECT"},
                                                    {"properties", item_properties},
                                                    {"required", required}}}}}}},
              {"required", Json::array({"classes"})}}}};
    return core::to_compact_text(body);
}

// For example, 404 gives "404 Not Found", and 418, which is not in the table, gives "418 <unknown
// status code>".
std::string status_text(int status) {
    static const std::map<int, std::string_view> reasons{
        {100, "Continue"},           {101, "Switching Protocols"},   {200, "OK"},
        {201, "Created"},            {202, "Accepted"},              {204, "No Content"},
        {301, "Moved Permanently"},  {302, "Found"},                 {304, "Not Modified"},
        {307, "Temporary Redirect"}, {308, "Permanent Redirect"},    {400, "Bad Request"},
        {401, "Unauthorized"},       {402, "Payment Required"},      {403, "Forbidden"},
        {404, "Not Found"},          {405, "Method Not Allowed"},    {406, "Not Acceptable"},
        {408, "Request Timeout"},    {409, "Conflict"},              {410, "Gone"},
        {411, "Length Required"},    {412, "Precondition Failed"},   {413, "Payload Too Large"},
        {414, "URI Too Long"},       {415, "Unsupported Media Type"}, {422, "Unprocessable Entity"},
        {425, "Too Early"},          {426, "Upgrade Required"},      {428, "Precondition Required"},
        {429, "Too Many Requests"},  {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},                      {500, "Internal Server Error"},
        {501, "Not Implemented"},    {502, "Bad Gateway"},           {503, "Service Unavailable"},
        {504, "Gateway Timeout"},    {505, "HTTP Version Not Supported"}};
    const auto found = reasons.find(status);
    return fmt::format("{} {}", status, found != reasons.end() ? found->second : "<unknown status code>");
}

// Sunday is 0, so "Monday" gives 1 and "SATURDAY" gives 6. Case is ignored, but there is no
// trimming, so " Monday" fails as InvalidInput.
core::Result<std::uint8_t> day_name_to_weekday(std::string_view day) {
    static constexpr std::array<std::string_view, 7> kDays{"sunday",   "monday", "tuesday", "wednesday",
                                                           "thursday", "friday", "saturday"};
    const auto lowered = core::unicode::to_lower(day);
    for (std::size_t i = 0; i < kDays.size(); ++i)
        if (lowered == kDays[i]) return static_cast<std::uint8_t>(i);
    return core::fail(fmt::format("Unknown day name: '{}'", day), core::ErrorKind::InvalidInput);
}

core::Result<std::string> parse_12h_time(std::string_view time) {
    const auto refuse = [&](std::string_view form) {
        return core::fail(fmt::vformat(form, fmt::make_format_args(time)), core::ErrorKind::InvalidInput);
    };
    // Trimming and upper-casing first make "8:00am", " 8:00 AM " and "8:00 AM" equivalent.
    std::string text = core::unicode::to_upper(core::unicode::trim(time));
    if (!text.ends_with("AM") && !text.ends_with("PM")) return refuse("Time '{}' missing AM/PM suffix");
    // Whether the time is afternoon is decided from the suffix before the suffixes are stripped.
    const bool afternoon = text.ends_with("PM");
    while (text.ends_with("PM")) text.resize(text.size() - 2);
    while (text.ends_with("AM")) text.resize(text.size() - 2);
    const std::string_view clock = core::unicode::trim(text);
    const auto colon = clock.find(':');
    // Exactly one colon is allowed, so "8" and "8:00:00" are both refused.
    if (colon == std::string_view::npos || clock.find(':', colon + 1) != std::string_view::npos)
        return refuse("Time '{}' not in H:MM format");
    const auto hour = clock_number(clock.substr(0, colon));
    if (!hour) return refuse("Invalid hour in '{}'");
    const auto minute = clock_number(clock.substr(colon + 1));
    if (!minute) return refuse("Invalid minute in '{}'");
    // Hours 1 to 12 and minutes 0 to 59 pass. For example, "0:30 AM" and "12:60 PM" are refused.
    if (*hour == 0 || *hour > 12 || *minute > 59) return refuse("Time '{}' out of range");
    std::uint32_t hour24 = *hour;
    // 12 PM stays 12, 12 AM becomes 0, and other PM hours gain 12. So "1:30 PM" gives "13:30",
    // "12:05 AM" gives "00:05" and "8:00 AM" gives "08:00" with zero padding.
    if (afternoon) hour24 = *hour == 12 ? 12 : *hour + 12;
    else if (*hour == 12) hour24 = 0;
    return fmt::format("{:02}:{:02}", hour24, *minute);
}

// Converts entries in order. The first day or time that fails is logged and its error returned, so
// the caller never sees a partial list.
core::Result<std::vector<records::ImportedClassEntry>> convert_entries(const records::ExtractedSchedule& schedule) {
    std::vector<records::ImportedClassEntry> out;
    out.reserve(schedule.classes.size());
    for (const auto& entry : schedule.classes) {
        auto weekday = day_name_to_weekday(entry.day);
        if (!weekday) {
            core::log::error(kTarget, "Day conversion error: {}", weekday.error().message);
            return core::fail(std::move(weekday).error());
        }
        auto start = parse_12h_time(entry.start_time);
        if (!start) {
            core::log::error(kTarget, "Time conversion error for start '{}': {}", entry.start_time,
                             start.error().message);
            return core::fail(std::move(start).error());
        }
        auto end = parse_12h_time(entry.end_time);
        if (!end) {
            core::log::error(kTarget, "Time conversion error for end '{}': {}", entry.end_time, end.error().message);
            return core::fail(std::move(end).error());
        }
        out.push_back({entry.course_name, entry.instructor, *weekday, std::move(*start), std::move(*end),
                       entry.location});
    }
    return out;
}

// Each stage below returns as soon as it fails, and later stages assume the earlier checks passed.
core::Result<std::vector<records::ImportedClassEntry>> import_schedule(ExtractionService& service,
                                                                      const std::string& key,
                                                                      std::string_view media_type,
                                                                      const std::vector<std::uint8_t>& image) {
    const auto body = build_request_body(media_type, image);
    auto reply = service.generate(key, body);
    if (!reply) {
        // A failure to create the client is returned unlogged and without the Retryable kind. A
        // failed send is logged and marked Retryable.
        if (reply.error().stage == TransportFailure::Stage::CreateClient)
            return core::fail(fmt::format("Failed to create HTTP client: {}", reply.error().cause));
        core::log::error(kTarget, "Gemini API request failed: {}", reply.error().cause);
        return core::fail(fmt::format("Failed to reach Google API: {}", reply.error().cause),
                          core::ErrorKind::Retryable);
    }
    // Any status outside 200 to 299 fails with the status text and the body. The body is empty
    // when it could not be read.
    if (reply->status < 200 || reply->status > 299) {
        const std::string text = reply->body_error ? std::string() : reply->body;
        const auto status = status_text(reply->status);
        core::log::error(kTarget, "Gemini API error {}: {}", status, text);
        return core::fail(fmt::format("Google API returned error {}: {}", status, text));
    }
    // For a 2xx status, an unreadable body becomes a parse failure with the read error as its
    // message.
    auto response = reply->body_error ? core::Result<records::GeminiResponse>(core::fail(*reply->body_error))
                                      : core::record::from_text<records::GeminiResponse>(reply->body);
    if (!response) {
        core::log::error(kTarget, "Failed to parse Gemini response: {}", response.error().message);
        return core::fail(response.error().prefixed("Failed to parse API response: "));
    }
    // An error object inside a 2xx envelope still fails the import.
    if (response->error) return core::fail(fmt::format("Google API error: {}", response->error->message));
    // Only the first part of the first candidate is used; any other candidates or parts are
    // ignored.
    const std::string* text = nullptr;
    if (response->candidates && !response->candidates->empty()) {
        const auto& parts = response->candidates->front().content.parts;
        if (!parts.empty() && parts.front().text) text = &*parts.front().text;
    }
    if (!text) return core::fail("No content in API response");
    core::log::info(kTarget, "Gemini response text length: {}", text->size());

    auto schedule = core::record::from_text<records::ExtractedSchedule>(*text);
    if (!schedule) {
        // The raw model text is logged when it is not valid schedule JSON, to show what the model
        // returned.
        core::log::error(kTarget, "Failed to parse schedule JSON: {} \u2014 raw: {}", schedule.error().message, *text);
        return core::fail(schedule.error().prefixed("Failed to parse extracted schedule: "));
    }
    // An empty class list is reported as a failure with a hint for the user, not as an empty
    // success.
    if (schedule->classes.empty())
        return core::fail("No classes found in the image. Try a clearer screenshot of your schedule.");
    auto entries = VEL_TRY(convert_entries(*schedule));
    core::log::info(kTarget, "Successfully extracted {} class entries from schedule image", entries.size());
    return entries;
}

namespace {

// The image arrives as raw bytes and is encoded only in build_request_body. school_pool supplies
// the database used for the stored key.
core::Result<std::vector<records::ImportedClassEntry>> import_command(Invocation& inv) {
    const auto image = VEL_TRY(inv.arg<std::vector<std::uint8_t>>("imageBytes"));
    const auto media_type = VEL_TRY(inv.arg<std::string>("mediaType"));
    const auto api_key = VEL_TRY(inv.optional_arg<std::string>("apiKey"));
    const auto pool = VEL_TRY(school_pool(inv));
    core::log::info(kTarget, "api_school_import_schedule_from_image: {} bytes, type={}", image.size(), media_type);

    const auto setup = inv.state().try_get<ScheduleImportSetup>();
    // Without a managed setup the fallback is empty, so only an argument or a stored key can then
    // supply one.
    const std::string fallback = setup ? setup->fallback_key : std::string();
    const auto key = choose_key(api_key, pool, fallback);
    // An installation without a fallback key and a user without a stored one.
    if (key.empty()) return core::fail("No Google API key is configured", core::ErrorKind::InvalidInput);
    // The key is checked before the service, so a missing key is reported even in a build without
    // a service.
    if (!setup || !setup->service)
        return core::fail("Failed to create HTTP client: no HTTP client is available in this build");
    return import_schedule(*setup->service, key, media_type, image);
}

}  // namespace

// This file registers only one command.
core::Status attach_commands(framework::CommandRegistry& registry) {
    return registry.attach("api_school_import_schedule_from_image", import_command);
}

}  // namespace velmaris::api::schedule_import
