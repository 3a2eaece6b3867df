#include "util/json_large_objects.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace cv {

namespace {

using Members = Json::object_t::Container;

// Builds the document as nlohmann's own DOM parser does, except that each
// open object keeps an index of its keys.
class Builder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return _place(nullptr); }
    bool boolean(bool value) { return _place(value); }
    bool number_integer(number_integer_t value) { return _place(value); }
    bool number_unsigned(number_unsigned_t value) { return _place(value); }
    bool number_float(number_float_t value, const string_t &) { return _place(value); }
    bool string(string_t &value) { return _place(std::move(value)); }
    bool binary(binary_t &value) { return _place(Json::binary(std::move(value))); }

    bool start_object(std::size_t) { return _openContainer(Json::object()); }
    bool start_array(std::size_t) { return _openContainer(Json::array()); }
    bool end_object() { return _closeContainer(); }
    bool end_array() { return _closeContainer(); }

    bool key(string_t &name) {
        Open &top = _open.back();
        Members &members = top.value->get_ref<Json::object_t &>();
        const auto [at, added] = top.keys.try_emplace(name, members.size());
        if (added) members.emplace_back(std::move(name), nullptr);
        _slot = &members[at->second].second;
        return true;
    }

    bool parse_error(std::size_t byte, const std::string &, const Json::exception &error) {
        // Stored session state is secret: the error never quotes it.
        _error = parseErrorText(byte, error);
        return false;
    }

    Json takeRoot() { return std::move(_root); }
    const std::string &error() const { return _error; }

private:
    struct Open {
        Json *value;
        std::unordered_map<std::string, std::size_t> keys; // objects only
    };

    // Where the next value goes: the root, the end of the open array, or the
    // member named by the last key. A container stays where it was put while
    // it is open, since its parent gets nothing new meanwhile.
    template <typename Value> Json *_put(Value &&value) {
        if (_open.empty()) {
            _root = Json(std::forward<Value>(value));
            return &_root;
        }
        Json &parent = *_open.back().value;
        if (parent.is_array()) {
            auto &items = parent.get_ref<Json::array_t &>();
            items.emplace_back(std::forward<Value>(value));
            return &items.back();
        }
        *_slot = Json(std::forward<Value>(value));
        return _slot;
    }
    template <typename Value> bool _place(Value &&value) {
        _put(std::forward<Value>(value));
        return true;
    }
    bool _openContainer(Json container) {
        if (_open.size() >= std::size_t(kMaxJsonDepth)) {
            _error = tooDeepErrorText();
            return false;
        }
        _open.push_back({_put(std::move(container)), {}});
        return true;
    }
    bool _closeContainer() {
        _open.pop_back();
        return true;
    }

    Json _root;
    std::vector<Open> _open;
    Json *_slot = nullptr;
    std::string _error;
};

} // namespace

Json parseJsonWithLargeObjects(const QByteArray &text) {
    Builder builder;
    if (!Json::sax_parse(text.constBegin(), text.constEnd(), &builder)) throw JsonTypeError(builder.error());
    return builder.takeRoot();
}

void appendNewKey(Json &object, std::string key, Json value) {
    Members &members = object.get_ref<Json::object_t &>();
    members.emplace_back(std::move(key), std::move(value));
}

} // namespace cv
