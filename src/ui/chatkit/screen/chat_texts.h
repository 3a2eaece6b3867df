/*
 * Each function returns a fresh QString built from a QStringLiteral, whose character data is laid
 * out at compile time, so no conversion happens at run time. The functions are inline, which lets
 * several sources include the header without clashing definitions.
 */
#pragma once
// The words the chat screens show for selection, copy, delete and reports.

#include <QString>

namespace cv::ui::chat_texts {

inline QString copied() { return QStringLiteral("Copied to clipboard"); }
inline QString reportSent() { return QStringLiteral("Report submitted"); }
inline QString reportFailed() { return QStringLiteral("Could not submit report"); }
inline QString deleteTitle() { return QStringLiteral("DELETE MESSAGE?"); }
inline QString deleteText() { return QStringLiteral("Remove this message just for you, or delete it for everyone?"); }
inline QString deleteCancel() { return QStringLiteral("Cancel"); }
inline QString deleteForMe() { return QStringLiteral("For me"); }
inline QString deleteForEveryone() { return QStringLiteral("For everyone"); }
inline QString youMatched() { return QStringLiteral("YOU MATCHED"); }

} // namespace cv::ui::chat_texts
