/*
 * Reads JSON text through the nlohmann SAX parser into a Json tree built by TreeBuilder, which
 * turns the parser's failures into this program's fixed messages with a line and column.
 * CountingIterator feeds the bytes and records in the shared Progress how many have been taken, so
 * each callback can tell where its token ended. When positions are wanted, the builder keeps
 * repeated keys and records value ends in pre-order and key ends in document order. It then walks
 * the finished tree in the same order to store them in a SourceMap keyed by node address.
 */
#include "core/json_reader.hpp"

#include <iterator>
#include <vector>

#include <fmt/format.h>

namespace velmaris::core {
namespace {

// Most containers that may be open at once; opening a 129th nested array or object fails with
// "recursion limit exceeded".
constexpr std::size_t kMaxDepth = 128;

// Counts how many bytes the parser has taken from the text, so that the
// handler can tell where each token ended.
struct Progress {
    const char* begin = nullptr;
    std::size_t consumed = 0;
};

// Input iterator that writes its offset into Progress after each increment; equality compares only
// the position, so the counting iterator still meets an end iterator that has no Progress.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, Progress* progress) : at_(at), progress_(progress) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        if (progress_) progress_->consumed = static_cast<std::size_t>(at_ - progress_->begin);
        return *this;
    }
    CountingIterator operator++(int) {
        auto copy = *this;
        ++*this;
        return copy;
    }
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.at_ == b.at_; }

private:
    const char* at_;
    Progress* progress_;
};

// Line and column after the first `bytes` bytes, computed incrementally
// (queries only move forward).
class PositionCounter {
public:
    explicit PositionCounter(std::string_view text) : text_(text) {}
    TextPosition after(std::size_t bytes) {
        if (bytes < offset_) reset();
        for (; offset_ < bytes && offset_ < text_.size(); ++offset_) {
            if (text_[offset_] == '\n') {
                ++position_.line;
                position_.column = 0;
            } else {
                ++position_.column;
            }
        }
        return position_;
    }

private:
    void reset() {
        offset_ = 0;
        position_ = {};
    }
    std::string_view text_;
    std::size_t offset_ = 0;
    TextPosition position_;
};

// Characters that can end a number token; used to tell when the parser has read one byte past a
// number.
bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
}

enum class Container { Array, Object };

// SAX handler that builds the tree, records positions and keeps the first error message;
// parse_error and a too-deep open return false, which ends the parse.
class TreeBuilder {
public:
    TreeBuilder(Json& root, std::string_view text, Progress& progress, bool keep_positions)
        : root_(root), text_(text), progress_(progress), counter_(text), keep_positions_(keep_positions) {}

