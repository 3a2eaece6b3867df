/*
 * Asks before a message link is opened and, on a yes, passes the address to the URL launcher.
 * confirmAndLaunch builds the card, waits in the modal host for its result and then checks scheme
 * and host before launching. The card's address text and warning come from shownUrl and
 * hiddenHostWarning, which both parse through webUrl and so agree on what counts as a web address.
 * The text shown is a shortened rendering; what gets launched is parsed from the full original
 * string.
 */
#include "ui/chatkit/widgets/link_confirm_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <optional>

#include "platform/url_launcher_plugin.h"
#include "ui/kit/dialog_parts.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/modal_host.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui::chat {

namespace {

// The address in a dark monospace box.
class UrlBox : public QWidget {
public:
    explicit UrlBox(const QString &url) {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(12);
        auto *text = new StyledText(url, {.font = mono, .color = whiteAt(0.75), .letterSpacing = 0, .lineHeight = 1.3});
        text->setObjectName(QStringLiteral("url"));
        text->setWordWrap(true);
        layout->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(whiteAt(0.08), 1));
        painter.setBrush(whiteAt(0.04));
        // The half pixel inset puts the 1 pixel outline on pixel centres, so it stays sharp and is
        // not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

const QString kLinkGlyph = QString(QChar(0xe157));

} // namespace

namespace {

// Gives the parsed address for http and https with a host, and nothing for other text. The host is
// required because a scheme followed by a bare path can parse as valid and still name no
// destination.
std::optional<QUrl> webUrl(const QString &url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return parsed;
}

// The ellipsis comes on top of `length`. A negative length, which arises when the origin alone
// exceeds the limit, keeps none of the text and yields just the ellipsis.
QString cut(const QString &text, qsizetype length) {
    if (text.size() <= length) return text;
    return text.left(std::max<qsizetype>(0, length)) + QChar(0x2026);
}

} // namespace

QString shownUrl(const QString &url) {
    const std::optional<QUrl> parsed = webUrl(url);
    if (!parsed) return cut(url, kShownUrlLength);
    // Where the link goes is shown whole (the host in its ASCII form, so no
    // look-alike letters); user information is left out, only the rest is cut.
    QString origin = parsed->scheme().toLower() + QStringLiteral("://") + parsed->host(QUrl::FullyEncoded);
    // port() is -1 when the address names no port, so a port appears exactly when it was written
    // out.
    if (parsed->port() != -1) origin += QLatin1Char(':') + QString::number(parsed->port());
    const QString rest = parsed->toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::FullyEncoded);
    // The origin uses up the budget first: an origin of 19 characters leaves 45 for path, query
    // and fragment.
    return origin + cut(rest, kShownUrlLength - origin.size());
}

std::optional<QString> hiddenHostWarning(const QString &url) {
    const std::optional<QUrl> parsed = webUrl(url);
    if (!parsed || parsed->userInfo().isEmpty()) return std::nullopt;
    return QStringLiteral(
               "Careful: this link disguises its address. It opens %1, not what comes before the \u201C@\u201D.")
        .arg(parsed->host(QUrl::FullyEncoded));
}

// Returns the card without a parent; the widgets made bare here get the card as parent through its
// layouts. Both button handlers hold their own copy of `answer`, and the card is their context
// object, so the connections end with it.
QWidget *buildLinkConfirmDialog(const QString &url, const QColor &accent, std::function<void(bool)> answer) {
    auto *card = new DialogCard(340, 24, true);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 28, 24, 24);
    column->setSpacing(0);
    column->addWidget(new IconCircle(kLinkGlyph, accent, 48, 22, 0.85, 0.22), 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *title = new StyledText(QStringLiteral("Open link?"), {.font = Fonts::text(16, QFont::Bold)});
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto *line = new StyledText(QStringLiteral("You'll leave the app and open:"),
                                {.font = Fonts::text(13), .color = whiteAt(0.5)});
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    column->addSpacing(12);
    column->addWidget(new UrlBox(shownUrl(url)));
    if (const std::optional<QString> warning = hiddenHostWarning(url)) {
        column->addSpacing(10);
        auto *text = new StyledText(*warning, {.font = Fonts::text(12, QFont::DemiBold),
                                               .color = QColor(0xFF, 0x8A, 0x80),
                                               .letterSpacing = 0,
                                               .lineHeight = 0});
        text->setObjectName(QStringLiteral("warning"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
    }
    column->addSpacing(20);
    auto *row = new QHBoxLayout();
    row->setSpacing(10);
    auto *cancel = new DialogButton(QStringLiteral("Cancel"), {whiteAt(0.04), whiteAt(0.09), whiteAt(0.6)});
    auto *open = new DialogButton(QStringLiteral("Open"),
                                  {withOpacity(accent, 0.14), withOpacity(accent, 0.35), withOpacity(accent, 0.95)});
    cancel->setObjectName(QStringLiteral("cancel"));
    open->setObjectName(QStringLiteral("open"));
    QObject::connect(cancel, &QAbstractButton::clicked, card, [answer] { answer(false); });
    QObject::connect(open, &QAbstractButton::clicked, card, [answer] { answer(true); });
    row->addWidget(cancel, 1);
    row->addWidget(open, 1);
    column->addLayout(row);
    return card;
}

// The address is taken by value because the coroutine still needs it after the dialog has closed,
// when a reference to the caller's string could be gone.
QCoro::Task<void> confirmAndLaunch(QWidget *context, QString url, QColor accent) {
    QPointer<ModalHost> host = ModalHost::of(context);
    if (!host) co_return;
    QWidget *dialog = nullptr;
    // The handler needs the dialog that this very call creates, so it captures the variable by
    // reference and reads it at the click. The variable lives in the coroutine frame, which stays
    // in place while show is awaited. The QPointer turns null if the host is destroyed first.
    dialog = buildLinkConfirmDialog(url, accent, [host, &dialog](bool yes) {
        if (host) host->close(dialog, yes);
    });
    const QVariant result = co_await host->show(dialog, ModalOptions{QColor(0, 0, 0, 184), true, context});
    // A close that carries no value counts as a no, just like Cancel.
    if (!result.isValid() || !result.toBool()) co_return;
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    // Message links are http(s) by their pattern; nothing else reaches the system's handlers.
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return;
    if (auto launcher = platform::plugins().find<platform::UrlLauncherPlugin>()) co_await launcher->launch(parsed);
}

} // namespace cv::ui::chat
