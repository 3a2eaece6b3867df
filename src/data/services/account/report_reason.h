#pragma once
// Why a chat partner is reported, with the server's code and the label the
// report sheet shows.

#include <QList>
#include <QString>

namespace cv {

enum class ReportReason { harassment, sexualContent, childSexualAbuse, hateSpeech, spam, scam, other };

namespace report_reason {
// The members in declaration order.
const QList<ReportReason> &values();
QString code(ReportReason reason);
QString label(ReportReason reason);
} // namespace report_reason

} // namespace cv
