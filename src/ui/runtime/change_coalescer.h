#pragma once
// Screens build their widgets once and sync them from their controller's
// state. A controller may report several changes in one turn of the event
// loop; ChangeCoalescer runs the sync once, on the next turn.

#include <QObject>
#include <functional>

namespace cv::ui {

class ChangeCoalescer : public QObject {
    Q_OBJECT
public:
    explicit ChangeCoalescer(std::function<void()> sync, QObject *parent = nullptr)
        : QObject(parent), _sync(std::move(sync)) {}

    // Asks for one sync on the next event-loop turn; repeated calls before it
    // runs are merged.
    void request();
    bool isPending() const { return _pending; }
    // Runs a pending sync now (e.g. before painting).
    void flush();

private:
    std::function<void()> _sync;
    bool _pending = false;
};

// Syncs `receiver` from `sender` on every `signal`, coalesced per event-loop
// turn; the coalescer is owned by `receiver`. Returns it.
template <typename Sender, typename Signal>
ChangeCoalescer *bindSync(Sender *sender, Signal signal, QObject *receiver, std::function<void()> sync) {
    auto *coalescer = new ChangeCoalescer(std::move(sync), receiver);
    QObject::connect(sender, signal, coalescer, [coalescer] { coalescer->request(); });
    return coalescer;
}

} // namespace cv::ui
