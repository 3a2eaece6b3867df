// The chat's sheets and overlays: the image preview, the message menu with
// reactions and selection, the report, block and partner info sheets, and
// the match celebration at a few moments of its run.

#include <QDir>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "gallery.h"
#include "ui/chatkit/widgets/block_sheet.h"
#include "ui/chatkit/widgets/image_preview_sheet.h"
#include "ui/chatkit/widgets/match_celebration.h"
#include "ui/chatkit/widgets/message_bubble_interactions.h"
#include "ui/chatkit/widgets/message_menu.h"
#include "ui/chatkit/widgets/message_selection_header.h"
#include "ui/chatkit/widgets/reaction_row.h"
#include "ui/chatkit/widgets/report_sheet.h"
#include "ui/runtime/geometry.h"
#include "util/deferred.h"

using namespace cv;
using namespace cv::ui;
using namespace cv::gallery;

namespace {

// Renders the chat's modal surfaces to PNG files, one image for each state. The section at the end
// builds the widgets, brings them into the wanted state through their own methods or a sent event,
// and hands them to a shooting helper that takes ownership. Overlays sit inside a painted backdrop
// that stretches them over the whole screen. Small coroutines stand in for the send and report
// actions, so no server is needed. State changes come before the shooting call, because the widget
// is gone once that call returns.
const QColor kAccent = argb(0xFF8B5CF6);
const QColor kPartner = argb(0xFF22D3EE);

// A chat screen stand-in behind the overlays: a dark gradient, a few bubbles
// and, optionally, the backdrop dim of a modal.
class ChatBackdrop : public QWidget {
public:
    explicit ChatBackdrop(double dim = 0) : _dim(dim) {}
    // Makes the overlay a child, so it is deleted with the backdrop. It gets no geometry here and
    // waits for the next resize, so add overlays before the backdrop gets its final size.
    void add(QWidget *overlay) {
        overlay->setParent(this);
        _overlays << overlay;
    }

protected:
    // Stretches only the widgets passed to add. Other children keep the geometry they were given,
    // which the orbit of the celebration shots relies on.
    void resizeEvent(QResizeEvent *) override {
        for (QWidget *overlay : _overlays)
            overlay->setGeometry(rect());
    }
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient ground(0, 0, 0, height());
        ground.setColorAt(0, argb(0xFF140F24));
        ground.setColorAt(1, argb(0xFF07070D));
        painter.fillRect(rect(), ground);
        painter.setPen(Qt::NoPen);
        // Even entries stand 60 from the left edge and odd ones 60 from the right: at a width of
        // 1280 the second bubble runs from 900 to 1220.
        const QList<QRectF> bubbles{
            {60, 120, 320, 48}, {width() - 380.0, 190, 320, 64}, {60, 280, 260, 48}, {width() - 300.0, 350, 240, 48}};
        for (int i = 0; i < bubbles.size(); ++i) {
            painter.setBrush(i % 2 == 0 ? whiteAt(0.08) : withOpacity(kAccent, 0.55));
            painter.drawRoundedRect(bubbles[i], 20, 20);
        }
        // The dim covers ground and bubbles but not the overlays, because child widgets paint
        // after their parent.
        painter.fillRect(rect(), blackAt(_dim));
    }

private:
    double _dim;
    QList<QWidget *> _overlays;
};

// Returns the backdrop rather than the overlay, so a caller that still has to change the overlay
// keeps its own pointer and does so first, as the failed report does.
QWidget *overScreen(QWidget *overlay, double dim = 0.55) {
    auto *backdrop = new ChatBackdrop(dim);
    backdrop->add(overlay);
    return backdrop;
}

// Writes a portrait picture into dir and returns its path. The file disappears with dir, so dir
// must outlive each sheet that reads it. The disc reaches down to 700 + 120 = 820, which leaves 60
// pixels of sky above the dark band from 880 to 1200.
QString samplePicture(const QTemporaryDir &dir) {
    QImage image(QSize(900, 1200), QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, image.height());
    sky.setColorAt(0, argb(0xFF1E3A8A));
    sky.setColorAt(0.55, argb(0xFFF472B6));
    sky.setColorAt(1, argb(0xFFFDE68A));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(argb(0xFFFFF7D6));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(600, 700), 120, 120);
    painter.fillRect(QRectF(0, 880, 900, 320), argb(0xFF0F172A));
    // Painting has to end before the image is written out, so that no painter is still active on
    // it.
    painter.end();
    const QString path = dir.filePath(QStringLiteral("picked.jpg"));
    image.save(path, "JPG");
    return path;
}

