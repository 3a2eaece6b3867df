#pragma once
// The per-screen host of the guided tour and the markers of the controls the
// tour points at. A screen lays a TutorialScope around its content; when the
// scope is active, its overlay (the screen's tour director) lies over the
// content. Controls are marked with TutorialAnchor::place and found again
// through the scope's registry, so the overlay needs no knowledge of the
// screen's layout.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace cv::tutorial {

// The key of one anchor id within one scope: the control it is attached to.
struct TutorialAnchorKey {
    QString debugLabel;
    QPointer<QWidget> widget;
};

class TutorialAnchorRegistry {
public:
    // The key stored for `id`, created on the first request.
    std::shared_ptr<TutorialAnchorKey> keyFor(const QString &id);
    bool contains(const QString &id) const { return _keys.contains(id); }

private:
    QHash<QString, std::shared_ptr<TutorialAnchorKey>> _keys;
};

class TutorialScope : public QWidget {
    Q_OBJECT
public:
    // Builds the director laid over the content while the scope is active;
    // may return nullptr while a part of the tour has no director yet.
    using OverlayBuilder = std::function<QWidget *(TutorialScope *scope)>;

    // Without `active`, the gate decides once, here: a part that shows is
    // marked complete at once.
    TutorialScope(QString id, OverlayBuilder overlayBuilder, QWidget *content,
                  std::optional<bool> active = std::nullopt, QWidget *parent = nullptr);

    const QString &id() const { return _tutorialId; }
    bool active() const { return _active; }
    QWidget *content() const { return _content; }
    QWidget *overlay() const { return _overlay; }
    TutorialAnchorRegistry &registry() { return _registry; }

    // Shows the overlay when the scope is inactive; otherwise nothing.
    void open();
    // Hides the overlay when the scope is active; otherwise nothing.
    void dismiss();
    // The control marked with `id` inside this scope, or nullptr.
    QWidget *anchor(const QString &id);

    // The nearest scope around `widget`, or nullptr.
    static TutorialScope *maybeOf(const QWidget *widget);
    // Whether the nearest scope around `widget` is active (false without one).
    static bool isActive(const QWidget *widget);

signals:
    void activeChanged(bool nowActive);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _setActive(bool active);
    void _layoutChildren();

    QString _tutorialId;
    OverlayBuilder _overlayBuilder;
    QPointer<QWidget> _content;
    QPointer<QWidget> _overlay;
    TutorialAnchorRegistry _registry;
    bool _active = false;
};

class TutorialAnchor {
public:
    static constexpr const char *kProperty = "tutorialAnchor";
    // Marks `control` with `id`; inside a scope its key then names it.
    // Placed whether or not the scope is active, so a scope opened later
    // finds it.
    static void place(QWidget *control, const QString &id);
};

} // namespace cv::tutorial
