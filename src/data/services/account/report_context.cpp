/*
 * Builds the report excerpt in one shared path: both public methods convert their message type to
 * a common line form, which is then sorted by time, stripped of unreadable entries and cut to the
 * newest lines. A conversation with nothing readable gives none.
 */
#include "data/services/account/report_context.h"

#include <algorithm>

#include "util/chat_markers.h"

namespace cv {

namespace {

struct Line {
    DateTime timestamp;
    bool mine;
    QString type;
    QString content;
};

// The text to quote for a line, or none when it is blank or a placeholder marker. Media become a
// fixed label before their content is looked at.
std::optional<QString> lineText(const Line &line) {
    if (line.type == QLatin1String("IMAGE")) return QStringLiteral("[image]");
    if (line.type == QLatin1String("VOICE")) return QStringLiteral("[voice message]");
    const QString text = line.content.trimmed();
    if (text.isEmpty() || ChatMarkers::isPlaceholder(text)) return std::nullopt;
    return text;
}

std::optional<QString> excerpt(QList<Line> lines, const QString &partnerName) {
    // Stable, so messages with equal timestamps keep the order in which the caller passed them.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line &a, const Line &b) { return a.timestamp.micros() < b.timestamp.micros(); });
    QStringList out;
    for (const auto &line : lines) {
        const auto text = lineText(line);
        // Skipped before the cut, so unreadable messages do not use up places in the excerpt.
        if (!text) continue;
        out << (line.mine ? QStringLiteral("Me") : partnerName) + QStringLiteral(": ") + *text;
    }
    if (out.isEmpty()) return std::nullopt;
    // With 25 readable lines mid(5) keeps the last 20; with 12 the difference is negative and max
    // makes it 0, keeping all.
    return out.mid(std::max<qsizetype>(0, out.size() - ReportContext::kMaxLines)).join(QLatin1Char('\n'));
}

} // namespace

std::optional<QString> ReportContext::fromChatMessages(const QList<ChatMessage> &messages, const QString &ownIdentityId,
                                                       const QString &partnerName) {
    QList<Line> lines;
    for (const auto &message : messages)
        lines.append({message.timestamp, message.senderId == ownIdentityId, message.messageType, message.content});
    return excerpt(lines, partnerName);
}

std::optional<QString> ReportContext::fromSafespaceMessages(const QList<SafeSpaceMessage> &messages,
                                                            const QString &partnerName) {
    QList<Line> lines;
    for (const auto &message : messages)
        lines.append({message.timestamp, message.isMine, message.messageType, message.content});
    return excerpt(lines, partnerName);
}

} // namespace cv