// The preview reads its file off the UI thread: wait for it before shooting.
ImagePreviewSheet *loaded(ImagePreviewSheet *sheet) {
    // Measures real time, since the gallery's manual clock stands still in this loop and would
    // never reach the limit. After ten seconds the sheet is returned even without its image, so a
    // failed load cannot hang the run.
    QElapsedTimer waited;
    waited.start();
    while (!sheet->isImageLoaded() && waited.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return sheet;
}

// Turns a Deferred into the Task type that the sheet's send callback returns. It stays suspended
// until the Deferred completes.
QCoro::Task<void> awaitPending(Deferred<void> pending) { co_await pending; }

// Completes at once and does nothing, whatever its name says. The previews that receive it are
// shot without being sent.
QCoro::Task<void> neverDone(QString, bool, std::optional<QString>) { co_return; }

// The exception is thrown inside the coroutine, so it surfaces where the task is awaited and not
// at the call. The root folder exists in practice, so the throw is the path taken; co_return is
// what makes the function a coroutine.
QCoro::Task<void> failingReport(ReportReason, std::optional<QString>) {
    if (QDir::root().exists()) throw std::runtime_error("offline");
    co_return;
}

// Gives the hover and menu wrapper something to hold without building a real message. The own flag
// only picks the fill colour.
class FakeBubble : public QWidget {
public:
    FakeBubble(QString text, bool own) : _text(std::move(text)), _own(own) {}
    QSize sizeHint() const override { return {280, 56}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_own ? withOpacity(kAccent, 0.6) : whiteAt(0.08));
        painter.drawRoundedRect(QRectF(rect()), 20, 20);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter, _text);
    }

private:
    QString _text;
    bool _own;
};

// Five emoji with counts 1, 4, 2, 1 and 3, eleven in all and deliberately unsorted; only the heart
// has its flag set. The heart's second code point asks for the colour form of the glyph.
QList<MessageReaction> manyReactions() {
    return {{QStringLiteral("\U0001F602"), 1, false},
            {QStringLiteral("\u2764\uFE0F"), 4, true},
            {QStringLiteral("\U0001F44D"), 2, false},
            {QStringLiteral("\U0001F62E"), 1, false},
            {QStringLiteral("\U0001F64F"), 3, false}};
}

} // namespace

