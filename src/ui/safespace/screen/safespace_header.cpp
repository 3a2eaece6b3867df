/*
 * Lays out the page's top row and reports a tap on the profile button as a signal. The button is a
 * small painted widget that only knows a callback, and the header turns that callback into
 * profileRequested. The hairline is painted by the header itself, beneath its children.
 */
#include "ui/safespace/screen/safespace_header.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "tutorial/tutorial_scope.h"
#include "ui/kit/app_back_button.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::safespace {

namespace {
const QString kAccountGlyph = QString(QChar(0xe7ff)); // person_outline

class ProfileButton : public QWidget {
public:
    // Takes a callback instead of declaring a signal, so this local class needs no Q_OBJECT.
    explicit ProfileButton(std::function<void()> onTap, QWidget *parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("safespaceProfileButton"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(ui::Fonts::icons(22));
        painter.setPen(ui::whiteAt(0.7));
        painter.drawText(rect(), Qt::AlignCenter, kAccountGlyph);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acts on release, and only inside the button, so sliding off before letting go cancels
        // the tap. An empty callback is skipped.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    }

private:
    std::function<void()> _onTap;
};
} // namespace

SafespaceHeader::SafespaceHeader(QWidget *parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    // The 12 px above and below leave 64 - 24 = 40 px, exactly the profile button's height.
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(0);
    _back = new ui::AppBackButton(nullptr, this);
    _title = new ui::StyledText(QStringLiteral("SAFESPACE"),
                                {.font = ui::Fonts::text(14, QFont::Black, 5), .color = Qt::white}, this);
    _title->setAlignment(Qt::AlignCenter);
    _title->setObjectName(QStringLiteral("safespaceTitle"));
    tutorial::TutorialAnchor::place(_title, QStringLiteral("header"));
    // Capturing the header is sound because the button is its child and is destroyed with it.
    _profile = new ProfileButton([this] { emit profileRequested(); }, this);
    row->addWidget(_back);
    // The only stretch in the row, so the title takes all the width the two buttons leave.
    row->addWidget(_title, 1);
    row->addWidget(_profile);
}

void SafespaceHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setPen(QPen(ui::whiteAt(0.07), 0.5));
    const double y = height() - 0.5;
    painter.drawLine(QPointF(24, y), QPointF(width() - 24, y));
}

} // namespace cv::safespace
