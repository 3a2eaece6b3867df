/*
 * Reads one JSON value in a single forward pass by recursive descent. A cursor shared by all the
 * parsing methods moves from the start of the text to its end, and _value picks the method from
 * the next character. Whatever a method does not handle throws Unread, which drops the partly
 * built tree and makes read answer nothing.
 */
#include "data/services/history/json_quick_reader.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace cv::json_quick_reader {

namespace {

using Members = Json::object_t::Container;

// Deeper texts go to the full parser, which does not recurse.
constexpr int kMaxDepth = 32;
// At most 18 digits always fit a 64-bit integer.
constexpr int kMaxDigits = 18;
// Room for a stored message's keys at once, so its members are not moved
// again and again while it grows.
constexpr std::size_t kElementKeys = 16;

// Carries no detail because the caller parses the text again with the full parser; read catches
// it, so it stays within this file.
struct Unread {};

class Reader {
public:
    // Only the two pointers are kept, so the text must stay in memory until document returns.
    Reader(const char *begin, const char *end) : _at(begin), _end(end) {}

    Json document() {
        _skipSpace();
        Json value = _value(0);
        _skipSpace();
        // Anything left after the value, as in "1 2", gives up the whole text.
        if (_at != _end) throw Unread{};
        return value;
    }

private:
    const char *_at;
    const char *_end;

    void _skipSpace() {
        while (_at != _end && (*_at == ' ' || *_at == '\n' || *_at == '\r' || *_at == '\t'))
            ++_at;
    }

    char _peek() const {
        if (_at == _end) throw Unread{};
        return *_at;
    }

    void _expect(char c) {
        if (_peek() != c) throw Unread{};
        ++_at;
    }

    void _literal(const char *word, std::size_t length) {
        // The remaining length is compared first, so memcmp cannot read past _end.
        if (std::size_t(_end - _at) < length || std::memcmp(_at, word, length) != 0) throw Unread{};
        _at += length;
    }

    // `depth` counts the containers already open around the value: document passes 0, so the
    // outermost object or array has depth 1 and one at depth 33 is refused.
    Json _value(int depth) {
        switch (_peek()) {
        case '{':
            return _object(depth + 1);
        case '[':
            return _array(depth + 1);
        case '"':
            return Json(_string());
        case 't':
            _literal("true", 4);
            return Json(true);
        case 'f':
            _literal("false", 5);
            return Json(false);
        case 'n':
            _literal("null", 4);
            return Json(nullptr);
        default:
            // Any other character lands here too; with no digit to read, _integer refuses it.
            return _integer();
        }
    }

    Json _object(int depth) {
        if (depth > kMaxDepth) throw Unread{};
        ++_at;
        Json object(Json::value_t::object);
        // Members are appended straight to the underlying container, so nothing but the loop below
        // looks for a repeated key.
        Members &members = object.get_ref<Json::object_t &>();
        if (depth == 1) members.reserve(kElementKeys);
        _skipSpace();
        if (_peek() == '}') {
            ++_at;
            return object;
        }
        for (;;) {
            _skipSpace();
            if (_peek() != '"') throw Unread{};
            std::string key = _string();
            // Keys are compared after their escapes are resolved, so "a/b" and "a\/b" count as the
            // same key.
            for (const auto &member : members)
                if (member.first == key) throw Unread{};
            _skipSpace();
            _expect(':');
            _skipSpace();
            members.emplace_back(std::move(key), _value(depth));
            _skipSpace();
            const char next = _peek();
            ++_at;
            if (next == '}') return object;
            // After a comma the loop insists on another quoted key, so {"a":1,} is refused.
            if (next != ',') throw Unread{};
        }
    }

