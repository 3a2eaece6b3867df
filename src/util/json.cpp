/*
 * Parses JSON text under a depth limit, writes it back compactly, and reads typed values out of
 * objects. Both parse functions run the same bounded builder and differ only in raising or
 * dropping its error. The typed readers share one lookup that treats null like a missing key, then
 * check the type before converting, so a wrong type raises an error and does not yield the
 * default.
 */
#include "util/json.h"

namespace cv {

namespace {

// nlohmann's own document builder, refusing containers nested beyond
// kMaxJsonDepth before they are built and keeping the error instead of
// raising nlohmann's (which quotes the input).
class BoundedDocumentBuilder : public nlohmann::detail::json_sax_dom_parser<Json> {
    using Base = nlohmann::detail::json_sax_dom_parser<Json>;

public:
    // False turns off the base's own exceptions. The base fills the root by reference, so the root
    // must outlive the builder.
    explicit BoundedDocumentBuilder(Json &root) : Base(root, false) {}

    // The parser is a template over the handler's type, so these members hide the base's without
    // being virtual. When entering is refused, the base is not called and the returned false stops
    // the parse.
    bool start_object(std::size_t size) { return _enter() && Base::start_object(size); }
    bool start_array(std::size_t size) { return _enter() && Base::start_array(size); }
    bool end_object() {
        // Leaving a container frees its level, so the count follows nesting and not the number of
        // containers: [[],[]] peaks at 2.
        --_depth;
        return Base::end_object();
    }
    bool end_array() {
        --_depth;
        return Base::end_array();
    }
    bool parse_error(std::size_t byte, const std::string &, const Json::exception &error) {
        _error = parseErrorText(byte, error);
        return false;
    }

    const std::string &error() const { return _error; }

private:
    bool _enter() {
        // Level 128 is still accepted, level 129 refused.
        if (++_depth <= kMaxJsonDepth) return true;
        _error = tooDeepErrorText();
        return false;
    }

    int _depth = 0;
    // Stands as the error if parsing stops without either handler having set a text.
    std::string _error = "Malformed JSON";
};

// nullopt with the error's text when the text is no bounded JSON document.
std::optional<Json> parseBounded(const QByteArray &text, std::string &error) {
    Json value;
    BoundedDocumentBuilder builder(value);
    // On failure the partly built value is dropped with this scope, so callers get a whole
    // document or none.
    if (Json::sax_parse(text.constBegin(), text.constEnd(), &builder)) return value;
    error = builder.error();
    return std::nullopt;
}

} // namespace

std::string tooDeepErrorText() {
    return "Malformed JSON: nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

std::string parseErrorText(std::size_t byte, const Json::exception &error) {
    const std::string where = "Malformed JSON at byte " + std::to_string(byte);
    // nlohmann's id 406 is its out-of-range error for numbers, and 101 is its syntax error; for
    // other ids only the number is reported.
    if (error.id == 406) return where + ": number out of range";
    if (error.id != 101) return where + ": error " + std::to_string(error.id);
    // "[json.exception.parse_error.101] parse error at line 1, column 2: <kind>; last read: '<input>'"
    const std::string what = error.what();
    const std::size_t position = what.find("parse error at");
    // Searching from the position phrase onward skips the bracketed prefix. If nlohmann's wording
    // does not match, the generic text below is used, so its message is not passed on whole.
    const std::size_t colon = position == std::string::npos ? position : what.find(": ", position);
    if (colon == std::string::npos) return where + ": syntax error";
    const std::size_t quote = what.find("; last read:", colon);
    // Keeps what lies between the two marks: with the colon at 60 and "; last read:" at 90, it
    // takes 28 characters from 62. The cut also drops anything after the quoted input.
    return where + ": " + what.substr(colon + 2, quote == std::string::npos ? std::string::npos : quote - colon - 2);
}

Json parseJson(const QByteArray &text) {
    std::string error;
    auto value = parseBounded(text, error);
    if (!value) throw JsonTypeError(error);
    return std::move(*value);
}

std::optional<Json> tryParseJson(const QByteArray &text) {
    std::string error;
    return parseBounded(text, error);
}

QByteArray dumpJson(const Json &value) {
    // -1 means no line breaks or indentation, and false leaves non-ASCII characters as UTF-8. The
    // replace handler writes U+FFFD for invalid UTF-8, where the default would raise an exception.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

namespace json {

namespace {
// The pointer leads into the caller's object and holds only while that object lives unchanged; the
// readers copy the value out before returning.
const Json *find(const Json &object, const char *key) {
    if (!object.is_object()) throw JsonTypeError(std::string("Expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

// Being noreturn, it lets each reader convert right after the check. The message names the key and
// the expected type, not the value found.
[[noreturn]] void wrongType(const char *key, const char *expected) {
    throw JsonTypeError(std::string("\"") + key + "\" must be " + expected);
}
} // namespace

bool isMissing(const Json &object, const char *key) {
    // Unlike the readers, this answers for a non-object too instead of raising an error.
    if (!object.is_object()) return true;
    auto it = object.find(key);
    return it == object.end() || it->is_null();
}

QString string(const Json &object, const char *key, const QString &fallback) {
    // An empty text that is present comes back empty; the fallback is for missing or null only.
    return optionalString(object, key).value_or(fallback);
}

std::optional<QString> optionalString(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) wrongType(key, "a text");
    return QString::fromStdString(value->get<std::string>());
}

qint64 integer(const Json &object, const char *key, qint64 fallback) {
    return optionalInteger(object, key).value_or(fallback);
}

std::optional<qint64> optionalInteger(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
    // Judged by how the number was written: 1 passes, while 1.0 is a float and is refused.
    if (!value->is_number_integer()) wrongType(key, "an integer");
    return value->get<qint64>();
}

double number(const Json &object, const char *key, double fallback) {
    return optionalNumber(object, key).value_or(fallback);
}

std::optional<double> optionalNumber(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
    // Integers count as numbers too, so 3 is read as 3.0.
    if (!value->is_number()) wrongType(key, "a number");
    return value->get<double>();
}

bool boolean(const Json &object, const char *key, bool fallback) {
    const Json *value = find(object, key);
    if (!value) return fallback;
    if (!value->is_boolean()) wrongType(key, "a truth value");
    return value->get<bool>();
}

QStringList stringList(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return {};
    if (!value->is_array()) wrongType(key, "a list");
    QStringList out;
    for (const auto &item : *value) {
        // One item of another type, null included, fails the whole list; no shortened list is
        // returned.
        if (!item.is_string()) wrongType(key, "a list of texts");
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

std::optional<Json> object(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_object()) wrongType(key, "an object");
    // Returns a deep copy, so changes to it do not reach the document it came from.
    return *value;
}

std::optional<Json> array(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) wrongType(key, "a list");
    return *value;
}

QString scalarText(const Json &value) {
    // Texts are taken out directly because dumping them would add quotes and escapes.
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return QStringLiteral("null");
    return QString::fromStdString(value.dump());
}

std::optional<QString> idText(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
    // No type check here: 7 and "7" both give the id "7". Only a non-object around the key raises
    // an error.
    return scalarText(*value);
}

QString idTextOr(const Json &object, const char *key, const QString &fallback) {
    return idText(object, key).value_or(fallback);
}

Json orNull(const std::optional<QString> &value) {
    // Only an absent value becomes null; an empty QString is written as "".
    if (!value) return nullptr;
    return value->toStdString();
}

} // namespace json
} // namespace cv
