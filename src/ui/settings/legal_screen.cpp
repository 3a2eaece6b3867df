#include "ui/settings/legal_screen.h"

#include <QPointer>
#include <QTimer>

#include "ui/kit/control_widgets.h"
#include "ui/kit/settings_page_frame.h"
#include "ui/runtime/navigator.h"
#include "util/async.h"

namespace cv::settings {

namespace {
QCoro::Task<void> launch(LegalScreen::OpenUrl openUrl, QUrl url) {
    // Whether a browser started is not shown: the page closes either way.
    co_await openUrl(std::move(url));
}
} // namespace

LegalScreen::LegalScreen(QColor accentColor, LegalPageKind kind, OpenUrl openUrl, QWidget *parent)
    : QWidget(parent), _url(legalPageUrl(kind)) {
    setObjectName(QStringLiteral("legalScreen"));
    const ui::SettingsPageFrame frame = ui::buildSettingsPageFrame(
        this, {.title = legalPageTitle(kind), .onBack = nullptr, .trailing = nullptr, .maxWidth = 560});
    frame.body->addStretch(1);
    frame.body->addWidget(new ui::ZemiSpinner(accentColor, 56), 0, Qt::AlignCenter);
    frame.body->addStretch(1);

    if (openUrl) startDetached(launch(std::move(openUrl), _url), QStringLiteral("Open legal page"));
    // After the push that shows it, the page takes itself off again.
    QTimer::singleShot(0, this, [self = QPointer<LegalScreen>(this)] {
        if (!self) return;
        ui::Navigator *navigator = ui::Navigator::of(self);
        if (navigator && navigator->currentPage() == self) navigator->pop();
    });
}

} // namespace cv::settings
