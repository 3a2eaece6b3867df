#pragma once
// The private folder of this process for recordings and decrypted media. It
// is made fresh with an unguessable name and owner-only from its first moment
// (mkdtemp), under the instance's owner-only data folder, and removed when the
// process ends; folders that a crashed process left there are swept at the
// next start. No other user can read, replace or plant links in it.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace cv::ui {

// The folder of this process, made on first use; empty when it cannot be
// made. Without an instance data folder (tools, tests) it lies in the
// system's temporary folder, still fresh and owner-only.
QString chatMediaFolder();

// Removes what processes that have ended left in the instance's media folder.
void sweepStaleChatMediaFolders();

// The building blocks over an explicit parent folder:
// "<parent>/<process id>-XXXXXX"; nullptr when `parent` is not a folder of
// this user alone (a link, another user's folder) or the folder cannot be made.
std::unique_ptr<QTemporaryDir> makeChatMediaFolder(const QString &parent);
// Removes every folder of `parent` whose process no longer runs, except `keep`.
void sweepStaleChatMediaFolders(const QString &parent, const QString &keep);

} // namespace cv::ui
