/*
 * Answers the default address check by asking the shared media URL policy.
 */
#include "ui/chatkit/widgets/chat_media.h"

#include <QUrl>

#include "data/services/media/media_url_policy.h"

namespace cv::ui {

bool ChatMedia::allowsUrl(const QString &url) const { return media::isAllowedMediaUrl(QUrl(url)); }

} // namespace cv::ui
