#pragma once
// Platform plugins are C++ interfaces that the application logic looks up by
// name. The runner registers the real implementations (in a fixed order),
// tests register fakes. A plugin whose real implementation does not exist on
// this platform yet is registered as unavailable and says so.

#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <stdexcept>

#include "platform/plugin_names.h"

namespace cv::platform {

class Plugin {
public:
    virtual ~Plugin() = default;
    virtual QString pluginName() const = 0;
    virtual bool isAvailable() const { return true; }
};

class PluginUnavailable : public std::runtime_error {
public:
    explicit PluginUnavailable(const QString &name)
        : std::runtime_error(("Platform plugin unavailable: " + name).toStdString()) {}
};

// A registered name whose implementation is not built on this platform.
class UnavailablePlugin final : public Plugin {
public:
    explicit UnavailablePlugin(QString name) : _name(std::move(name)) {}
    QString pluginName() const override { return _name; }
    bool isAvailable() const override { return false; }

private:
    QString _name;
};

class PluginRegistry {
public:
    void registerPlugin(std::shared_ptr<Plugin> plugin) {
        const QString name = plugin->pluginName();
        if (!_plugins.count(name)) _order << name;
        _plugins[name] = std::move(plugin);
    }

    // The plugin registered under Interface::kName, when it is of that
    // interface and available; nullptr otherwise.
    template <typename Interface> std::shared_ptr<Interface> find() const {
        auto it = _plugins.find(QString::fromLatin1(Interface::kName));
        if (it == _plugins.end() || !it->second->isAvailable()) return nullptr;
        return std::dynamic_pointer_cast<Interface>(it->second);
    }

    // Like find, but raises PluginUnavailable.
    template <typename Interface> std::shared_ptr<Interface> require() const {
        auto plugin = find<Interface>();
        if (!plugin) throw PluginUnavailable(QString::fromLatin1(Interface::kName));
        return plugin;
    }

    std::shared_ptr<Plugin> byName(const QString &name) const {
        auto it = _plugins.find(name);
        return it == _plugins.end() ? nullptr : it->second;
    }

    // Names in registration order.
    QStringList names() const { return _order; }

private:
    std::map<QString, std::shared_ptr<Plugin>> _plugins;
    QStringList _order;
};

// The registry the application logic reads; set once by the entry point
// (or a test).
PluginRegistry &plugins();
void setPlugins(PluginRegistry *registry);
// Called when `registry` is going away: the registry read becomes an empty
// one, unless another has been set since.
void forgetPlugins(const PluginRegistry *registry);

} // namespace cv::platform
