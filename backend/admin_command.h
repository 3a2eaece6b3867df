#pragma once
// The admin command of the backend program: "corvantis-backend admin <command>
// <account> [review id]" asks the backend running on this machine to act as
// moderation would. The running backend writes a random key to a file only
// its user can read; the command sends it with the request.

#include <QString>
#include <QStringList>

namespace cv::backend {

// Where the backend on `port` keeps its admin key unless told otherwise: the
// user's runtime folder.
QString defaultAdminKeyFile(quint16 port);
// Writes the key to `path`, readable by its owner only.
bool writeAdminKeyFile(const QString &path, const QString &key, QString *error);
// Runs "admin ..." (`arguments` start after "admin"); answers the exit code.
int runAdminCommand(const QStringList &arguments);

} // namespace cv::backend
