/*
 * Assembles the widget tree shared by settings pages, and a scroll area to go with it. The
 * background fills the page through a layout without margins, the column sits in the background,
 * and header, hairline and body are stacked in the column. The returned frame only points into
 * that tree and owns nothing, so its pointers must not be used once the page is gone. Callers add
 * their own widgets to `body` and `titleColumn`.
 */
#include "ui/kit/settings_page_frame.h"

#include <QHBoxLayout>
#include <algorithm>

#include "ui/kit/app_back_button.h"
#include "ui/kit/app_title_bar.h"
#include "ui/kit/atmosphere_background.h"
#include "ui/kit/centred_column.h"
#include "ui/kit/hairline.h"
#include "ui/kit/slim_scroll_bar.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

SettingsPageFrame buildSettingsPageFrame(QWidget *page, SettingsPageSpec spec) {
    SettingsPageFrame frame;
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    frame.background = new AtmosphereBackground(std::nullopt, false, 0.4, page);
    outer->addWidget(frame.background);

    // The column starts under the title bar, so no control lies under the
    // window buttons.
    const CentredColumn column = makeCentredColumn(spec.maxWidth, QMargins(0, AppTitleBar::kHeight, 0, 0));
    frame.content = column.content;

    auto *header = new QWidget(column.content);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(8);
    // `spec` is the function's own copy, so the callback can be moved out; `spec.onBack` must not
    // be used after this.
    frame.back = new AppBackButton(std::move(spec.onBack), header);
    frame.back->setObjectName(QStringLiteral("settingsPageBack"));
    row->addWidget(frame.back, 0, Qt::AlignVCenter);
    frame.titleColumn = new QVBoxLayout;
    frame.titleColumn->setSpacing(3);
    frame.title = new StyledText(
        spec.title, {.font = Fonts::text(13, QFont::Black), .color = Qt::white, .letterSpacing = 4, .lineHeight = 0});
    frame.title->setObjectName(QStringLiteral("settingsPageTitle"));
    frame.title->setAlignment(Qt::AlignCenter);
    frame.titleColumn->addWidget(frame.title, 0, Qt::AlignHCenter);
    // The stretch gives the title column all the width the other header items leave, and the title
    // is centred within that.
    row->addLayout(frame.titleColumn, 1);
    // Index 1 lies between the back control and the title. If the back control were 40 wide and
    // the trailing one 90, 50 would be inserted there.
    if (spec.trailing) {
        // As wide on the left as on the right, so the title stays centred.
        row->insertSpacing(1, std::max(0, spec.trailing->sizeHint().width() - AppBackButton::kSize));
        spec.trailing->setParent(header);
        row->addWidget(spec.trailing, 0, Qt::AlignVCenter);
    } else {
        row->addSpacing(AppBackButton::kSize);
    }
    column.column->addWidget(header);
    column.column->addWidget(new Hairline(whiteAt(0.07), 0.5, 20, column.content));
    column.column->addSpacing(4);
    frame.body = new QVBoxLayout;
    frame.body->setContentsMargins(0, 0, 0, 0);
    frame.body->setSpacing(0);
    column.column->addLayout(frame.body, 1);
    frame.background->setContent(column.track);
    return frame;
}

// The result has no parent yet, so the caller must put it into a layout or parent it; `inner`
// belongs to the scroll area from here on.
QScrollArea *makeSettingsScrollArea(QWidget *inner, const QString &objectName) {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setFrameShape(QFrame::NoFrame);
    // `inner` follows the viewport's width, which matters because there is no horizontal bar to
    // reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setVerticalScrollBar(new SlimScrollBar(Qt::Vertical));
    scroll->setWidget(inner);
    // After setWidget(), which makes the widget opaque.
    inner->setAutoFillBackground(false);
    return scroll;
}

} // namespace cv::ui
