/*
 * Paints the placeholder by hand in one paintEvent, without child widgets: an accent-tinted disc
 * with a lock glyph, then two centred lines of text. Everything is placed from one centre point
 * worked out from the current size, so the block follows a resize.
 */
#include "ui/safespace/chat_screen/safespace_chat_empty_state.h"

#include <QPainter>

#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::safespace {

using ui::whiteAt;
using ui::withOpacity;

SafespaceChatEmptyState::SafespaceChatEmptyState(QColor accent, QWidget *parent) : QWidget(parent), _accent(accent) {
    setObjectName(QStringLiteral("safespaceChatEmptyState"));
}

void SafespaceChatEmptyState::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 34 lifts the disc to make room for the text. At the hinted height of 180 the centre is y
    // 56: the disc spans 26 to 86, the title 100 to 124 and the subtitle 126 to 146.
    const QPointF center(width() / 2.0, height() / 2.0 - 34);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(_accent, 0.10));
    painter.drawEllipse(center, 30, 30);
    painter.setPen(QPen(withOpacity(_accent, 0.35), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(center, 30, 30);
    painter.setFont(ui::Fonts::icons(26));
    painter.setPen(withOpacity(_accent, 0.9));
    painter.drawText(QRectF(center.x() - 30, center.y() - 30, 60, 60), Qt::AlignCenter, ui::chat_icons::lock);

    QFont title = ui::Fonts::text(16, QFont::Bold);
    painter.setFont(title);
    painter.setPen(whiteAt(0.82));
    painter.drawText(QRectF(0, center.y() + 44, width(), 24), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromLatin1(kTitle));
    painter.setFont(ui::Fonts::text(13));
    painter.setPen(whiteAt(0.42));
    painter.drawText(QRectF(0, center.y() + 70, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::fromLatin1(kSubtitle));
}

} // namespace cv::safespace
