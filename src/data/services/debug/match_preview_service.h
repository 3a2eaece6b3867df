#pragma once
// Drives the console's match preview: each "like" raises the trigger counter
// and picks the celebration's variant; the chat screens that show an
// identity orbit register it, so the preview plays over it as a real match.
// The orbit key is opaque here (the orbit's widget, seen as a QObject).

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

namespace cv::debug {

class MatchPreviewService : public QObject {
    Q_OBJECT
public:
    static MatchPreviewService &instance();
    explicit MatchPreviewService(QObject *parent = nullptr) : QObject(parent) {}

    int trigger() const { return _trigger; }
    int variant() const { return _variant; }

    // Replaces an earlier registration.
    void registerOrbit(QColor own, QColor partner, QObject *orbitKey, double orbitSize);
    // Only the registered key forgets the orbit and its colours; the size stays.
    void unregisterOrbit(QObject *orbitKey);

    // None when no orbit is registered, or its object has gone.
    QObject *orbitKey() const { return _orbitKey; }
    bool hasOrbit() const { return _orbitIdentity != nullptr; }
    double orbitSize() const { return _orbitSize; }
    std::optional<QColor> ownColor() const { return _own; }
    std::optional<QColor> partnerColor() const { return _partner; }

    // The console command "like <1-2>".
    QString runDebugCommand(const QStringList &words);

signals:
    void triggered(int counter);

private:
    int _trigger = 0;
    int _variant = 1;
    QPointer<QObject> _orbitKey;
    // Compared on unregister: the key's object may be gone by then.
    const QObject *_orbitIdentity = nullptr;
    double _orbitSize = 0;
    std::optional<QColor> _own;
    std::optional<QColor> _partner;
};

} // namespace cv::debug
