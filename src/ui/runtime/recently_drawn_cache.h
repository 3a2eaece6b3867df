#pragma once
// Pictures made once and drawn on every frame (gradient sprites, blurred
// masks), kept only while something draws them: an entry nothing has asked
// for during `idleMs` goes (a page that went, a colour a fade only passed
// through), and the total cost never exceeds `maxCost`, the least recently
// drawn going first. A sweep is scheduled on the process clock while the
// cache holds anything, so what a page left behind is released (and handed
// back to the system) without another draw.

#include <QHash>
#include <memory>

#include "util/clock.h"
#include "util/freed_memory.h"

namespace cv::ui {

template <typename Key, typename T> class RecentlyDrawnCache {
public:
    RecentlyDrawnCache(qsizetype maxCost, qint64 idleMs) : _maxCost(maxCost), _idleMicros(idleMs * 1000) {}
    RecentlyDrawnCache(const RecentlyDrawnCache &) = delete;
    RecentlyDrawnCache &operator=(const RecentlyDrawnCache &) = delete;

    // The entry for `key`, now counted as drawn; empty when there is none.
    std::shared_ptr<const T> object(const Key &key) {
        const auto found = _entries.find(key);
        if (found == _entries.end()) return {};
        found->lastDrawnMicros = Clock::instance().monotonicMicros();
        return found->value;
    }

    // Keeps `value` at `cost`, making room by dropping the least recently
    // drawn entries; one that costs more than the whole cache is not kept
    // (its holder draws it and lets it go).
    void insert(const Key &key, std::shared_ptr<const T> value, qsizetype cost) {
        remove(key);
        if (cost > _maxCost) return;
        while (!_entries.isEmpty() && _totalCost + cost > _maxCost)
            remove(_leastRecentlyDrawn());
        _entries.insert(key, Entry{std::move(value), cost, Clock::instance().monotonicMicros()});
        _totalCost += cost;
        _scheduleSweep();
    }

    // Drops every entry not drawn during the last `idleMs`; answers how many.
    int sweep() {
        int dropped = 0;
        const qint64 now = Clock::instance().monotonicMicros();
        for (auto it = _entries.begin(); it != _entries.end();) {
            // A stamp ahead of now was taken on a clock replaced since (tests).
            const qint64 idle = now - it->lastDrawnMicros;
            if (idle >= _idleMicros || idle < 0) {
                _totalCost -= it->cost;
                it = _entries.erase(it);
                ++dropped;
            } else {
                ++it;
            }
        }
        return dropped;
    }

    void remove(const Key &key) {
        const auto found = _entries.find(key);
        if (found == _entries.end()) return;
        _totalCost -= found->cost;
        _entries.erase(found);
    }
    void clear() {
        _entries.clear();
        _totalCost = 0;
    }
    qsizetype totalCost() const { return _totalCost; }
    qsizetype count() const { return _entries.size(); }

private:
    struct Entry {
        std::shared_ptr<const T> value;
        qsizetype cost;
        qint64 lastDrawnMicros;
    };

    Key _leastRecentlyDrawn() const {
        auto oldest = _entries.cbegin();
        for (auto it = _entries.cbegin(); it != _entries.cend(); ++it)
            if (it->lastDrawnMicros < oldest->lastDrawnMicros) oldest = it;
        return oldest.key();
    }

    void _scheduleSweep() {
        // One sweep at a time. Its flag falls when it runs, or when its timer
        // is dropped unrun; a sweep due on another clock than the process's
        // now (replaced in tests) does not count.
        Clock *clock = &Clock::instance();
        if (_sweepPending && *_sweepPending && _sweepClock == clock) return;
        auto pending = std::make_shared<bool>(true);
        _sweepPending = pending;
        _sweepClock = clock;
        std::shared_ptr<void> lowerWhenDropped(nullptr, [pending](void *) { *pending = false; });
        clock->schedule(_idleMicros / 1000, [this, pending, lowerWhenDropped] {
            *pending = false;
            if (sweep() > 0) returnFreedMemorySoon();
            if (!_entries.isEmpty()) _scheduleSweep();
        });
    }

    QHash<Key, Entry> _entries;
    qsizetype _maxCost;
    qsizetype _totalCost = 0;
    qint64 _idleMicros;
    std::shared_ptr<bool> _sweepPending;
    const Clock *_sweepClock = nullptr;
};

} // namespace cv::ui
