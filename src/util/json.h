#pragma once
// Wire and stored JSON keeps its key order (nlohmann's ordered_json), and is
// read strictly: a missing or null key takes the default, a value of another
// JSON type fails the whole record with JsonTypeError.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace cv {

using Json = nlohmann::ordered_json;

class JsonTypeError : public std::runtime_error {
public:
    explicit JsonTypeError(const std::string &what) : std::runtime_error(what) {}
};

inline std::string toStd(const QString &text) { return text.toStdString(); }
inline QString toQt(const std::string &text) { return QString::fromStdString(text); }

// Containers nested deeper than this are refused while parsing: writing and
// walking a document recurse once per level.
inline constexpr int kMaxJsonDepth = 128;

// Parses UTF-8 JSON text; raises JsonTypeError on malformed or too deeply
// nested input. The error tells where and what went wrong, never the text
// itself (it may be a secret, and errors end up in logs).
Json parseJson(const QByteArray &text);
// Parses, answering nullopt on malformed or too deeply nested input.
std::optional<Json> tryParseJson(const QByteArray &text);
// The error of a parse, without the input nlohmann's own messages quote
// ("last read: '<text>'"): "Malformed JSON at byte N: <kind>".
std::string parseErrorText(std::size_t byte, const Json::exception &error);
// The error of a document nested deeper than kMaxJsonDepth.
std::string tooDeepErrorText();
// Compact UTF-8 text (no spaces), as the peers and stored files expect.
QByteArray dumpJson(const Json &value);

namespace json {

// True when `key` is absent or null.
bool isMissing(const Json &object, const char *key);

// Each reader raises JsonTypeError when the key holds another JSON type, and
// answers the default when the key is missing or null.
QString string(const Json &object, const char *key, const QString &fallback = {});
std::optional<QString> optionalString(const Json &object, const char *key);
qint64 integer(const Json &object, const char *key, qint64 fallback = 0);
std::optional<qint64> optionalInteger(const Json &object, const char *key);
double number(const Json &object, const char *key, double fallback = 0);
std::optional<double> optionalNumber(const Json &object, const char *key);
bool boolean(const Json &object, const char *key, bool fallback = false);
QStringList stringList(const Json &object, const char *key);
// An object or array under `key`; missing or null answers nullopt.
std::optional<Json> object(const Json &object, const char *key);
std::optional<Json> array(const Json &object, const char *key);

// The text form of any JSON value that names an id: a text as it stands, a
// number as its decimal text, anything else (true, an object) as its JSON
// text; missing or null gives nullopt.
std::optional<QString> idText(const Json &object, const char *key);
QString idTextOr(const Json &object, const char *key, const QString &fallback = {});

// Text form of a scalar JSON value as a dynamic language would print it.
QString scalarText(const Json &value);

// Optional values written as null when absent.
Json orNull(const std::optional<QString> &value);

} // namespace json
} // namespace cv

// Lets QString values go straight into Json objects: json["k"] = qstring.
namespace nlohmann {
template <> struct adl_serializer<QString> {
    static void to_json(ordered_json &j, const QString &value) { j = value.toStdString(); }
    static void from_json(const ordered_json &j, QString &value) {
        value = QString::fromStdString(j.get<std::string>());
    }
    static void to_json(json &j, const QString &value) { j = value.toStdString(); }
    static void from_json(const json &j, QString &value) { value = QString::fromStdString(j.get<std::string>()); }
};
} // namespace nlohmann
