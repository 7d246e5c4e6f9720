// Reading a cleaning reply into corrections, and the drift guards that refuse
// a correction which strays from its raw segment in script, length, numbers,
// negation or wording. A refused correction is left out, so its segment keeps
// its raw text. Nothing here fails; lengths count characters, not bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/command_args.hpp"
#include "records/command_results.hpp"

namespace velmaris::transcript_cleaning {

// A JSON array of records, else one JSON record per line, else "[n] text"
// lines; an unreadable reply gives no records.
std::vector<records::CleanedSegment> parse_cleaning_response(std::string_view reply);

// The records that pass every guard, in reply order; a record for an index
// outside the batch passes untested.
std::vector<records::CleanedSegment> reject_drifted_segments(std::vector<records::CleanedSegment> records,
                                                             const std::vector<records::BatchSegment>& segments);

bool script_preserved(std::string_view input, std::string_view output);
bool numbers_preserved(std::string_view input, std::string_view output);
std::vector<std::string> digit_runs(std::string_view text);
std::vector<std::string> number_expressions(std::string_view text);
bool negation_preserved(std::string_view input, std::string_view output);
double bigram_similarity(std::string_view a, std::string_view b);

}  // namespace velmaris::transcript_cleaning
