#pragma once
// The frame of the pages the settings open (filters, devices, blocked
// users): the plain dark background, a column centred under the title bar,
// the header (back control, centred title, an optional control on the
// right, a hairline) and the body below it.

#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>

#include "ui/runtime/styled_text.h"

namespace cv::ui {

class AppBackButton;
class AtmosphereBackground;

struct SettingsPageFrame {
    AtmosphereBackground *background = nullptr;
    AppBackButton *back = nullptr;
    StyledText *title = nullptr;
    // Under the title, for a caption such as a count (empty until used).
    QVBoxLayout *titleColumn = nullptr;
    // The column below the header.
    QWidget *content = nullptr;
    QVBoxLayout *body = nullptr;
};

struct SettingsPageSpec {
    QString title;
    // The back control's action (nullptr: pops the page).
    std::function<void()> onBack;
    // Placed on the right of the header; a spacer of the back control's
    // width keeps the title centred without one.
    QWidget *trailing = nullptr;
    int maxWidth = 560;
};

// Builds the frame over the whole of `page` (which it lays out).
SettingsPageFrame buildSettingsPageFrame(QWidget *page, SettingsPageSpec spec);

// A vertical scroll area over the page's background (nothing of it painted
// but the kit's slim bar) holding `inner`.
QScrollArea *makeSettingsScrollArea(QWidget *inner, const QString &objectName);

} // namespace cv::ui