    Json _array(int depth) {
        if (depth > kMaxDepth) throw Unread{};
        ++_at;
        Json array(Json::value_t::array);
        auto &elements = array.get_ref<Json::array_t &>();
        _skipSpace();
        if (_peek() == ']') {
            ++_at;
            return array;
        }
        for (;;) {
            _skipSpace();
            // In "[1,]" the value after the comma would be "]", which ends in _integer without a
            // digit and is refused.
            elements.push_back(_value(depth));
            _skipSpace();
            const char next = _peek();
            ++_at;
            if (next == ']') return array;
            if (next != ',') throw Unread{};
        }
    }

    // Integers only, as nlohmann keeps them: unsigned when not negative.
    Json _integer() {
        const bool negative = _peek() == '-';
        if (negative) ++_at;
        const char *digits = _at;
        while (_at != _end && *_at >= '0' && *_at <= '9')
            ++_at;
        const auto count = _at - digits;
        // Refuses a lone "-", more than 18 digits and leading zeros: "0" passes, "007" does not.
        if (count == 0 || count > kMaxDigits || (digits[0] == '0' && count > 1)) throw Unread{};
        // The digit loop stops at the point in "12.5"; returning here would read the number as 12.
        if (_at != _end && (*_at == '.' || *_at == 'e' || *_at == 'E')) throw Unread{};
        std::uint64_t value = 0;
        for (const char *d = digits; d != _at; ++d)
            value = value * 10 + std::uint64_t(*d - '0');
        if (!negative) return Json(value);
        if (value == 0) throw Unread{}; // "-0": left to the full parser
        // The value is at most 999999999999999999, so neither the cast nor the negation can
        // overflow.
        return Json(-std::int64_t(value));
    }

    // The string whose opening quote is at _at. Text runs without quote,
    // backslash, control or non-ASCII byte are copied as a whole.
    std::string _string() {
        ++_at;
        std::string out;
        for (;;) {
            const char *run = _at;
            while (_at != _end) {
                // Where char is signed, a byte from 0x80 up would be negative and pass for a
                // control character, hence the unsigned comparison.
                const auto c = static_cast<unsigned char>(*_at);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
                ++_at;
            }
            out.append(run, std::size_t(_at - run));
            // A string that ends without its closing quote makes _peek throw here.
            const auto c = static_cast<unsigned char>(_peek());
            if (c == '"') {
                ++_at;
                return out;
            }
            if (c == '\\') {
                out.push_back(_escape());
            } else if (c >= 0x80) {
                _utf8(out);
            } else {
                throw Unread{}; // a raw control character
            }
        }
    }

    // Entered with _at on the backslash and left with it after the escape's letter, so _string can
    // start its next run there.
    char _escape() {
        ++_at;
        const char c = _peek();
        ++_at;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            return c;
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        default:
            throw Unread{}; // \u and anything malformed
        }
    }

    // One well-formed UTF-8 sequence (no overlong form, no surrogate, at
    // most U+10FFFF), copied.
    void _utf8(std::string &out) {
        // Leaves _at on the lead byte until the whole sequence is checked. The lead sets the
        // length and, for some leads, a narrower range for the second byte.
        const auto lead = static_cast<unsigned char>(*_at);
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms; a stray
        // continuation byte (0x80 to 0xBF) matches no branch and is refused.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            // After 0xED a second byte from 0xA0 up would encode a surrogate: ED A0 80 would be
            // U+D800.
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            throw Unread{};
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (_end - _at < length) throw Unread{};
        for (int k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(_at[k]);
            const unsigned char from = k == 1 ? low : 0x80;
            const unsigned char to = k == 1 ? high : 0xBF;
            if (c < from || c > to) throw Unread{};
        }
        out.append(_at, std::size_t(length));
        _at += length;
    }
};

} // namespace

std::optional<Json> read(const char *begin, const char *end) {
    // Only Unread becomes an empty answer; other exceptions, such as a failed allocation, reach
    // the caller.
    try {
        return Reader(begin, end).document();
    } catch (const Unread &) {
        return std::nullopt;
    }
}

} // namespace cv::json_quick_reader
