#pragma once
// Changes a newest-first Safespace list by id without copying it into a map
// of records: an index of ids into the list, replacements in place, new
// messages at the end and, when taken, one sort that costs a scan when the
// order still holds. Opening a long conversation merges a few new messages
// into thousands this way.

#include <QHash>
#include <QList>
#include <QString>
#include <vector>

#include "domain/models/safe_space_message.h"

namespace cv::chat {

class SafespaceListMerge {
public:
    // `newestFirst` keeps its order; a repeated id keeps its first copy.
    explicit SafespaceListMerge(QList<SafeSpaceMessage> newestFirst);

    // The message with `id`, or nothing (also once removed).
    const SafeSpaceMessage *find(const QString &id) const;
    // Replaces the message with the same id, or adds it.
    void put(const SafeSpaceMessage &message);
    void remove(const QString &id);
    // The list, newest first by instant (equal instants keep their order).
    QList<SafeSpaceMessage> take();

private:
    QList<SafeSpaceMessage> _list;
    QHash<QString, qsizetype> _indexById;
    std::vector<bool> _removed;
    bool _anyRemoved = false;
};

// The archive's page merged into a list: entries the list lacks are added; a
// known message takes the archive's copy (by the stored-list rule) only when
// that copy is a deletion or has the text the list holds a placeholder for.
void mergeArchivePage(SafespaceListMerge &merge, const QList<SafeSpaceMessage> &page);

} // namespace cv::chat
