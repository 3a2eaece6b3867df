/*
 * Holds the text rules for the export's messages and image names, and keeps a message found in two
 * histories from being listed twice.
 */
#include "data/services/export/export_records.h"

#include <QUrl>

namespace cv::account_export {

namespace {
QString withoutFirst(QString text, const QString &part) {
    const qsizetype at = text.indexOf(part);
    if (at >= 0) text.remove(at, part.size());
    return text;
}

bool keptInFileName(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' ||
           u == '-';
}
} // namespace

// "safespace_roulette_7" and "roulette_7" both become "7"; a prefix is removed where it first
// occurs, not just at the start.
QString ChatLine::normalizedId() const {
    return withoutFirst(withoutFirst(id, QStringLiteral("safespace_")), QStringLiteral("roulette_"));
}

QString ChatLine::displayText() const {
    if (type == QLatin1String("IMAGE")) return QStringLiteral("[Image]");
    if (type == QLatin1String("VOICE")) return QStringLiteral("[Voice message]");
    return text;
}

void Conversation::add(ChatLine line) {
    const QString id = line.normalizedId();
    // The line added first stays; a later one with the same id is dropped whole.
    if (seenIds.contains(id)) return;
    seenIds.insert(id);
    messages.append(std::move(line));
}

QString mediaFileName(int counter, const QString &url) {
    // For counter 7 and a path ending in "/a%20b.png" the result is "007_a_b.png"; a path ending
    // in "/" leaves the segment empty.
    const QString path = QUrl(url).path(QUrl::FullyDecoded);
    QString segment = path.isEmpty() ? QString() : path.section(QLatin1Char('/'), -1);
    for (QChar &c : segment)
        if (!keptInFileName(c)) c = QLatin1Char('_');
    if (segment.isEmpty()) segment = QStringLiteral("image");
    return QStringLiteral("%1_%2").arg(counter, 3, 10, QLatin1Char('0')).arg(segment);
}

} // namespace cv::account_export
