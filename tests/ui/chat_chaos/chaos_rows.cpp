/*
 * Reduces private and Safespace messages to a common Row and reports how a shown list differs from
 * the expected one. Both rowsOf overloads pass through the same normalization and reaction text,
 * so the two kinds of chat can be judged by one comparison. compare() sorts each shown row into a
 * kind of difference by its id first and its fields second, then looks for absent rows and wrong
 * order.
 */
#include "chaos_rows.h"

#include <QHash>
#include <algorithm>

#include "domain/models/send_status.h"

namespace cv::chaos {

namespace {

// Limits the examples only; the count in the line stays complete, so six missing rows read
// "missing 6:" followed by four of them.
constexpr int kExamples = 4;

// Fields that stop mattering once a message is a tombstone.
Row normalized(Row row) {
    if (row.deleted) {
        row.content.clear();
        row.edited = false;
        row.reactions.clear();
    }
    return row;
}

// The id is cut to 8 characters and the content to 40 to keep a finding readable on one line.
QString describe(const Row &row) {
    return QStringLiteral("%1%2 \"%3\"%4%5%6 @%7%8")
        .arg(row.id.left(8), row.mine ? QStringLiteral(" mine") : QString(), row.content.left(40),
             row.deleted ? QStringLiteral(" deleted") : QString(), row.edited ? QStringLiteral(" edited") : QString(),
             row.reactions.isEmpty() ? QString() : QStringLiteral(" [") + row.reactions + u']')
        .arg(row.timestampMs)
        .arg(row.status.isEmpty() ? QString() : u' ' + row.status);
}

QString line(const QString &what, const QStringList &examples) {
    return QStringLiteral("%1 %2: %3")
        .arg(what)
        .arg(examples.size())
        .arg(examples.mid(0, kExamples).join(QStringLiteral("; ")));
}

} // namespace

// Entries with a count of zero are dropped and the rest sorted, so two lists that differ only in
// order give the same text. Two thumbs up, one of them the reader's, read "👍×2 mine".
QString reactionsText(const QList<MessageReaction> &reactions) {
    QStringList parts;
    for (const MessageReaction &reaction : reactions)
        if (reaction.count > 0)
            parts << QStringLiteral("%1×%2%3")
                         .arg(reaction.emoji)
                         .arg(reaction.count)
                         .arg(reaction.isMine ? " mine" : "");
    parts.sort();
    return parts.join(QStringLiteral(", "));
}

QList<Row> rowsOf(const QList<ChatMessage> &messages, const QString &myIdentityId) {
    QList<Row> rows;
    rows.reserve(messages.size());
    for (const ChatMessage &m : messages) {
        const bool mine = m.senderId == myIdentityId;
        rows << normalized({.id = m.id,
                            .mine = mine,
                            .type = m.messageType,
                            .content = m.content,
                            .deleted = m.deletedForAll,
                            .edited = m.editedAt.has_value(),
                            .reactions = reactionsText(m.reactions),
                            .timestampMs = m.timestamp.ms(),
                            .status = mine ? send_status::name(m.sendStatus) : QString()});
    }
    return rows;
}

// The status stays empty even for own messages, which matches a Reader whose ownStatus is false.
QList<Row> rowsOf(const QList<SafeSpaceMessage> &messages) {
    QList<Row> rows;
    rows.reserve(messages.size());
    for (const SafeSpaceMessage &m : messages)
        rows << normalized({.id = m.id,
                            .mine = m.isMine,
                            .type = m.messageType,
                            .content = m.content,
                            .deleted = m.deletedForAll,
                            .edited = m.editedAt.has_value(),
                            .reactions = reactionsText(m.reactions),
                            .timestampMs = m.timestamp.ms(),
                            .status = QString()});
    return rows;
}

QStringList compare(const QList<Row> &shownRows, const Expected &expected) {
    QHash<QString, int> position; // in the expected list
    for (int i = 0; i < expected.rows.size(); ++i)
        position.insert(expected.rows[i].id, i);

    QStringList duplicated, broughtBack, unknown, stale, missing, reordered;
    QHash<QString, int> seen;
    QList<int> order; // expected positions in the order shown
    for (const Row &raw : shownRows) {
        const Row shown = normalized(raw);
        // Only the first showing of an id is judged further; later ones count as duplicates and
        // stay out of the order check.
        if (++seen[shown.id] > 1) {
            duplicated << describe(shown);
            continue;
        }
        // Tested before the lookup, because the ledger leaves such rows out of expected.rows and
        // they would otherwise be reported as unknown.
        if (expected.removedHere.contains(shown.id)) {
            broughtBack << describe(shown);
            continue;
        }
        const auto at = position.constFind(shown.id);
        if (at == position.constEnd()) {
            unknown << describe(shown);
            continue;
        }
        const Row &want = expected.rows[*at];
        if (!(shown == want)) stale << describe(shown) + QStringLiteral(" ≠ ") + describe(want);
        // A stale row still takes part in the order check, since its position is known.
        order << *at;
    }
    // An optional row is excused only for being absent; when shown it has already been compared
    // above.
    for (const Row &want : expected.rows)
        if (!seen.contains(want.id) && !expected.optional.contains(want.id)) missing << describe(want);
    // Newest first; messages the server stamped alike may show either way.
    for (int i = 1; i < order.size(); ++i) {
        const Row &before = expected.rows[order[i - 1]];
        const Row &after = expected.rows[order[i]];
        // Positions must rise down the screen. Shown as 0, 2, 1, the pair 2 and 1 is reported
        // unless both carry the same timestamp.
        if (order[i - 1] > order[i] && before.timestampMs != after.timestampMs)
            reordered << describe(before) + QStringLiteral(" above ") + describe(after);
    }

    QStringList out;
    if (!missing.isEmpty()) out << line(QStringLiteral("missing"), missing);
    if (!duplicated.isEmpty()) out << line(QStringLiteral("duplicated"), duplicated);
    if (!broughtBack.isEmpty()) out << line(QStringLiteral("brought back after removal here"), broughtBack);
    if (!unknown.isEmpty()) out << line(QStringLiteral("never sent (unknown id)"), unknown);
    if (!stale.isEmpty()) out << line(QStringLiteral("stale (shown ≠ expected)"), stale);
    if (!reordered.isEmpty()) out << line(QStringLiteral("reordered"), reordered);
    return out;
}

} // namespace cv::chaos
