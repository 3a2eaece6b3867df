/*
 * Edits a message list by position through an id index that must always match it. The constructor
 * builds the index, find, put and remove work through it, and take drops removed slots, sorts and
 * empties the object. mergeArchivePage drives find and put for one page.
 */
#include "ui/safespace/safespace_list_merge.h"

#include "ui/safespace/safespace_history.h"
#include "util/chat_markers.h"

namespace cv::chat {

SafespaceListMerge::SafespaceListMerge(QList<SafeSpaceMessage> newestFirst) {
    _indexById.reserve(newestFirst.size());
    for (qsizetype i = 0; i < newestFirst.size(); ++i)
        _indexById.insert(newestFirst.at(i).id, i);
    // Inserting an id twice overwrites its index entry, so fewer ids than messages means there
    // were duplicates: ids A, B, A leave 2 entries for 3 messages.
    if (_indexById.size() != newestFirst.size()) {
        // Rare: rebuild without the later copies.
        _indexById.clear();
        for (const SafeSpaceMessage &message : std::as_const(newestFirst)) {
            if (_indexById.contains(message.id)) continue;
            _indexById.insert(message.id, _list.size());
            _list.append(message);
        }
    } else {
        _list = std::move(newestFirst);
    }
    _removed.assign(std::size_t(_list.size()), false);
}

// The pointer refers into the list itself, so a later put or take can invalidate it or change what
// it shows.
const SafeSpaceMessage *SafespaceListMerge::find(const QString &id) const {
    const auto found = _indexById.constFind(id);
    return found == _indexById.constEnd() ? nullptr : &_list.at(*found);
}

void SafespaceListMerge::put(const SafeSpaceMessage &message) {
    const auto found = _indexById.constFind(message.id);
    if (found != _indexById.constEnd()) {
        _list[*found] = message;
        return;
    }
    _indexById.insert(message.id, _list.size());
    _list.append(message);
    _removed.push_back(false);
}

void SafespaceListMerge::remove(const QString &id) {
    const auto found = _indexById.constFind(id);
    if (found == _indexById.constEnd()) return;
    // The slot is only marked, because erasing it would shift the positions held for later
    // messages. With the id gone from the index, a later put of it appends a fresh slot.
    _removed[std::size_t(*found)] = true;
    _anyRemoved = true;
    _indexById.erase(found);
}

QList<SafeSpaceMessage> SafespaceListMerge::take() {
    QList<SafeSpaceMessage> out;
    if (_anyRemoved) {
        out.reserve(_list.size());
        for (qsizetype i = 0; i < _list.size(); ++i)
            if (!_removed[std::size_t(i)]) out.append(std::move(_list[i]));
    } else {
        out = std::move(_list);
    }
    _list.clear();
    _indexById.clear();
    _removed.clear();
    _anyRemoved = false;
    SafespaceHistory::sortNewestFirst(out);
    return out;
}

void mergeArchivePage(SafespaceListMerge &merge, const QList<SafeSpaceMessage> &page) {
    for (const SafeSpaceMessage &entry : page) {
        const SafeSpaceMessage *known = merge.find(entry.id);
        if (!known) {
            merge.put(entry);
            continue;
        }
        const bool bringsText = !entry.content.isEmpty() && !ChatMarkers::isPlaceholder(entry.content);
        if (entry.deletedForAll || (ChatMarkers::isPlaceholder(known->content) && bringsText))
            merge.put(SafespaceHistory::reconcile(*known, entry));
    }
}

} // namespace cv::chat
