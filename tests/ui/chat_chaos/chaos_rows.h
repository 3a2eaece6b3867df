#pragma once
// One message as a screen shows it or a store holds it, reduced to what the
// chaos run checks, and the comparison of such a list with the one expected.

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "domain/models/chat_message.h"
#include "domain/models/safe_space_message.h"

namespace cv::chaos {

struct Row {
    QString id;
    bool mine = false;
    QString type;
    QString content; // empty for a tombstone
    bool deleted = false;
    bool edited = false;
    QString reactions; // "emoji×count[ mine]" sorted, joined by ", "
    qint64 timestampMs = 0;
    QString status; // own private-chat messages only
    friend bool operator==(const Row &, const Row &) = default;
};

QList<Row> rowsOf(const QList<ChatMessage> &messages, const QString &myIdentityId);
QList<Row> rowsOf(const QList<SafeSpaceMessage> &messages);
QString reactionsText(const QList<MessageReaction> &reactions);

struct Expected {
    QList<Row> rows; // newest first
    // Rows that may be left out (removed on another device of the account,
    // tombstones); shown, they must read as expected.
    QSet<QString> optional;
    // Removed on this device: shown again means brought back.
    QSet<QString> removedHere;
};

// One line per kind of difference (missing, duplicated, stale, reordered,
// brought back, unknown), each with a few examples; empty when they agree.
QStringList compare(const QList<Row> &shown, const Expected &expected);

} // namespace cv::chaos