// Keeps the temporary folder alive for the whole run, as the previews read their picture from it.
// Each block then builds fresh widgets, so no state carries over from one image to the next.
CV_GALLERY_SECTION(chat_sheets) {
    QTemporaryDir dir;
    const QString picture = samplePicture(dir);
    shootScreen(loaded(new ImagePreviewSheet(picture, kAccent, neverDone)), QStringLiteral("chat_image_preview"));
    {
        auto *sheet = loaded(new ImagePreviewSheet(picture, kAccent, neverDone));
        sheet->toggleOneTime();
        sheet->captionField()->setPlainText(QStringLiteral("the view from the bridge tonight"));
        shootScreen(sheet, QStringLiteral("chat_image_preview_one_time_caption"));
    }
    {
        // A send that never completes: the sheet stays in its sending state.
        static Deferred<void> pending;
        // The lambda can use pending without capturing it because it is static, which also keeps
        // it alive after the sheet is deleted.
        auto *sheet = new ImagePreviewSheet(
            picture, kAccent, [](QString, bool, std::optional<QString>) { return awaitPending(pending); });
        // The picture is loaded before the send starts, so the shot doesn't depend on how fast the
        // file was read.
        loaded(sheet)->send();
        shootScreen(sheet, QStringLiteral("chat_image_preview_sending"));
    }
    const MessageMenuOptions all{
        .copyAllowed = true, .editAllowed = true, .replyAllowed = true, .reactionsAllowed = true};
    shootScreen(overScreen(new MessageContextMenu(kAccent, all, QPoint(640, 420)), 0.55),
                QStringLiteral("chat_message_menu"));
    shootScreen(overScreen(new MessageContextMenu(kAccent,
                                                  MessageMenuOptions{.copyAllowed = false,
                                                                     .editAllowed = false,
                                                                     .replyAllowed = false,
                                                                     .reactionsAllowed = false},
                                                  QPoint(640, 420)),
                           0.55),
                QStringLiteral("chat_message_menu_image_no_reactions"));
    // Opens 5 pixels from the right edge of the 1280 wide screen, to show where the menu goes when
    // it has no room on that side.
    shootScreen(overScreen(new MessageContextMenu(kAccent, all, QPoint(1275, 30)), 0.55),
                QStringLiteral("chat_message_menu_top_right_corner"));
    // The opposite case: 4 pixels from the left edge and 4 above the bottom of the 720 high
    // screen.
    shootScreen(overScreen(new MessageContextMenu(kAccent, all, QPoint(4, 716)), 0.55),
                QStringLiteral("chat_message_menu_bottom_left_corner"));
    {
        auto *column = new QWidget();
        auto *layout = new QVBoxLayout(column);
        layout->setSpacing(10);
        auto *own = new MessageBubbleInteractions(new FakeBubble(QStringLiteral("see you at eight?"), true), kAccent,
                                                  {.isOwn = true, .copyAllowed = true}, {});
        auto *theirs = new MessageBubbleInteractions(new FakeBubble(QStringLiteral("sounds good!"), false), kAccent,
                                                     {.isOwn = false, .copyAllowed = true}, {});
        // Matches the height in FakeBubble's size hint, so the layout cannot squeeze the bubbles
        // flat.
        own->setMinimumHeight(56);
        theirs->setMinimumHeight(56);
        layout->addWidget(own);
        layout->addWidget(new ReactionRow(manyReactions(), kAccent, true));
        layout->addWidget(theirs);
        layout->addWidget(new ReactionRow({{QStringLiteral("\U0001F44D"), 1, true}}, kAccent, false));
        // No pointer moves during a run, so the hover is triggered by an enter event sent straight
        // to the inner bubble. sendEvent delivers it before returning, and thus before the shot.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(own->bubble(), &enter);
        column->resize(560, 200);
        shoot(column, QSize(600, 240), QStringLiteral("chat_bubble_hover_chevron_and_reactions"));
    }
    shoot(new MessageSelectionHeader(3, true, kAccent, {}), QSize(520, 80), QStringLiteral("chat_selection_header"));
    shoot(new MessageSelectionHeader(3, false, kAccent, {}), QSize(520, 80),
          QStringLiteral("chat_selection_header_no_text"));
    shootScreen(overScreen(new ReactionSheet(manyReactions(), kAccent, true)), QStringLiteral("chat_reaction_sheet"));
    {
        shootScreen(overScreen(new ReportSheet(QStringLiteral("Kim"), failingReport)),
                    QStringLiteral("chat_report_sheet"));
    }
    {
        // The reason and details are filled in before submit, and failingReport then throws, so
        // the shot shows the form after a failed attempt.
        auto *sheet = new ReportSheet(QStringLiteral("Kim"), failingReport);
        sheet->chooseReason(ReportReason::harassment);
        sheet->detailsField()->setPlainText(QStringLiteral("Kept sending insults after I asked them to stop."));
        sheet->submit();
        shootScreen(overScreen(sheet), QStringLiteral("chat_report_sheet_failed"));
    }
    shootScreen(overScreen(new BlockSheet(QStringLiteral("Kim"))), QStringLiteral("chat_block_sheet"));
    shootScreen(overScreen(new PartnerInfoSheet(QStringLiteral("Kim"), QStringLiteral("Woman"))),
                QStringLiteral("chat_partner_info_sheet"));

    // One still of the celebration. The progress is the controller's value, where 0.25 means a
    // quarter of the way through.
    struct Moment {
        int variant;
        double progress;
        bool withOrbit;
        const char *name;
    };
    const Moment moments[] = {
        {1, 0.25, true, "chat_match_particles_converging"}, {1, 0.6, true, "chat_match_particles_settled"},
        {1, 0.8, true, "chat_match_particles_lock"},        {1, 0.8, false, "chat_match_particles_no_orbit"},
        {2, 0.3, true, "chat_match_signal_closing"},        {2, 0.75, true, "chat_match_signal_lock"},
    };
    for (const Moment &moment : moments) {
        auto *backdrop = new ChatBackdrop(0);
        auto *orbit = new QWidget(backdrop);
        // A square of 144 centred on (640, 200), so its half width equals the radius of 72 passed
        // to the celebration. It is not passed to add, or the backdrop would stretch it over the
        // screen.
        orbit->setGeometry(640 - 72, 200 - 72, 144, 144);
        // Owned by the backdrop, so the controller lives as long as the celebration that uses it.
        auto *animation = new AnimationController(2200, backdrop);
        auto *celebration =
            new MatchCelebration(animation, kAccent, kPartner, moment.variant, moment.withOrbit ? orbit : nullptr,
                                 moment.withOrbit ? std::optional<double>(72) : std::nullopt);
        backdrop->add(celebration);
        // Set by hand once the celebration is built, which picks the moment directly instead of
        // playing up to it.
        animation->setValue(moment.progress);
        shootScreen(backdrop, QString::fromLatin1(moment.name));
    }
}