    // nlohmann SAX interface
    bool null() { return add_scalar(Json(nullptr)); }
    bool boolean(bool v) { return add_scalar(Json(v)); }
    bool number_integer(Json::number_integer_t v) { return add_number(Json(v)); }
    bool number_unsigned(Json::number_unsigned_t v) { return add_number(Json(v)); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return add_number(Json(v)); }
    bool string(Json::string_t& v) { return add_scalar(Json(std::move(v))); }
    bool binary(Json::binary_t&) { return add_scalar(Json(nullptr)); }
    bool start_object(std::size_t) { return open(Json::object(), Container::Object); }
    bool start_array(std::size_t) { return open(Json::array(), Container::Array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& k) {
        pending_key_ = std::move(k);
        if (keep_positions_) key_ends_.push_back(here());
        return true;
    }
    bool parse_error(std::size_t, const std::string& last_token, const nlohmann::detail::exception& ex) {
        // Classification reads the builder's state as it stands at the failure: open containers
        // and whether the root is finished.
        error_ = classify(ex);
        // After a number the parser has read one character further than the
        // token that was refused; report the token's own end.
        if (!last_token.empty() && is_number_char(last_token.back())) error_consumed_ = number_end();
        return false;
    }

    const std::optional<std::string>& error() const { return error_; }
    // Uses the number's own end if parse_error set one, otherwise the bytes the parser had taken.
    TextPosition error_position() { return counter_.after(error_consumed_.value_or(progress_.consumed)); }

    // Hands the recorded positions to the nodes of the finished tree.
    void assign_positions(SourceMap& map) const {
        // Both counters run across the whole walk, so the nth node in pre-order gets the nth value
        // position and the nth member the nth key position.
        std::size_t value_index = 0;
        std::size_t key_index = 0;
        assign(root_, map, value_index, key_index);
    }

private:
    TextPosition here() { return counter_.after(progress_.consumed); }

    // The parser reads one character past a number, unless the text ended
    // right after it; this is how many bytes the number itself reaches.
    std::size_t number_end() const {
        const std::size_t consumed = progress_.consumed;
        const bool ended = consumed == text_.size() && !text_.empty() && is_number_char(text_.back());
        // In "[12]" the parser has taken 4 bytes when 12 is reported, so the number ends at 3; in
        // "12" it has taken 2, the text's size, and ends at 2.
        return ended || consumed == 0 ? consumed : consumed - 1;
    }

    bool add_number(Json value) {
        if (keep_positions_) value_ends_.push_back(counter_.after(number_end()));
        insert(std::move(value));
        return true;
    }

    // Strings and literals are reported right after their last byte, so the bytes taken so far are
    // their end.
    bool add_scalar(Json value) {
        if (keep_positions_) value_ends_.push_back(here());
        insert(std::move(value));
        return true;
    }

    // The returned pointer stays valid while its container is on the stack, because only the
    // innermost open container gains members until it closes.
    Json* insert(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            root_done_ = true;
            return &root_;
        }
        Json& parent = *stack_.back().node;
        if (stack_.back().kind == Container::Array) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        auto& members = parent.get_ref<Json::object_t&>();
        if (keep_positions_) {
            // Keep repeated keys as separate members; the record reader refuses them.
            auto& vec = static_cast<std::vector<std::pair<const std::string, Json>>&>(members);
            vec.emplace_back(std::move(pending_key_), std::move(value));
            return &vec.back().second;
        }
        // Without positions a repeated key overwrites the earlier member, so the last value wins.
        Json& slot = members[pending_key_];
        slot = std::move(value);
        return &slot;
    }

    // Reserves the container's end slot in pre-order before its children add theirs; close fills
    // it in.
    bool open(Json container, Container kind) {
        if (stack_.size() >= kMaxDepth) {
            error_ = "recursion limit exceeded";
            return false;
        }
        std::size_t index = value_ends_.size();
        if (keep_positions_) value_ends_.emplace_back();
        Json* node = insert(std::move(container));
        // insert marked the root done if this container is the root; it is done only when it
        // closes.
        root_done_ = false;
        stack_.push_back({node, kind, index});
        return true;
    }

    bool close() {
        if (keep_positions_) value_ends_[stack_.back().position_index] = here();
        stack_.pop_back();
        // Once the outermost container closes, any later token error is reported as trailing
        // characters.
        if (stack_.empty()) root_done_ = true;
        return true;
    }

    // Visits nodes in the order their positions were recorded; the index checks leave a node
    // without a position rather than read past the vectors.
    void assign(const Json& node, SourceMap& map, std::size_t& value_index, std::size_t& key_index) const {
        if (value_index < value_ends_.size()) map.set_value_end(node, value_ends_[value_index]);
        ++value_index;
        if (node.is_object()) {
            for (const auto& member : node.get_ref<const Json::object_t&>()) {
                if (key_index < key_ends_.size()) map.set_key_end(member.second, key_ends_[key_index]);
                ++key_index;
                assign(member.second, map, value_index, key_index);
            }
        } else if (node.is_array()) {
            for (const auto& element : node) assign(element, map, value_index, key_index);
        }
    }

    char last_significant_char() const {
        for (std::size_t i = progress_.consumed; i > 0; --i) {
            const char c = text_[i - 1];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
        }
        return '\0';
    }

    // With no container open, or right after ',' or ':', a value was expected; otherwise the
    // innermost container was cut short: "[1," gives "… a value", "[1" gives "… a list", "{" gives
    // "… an object".
    std::string eof_text() const {
        if (stack_.empty()) return "EOF while parsing a value";
        const char last = last_significant_char();
        if (last == ',' || last == ':') return "EOF while parsing a value";
        return stack_.back().kind == Container::Array ? "EOF while parsing a list" : "EOF while parsing an object";
    }

