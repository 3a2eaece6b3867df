/*
 * Gives each report reason a wire code and a display label, and lists the reasons for a caller to
 * iterate. The list and the two switches are maintained separately, so a new reason has to be
 * added to all three.
 */
#include "data/services/account/report_reason.h"

namespace cv::report_reason {

// The list is built once on first use and lives until the program ends, so the returned reference
// may be kept.
const QList<ReportReason> &values() {
    static const QList<ReportReason> all{
        ReportReason::harassment, ReportReason::sexualContent, ReportReason::childSexualAbuse,
        ReportReason::hateSpeech, ReportReason::spam,          ReportReason::scam,
        ReportReason::other};
    return all;
}

// These texts go into the report request as its reason, so changing one changes what the server
// receives, unlike a label.
QString code(ReportReason reason) {
    switch (reason) {
    case ReportReason::harassment:
        return QStringLiteral("HARASSMENT");
    case ReportReason::sexualContent:
        return QStringLiteral("SEXUAL_CONTENT");
    case ReportReason::childSexualAbuse:
        return QStringLiteral("CSAM");
    case ReportReason::hateSpeech:
        return QStringLiteral("HATE_SPEECH");
    case ReportReason::spam:
        return QStringLiteral("SPAM");
    case ReportReason::scam:
        return QStringLiteral("SCAM");
    case ReportReason::other:
        // Leaves the switch for the shared return below, which also catches a value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("OTHER");
}

QString label(ReportReason reason) {
    switch (reason) {
    case ReportReason::harassment:
        return QStringLiteral("Harassment");
    case ReportReason::sexualContent:
        return QStringLiteral("Sexual content");
    case ReportReason::childSexualAbuse:
        return QStringLiteral("Child sexual abuse");
    case ReportReason::hateSpeech:
        return QStringLiteral("Hate speech");
    case ReportReason::spam:
        return QStringLiteral("Spam");
    case ReportReason::scam:
        return QStringLiteral("Scam");
    case ReportReason::other:
        break;
    }
    return QStringLiteral("Other");
}

} // namespace cv::report_reason
