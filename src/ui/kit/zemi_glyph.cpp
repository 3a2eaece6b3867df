/*
 * Picks a one-character string by switch; a value outside the three cases yields a null QString.
 */
#include "ui/kit/zemi_glyph.h"

namespace cv::ui {

QString zemiGlyph(ZemiType type) {
    switch (type) {
    case ZemiType::talk:
        return QString(QChar(0xe0bf));
    case ZemiType::flirt:
        return QString(QChar(0xe87d));
    case ZemiType::gaming:
        return QString(QChar(0xea28));
    }
    return {};
}

} // namespace cv::ui
