#pragma once
// The one service locator of the process: single instances found by type.
// Ready instances are registered as they are; factories build their instance
// at the first lookup, and that instance lives until the process ends.

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <typeindex>

namespace cv {

class ServiceNotRegistered : public std::logic_error {
public:
    explicit ServiceNotRegistered(const char *type)
        : std::logic_error(std::string("Service not registered: ") + type) {}
};

class Injector {
public:
    template <typename T> void registerSingleton(std::shared_ptr<T> instance) {
        Entry entry;
        entry.instance = std::static_pointer_cast<void>(instance);
        _entries[typeid(T)] = std::move(entry);
    }

    template <typename T> void registerLazySingleton(std::function<std::shared_ptr<T>()> factory) {
        Entry entry;
        entry.factory = [factory = std::move(factory)] { return std::static_pointer_cast<void>(factory()); };
        _entries[typeid(T)] = std::move(entry);
    }

    template <typename T> bool isRegistered() const { return _entries.count(typeid(T)) != 0; }

    // Raises ServiceNotRegistered for an unknown type (a programming error).
    template <typename T> std::shared_ptr<T> get() {
        auto it = _entries.find(typeid(T));
        if (it == _entries.end()) throw ServiceNotRegistered(typeid(T).name());
        if (!it->second.instance) {
            // The factory may look up other services and so touch _entries.
            auto factory = it->second.factory;
            auto built = factory();
            _entries[typeid(T)].instance = built;
            return std::static_pointer_cast<T>(built);
        }
        return std::static_pointer_cast<T>(it->second.instance);
    }

    // The service, or nullptr when none is registered (wiring that runs
    // with only part of the application, as in tests).
    template <typename T> std::shared_ptr<T> find() { return isRegistered<T>() ? get<T>() : nullptr; }

    // Tests only: forgets every registration.
    void reset() { _entries.clear(); }

private:
    struct Entry {
        std::shared_ptr<void> instance;
        std::function<std::shared_ptr<void>()> factory;
    };
    std::map<std::type_index, Entry> _entries;
};

// The process-wide locator.
Injector &injector();

} // namespace cv
