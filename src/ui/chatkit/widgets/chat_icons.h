#pragma once
// Code points of the Material Icons glyphs of the chat kit.

#include <QChar>
#include <QString>

namespace cv::ui::chat_icons {

inline const QString emoji = QString(QChar(0xe24e));       // insert_emoticon
inline const QString attach = QString(QChar(0xe226));      // attach_file
inline const QString send = QString(QChar(0xe163));        // send
inline const QString mic = QString(QChar(0xe02a));         // mic_none
inline const QString edit = QString(QChar(0xe3c9));        // edit
inline const QString close = QString(QChar(0xe5cd));       // close
inline const QString chevronLeft = QString(QChar(0xe5cb)); // chevron_left
inline const QString lock = QString(QChar(0xe897));        // lock
inline const QString lockOpen = QString(QChar(0xe898));    // lock_open
inline const QString block = QString(QChar(0xe14b));       // block
inline const QString noEntry = QString(QChar(0xe644));     // do_not_disturb_on
inline const QString image = QString(QChar(0xe3f4));       // image
inline const QString brokenImage = QString(QChar(0xe3ad)); // broken_image
inline const QString play = QString(QChar(0xe037));        // play_arrow
inline const QString pause = QString(QChar(0xe034));       // pause
inline const QString error = QString(QChar(0xe000));       // error
inline const QString wifiOff = QString(QChar(0xe648));     // wifi_off
inline const QString schedule = QString(QChar(0xe8b5));    // schedule

} // namespace cv::ui::chat_icons
