#pragma once
// The self-contained HTML page of the data export: the account's data as the
// server exported it, its downloaded images and the conversations this device
// can read, in one dark page that opens in any browser. Every text taken from
// the data is escaped, so nothing in it can become markup.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include "data/services/export/export_records.h"
#include "util/json.h"

namespace cv::account_export {

// `links` maps each downloaded image address to its "media/..." entry;
// `builtAt` is the local time of building.
QString renderArchiveHtml(const Json &document, const QHash<QString, QString> &links,
                          const QList<Conversation> &conversations, const QDateTime &builtAt);

// "&", "<", ">" and the double quote as entities, in that order.
QString escapeHtml(const QString &text);

// "yyyy-MM-dd HH:mm" in local time; "—" for an absent or empty time; a text
// that is no time comes back unchanged (escaped).
QString formatTime(const Json &value);

} // namespace cv::account_export
