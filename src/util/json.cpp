#include "util/json.h"

namespace cv {

Json parseJson(const QByteArray &text) {
    try {
        return Json::parse(text.constBegin(), text.constEnd());
    } catch (const Json::exception &e) {
        throw JsonTypeError(std::string("Malformed JSON: ") + e.what());
    }
}

std::optional<Json> tryParseJson(const QByteArray &text) {
    Json value = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

QByteArray dumpJson(const Json &value) {
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

namespace json {

namespace {
const Json *find(const Json &object, const char *key) {
    if (!object.is_object()) throw JsonTypeError(std::string("Expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

[[noreturn]] void wrongType(const char *key, const char *expected) {
    throw JsonTypeError(std::string("\"") + key + "\" must be " + expected);
}
} // namespace

bool isMissing(const Json &object, const char *key) {
    if (!object.is_object()) return true;
    auto it = object.find(key);
    return it == object.end() || it->is_null();
}

QString string(const Json &object, const char *key, const QString &fallback) {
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
    if (!value->is_number_integer()) wrongType(key, "an integer");
    return value->get<qint64>();
}

double number(const Json &object, const char *key, double fallback) {
    return optionalNumber(object, key).value_or(fallback);
}

std::optional<double> optionalNumber(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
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
        if (!item.is_string()) wrongType(key, "a list of texts");
        out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

std::optional<Json> object(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_object()) wrongType(key, "an object");
    return *value;
}

std::optional<Json> array(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_array()) wrongType(key, "a list");
    return *value;
}

QString scalarText(const Json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return QStringLiteral("null");
    return QString::fromStdString(value.dump());
}

std::optional<QString> idText(const Json &object, const char *key) {
    const Json *value = find(object, key);
    if (!value) return std::nullopt;
    return scalarText(*value);
}

QString idTextOr(const Json &object, const char *key, const QString &fallback) {
    return idText(object, key).value_or(fallback);
}

Json orNull(const std::optional<QString> &value) {
    if (!value) return nullptr;
    return value->toStdString();
}

} // namespace json
} // namespace cv