    // Order matters: range and unterminated-string errors come first, and once the root is
    // complete any other failure is "trailing characters", so "[1] x" reports that rather than
    // "expected ident".
    std::string classify(const nlohmann::detail::exception& ex) const {
        const std::string what = ex.what();
        const auto has = [&](std::string_view fragment) { return what.find(fragment) != std::string::npos; };
        // The text ran out inside a literal or number ("tr", "-").
        const bool at_end = progress_.consumed >= text_.size() && !text_.empty() &&
                            std::string_view(" \t\r\n").find(text_.back()) == std::string_view::npos;
        if (ex.id == 406 || has("number overflow")) return "number out of range";
        if (has("missing closing quote")) return "EOF while parsing a string";
        if (has("unexpected end of input")) return eof_text();
        if (root_done_ && stack_.empty()) return "trailing characters";
        if (has("control character")) return "control character (\\u0000-\\u001F) found while parsing a string";
        if (has("after backslash") || has("must be followed by 4 hex digits")) return "invalid escape";
        if (has("surrogate") || has("ill-formed UTF-8")) return "invalid unicode code point";
        if (has("invalid number")) return at_end ? "EOF while parsing a value" : "invalid number";
        if (has("invalid literal")) return at_end ? "EOF while parsing a value" : "expected ident";
        if (has("parsing object key")) return "key must be a string";
        if (has("parsing object separator")) return "expected `:`";
        if (has("parsing object")) return "expected `,` or `}`";
        if (has("parsing array")) return "expected `,` or `]`";
        return "expected value";
    }

    // An open container, with the index of its end slot in value_ends_.
    struct Frame {
        Json* node;
        Container kind;
        std::size_t position_index;
    };

    Json& root_;
    std::string_view text_;
    Progress& progress_;
    PositionCounter counter_;
    bool keep_positions_;
    bool root_done_ = false;
    std::vector<Frame> stack_;
    std::string pending_key_;
    std::vector<TextPosition> value_ends_;
    std::vector<TextPosition> key_ends_;
    std::optional<std::string> error_;
    std::optional<std::size_t> error_consumed_;
};

Status parse_into(std::string_view text, Json& root, SourceMap* positions) {
    if (text.starts_with("\xEF\xBB\xBF")) return fail("expected value" + position_suffix({1, 1}));
    Progress progress{text.data(), 0};
    TreeBuilder builder(root, text, progress, positions != nullptr);
    const CountingIterator first(text.data(), &progress);
    const CountingIterator last(text.data() + text.size(), nullptr);
    bool accepted = false;
    try {
        accepted = Json::sax_parse(first, last, &builder, Json::input_format_t::json, true, false);
    } catch (const std::exception&) {
        return fail("expected value" + position_suffix(builder.error_position()));
    }
    if (!accepted) {
        const auto message = builder.error().value_or("expected value");
        return fail(message + position_suffix(builder.error_position()));
    }
    // Positions are handed out only after a successful parse, when the tree is complete.
    if (positions) builder.assign_positions(*positions);
    return ok();
}

}  // namespace

std::string position_suffix(TextPosition position) {
    return fmt::format(" at line {} column {}", position.line, position.column);
}

// Looks up by node address, so only nodes of the tree the map was filled from have positions.
std::optional<TextPosition> SourceMap::value_end(const Json& node) const {
    const auto it = values_.find(&node);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<TextPosition> SourceMap::key_end(const Json& member_value) const {
    const auto it = keys_.find(&member_value);
    if (it == keys_.end()) return std::nullopt;
    return it->second;
}

Result<std::unique_ptr<ParsedJson>> parse_json_with_positions(std::string_view text) {
    auto parsed = std::make_unique<ParsedJson>();
    VEL_TRY_STATUS(parse_into(text, *parsed->value_, &parsed->positions_));
    return parsed;
}

Result<Json> parse_json(std::string_view text) {
    Json root;
    VEL_TRY_STATUS(parse_into(text, root, nullptr));
    return root;
}

}  // namespace velmaris::core
