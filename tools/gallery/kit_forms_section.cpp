// The form controls of the kit: zemi chips, the segmented selectors, section
// labels, the back control, the emoji picker, the photo strips and the colour
// picker.

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "gallery.h"
#include "ui/kit/app_back_button.h"
#include "ui/kit/emoji_picker_panel.h"
#include "ui/kit/image_gallery_editor.h"
#include "ui/kit/photo_review_section.h"
#include "ui/kit/pro_color_picker.h"
#include "ui/kit/section_label.h"
#include "ui/kit/segment_selectors.h"
#include "ui/kit/zemi_chip.h"
#include "ui/runtime/geometry.h"

using namespace cv;
using namespace cv::ui;
using namespace cv::gallery;

namespace {

// Stands in for the network: every URL gets a picture of its own hue.
class SampleSource : public PhotoSource {
public:
    QCoro::Task<QImage> loadUrl(QString url) override { co_return picture(static_cast<int>(qHash(url) % 360)); }
    QCoro::Task<QImage> loadFile(QString path) override { co_return picture(static_cast<int>(qHash(path) % 360)); }

    static QImage picture(int hue) {
        QImage image(300, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, 400);
        sky.setColorAt(0, QColor::fromHsv(hue, 160, 230));
        sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 90));
        painter.fillRect(image.rect(), sky);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 255, 255, 90));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(150, 170), 70, 70);
        painter.drawRoundedRect(QRectF(50, 260, 200, 160), 80, 80);
        return image;
    }
};

void send(QWidget *target, QEvent::Type type, QPoint at) {
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QList<GalleryPhoto> samplePhotos(int count) {
    QList<GalleryPhoto> photos;
    for (int i = 0; i < count; ++i)
        photos << (i % 2 == 0 ? GalleryPhoto::stored(QStringLiteral("https://cdn.example/p%1.jpg").arg(i))
                              : GalleryPhoto::picked(QStringLiteral("/home/user/Pictures/pick%1.jpg").arg(i)));
    return photos;
}

} // namespace

CV_GALLERY_SECTION(kit_forms) {
    const QColor violet = argb(0xFF8B5CF6);
    auto source = std::make_shared<SampleSource>();

    // Chips at the low and the high point of their breath.
    for (bool large : {false, true}) {
        const QString size = large ? QStringLiteral("large") : QStringLiteral("small");
        for (ZemiType type : zemi::values())
            shoot(new ZemiChip(zemi::color(type), zemi::label(type), large), QSize(120, 60),
                  QStringLiteral("zemi_chip_%1_%2_low").arg(size, zemi::id(type)), 0);
        shoot(new ZemiChip(zemi::color(ZemiType::flirt), zemi::label(ZemiType::flirt), large), QSize(120, 60),
              QStringLiteral("zemi_chip_%1_flirt_high").arg(size), ZemiChip::kBreathMs);
    }

    // Selectors: nothing chosen, and a choice.
    shoot(new ZemiSelector({}), QSize(380, 96), QStringLiteral("zemi_selector_empty"));
    shoot(new ZemiSelector({ZemiType::talk, ZemiType::gaming}), QSize(380, 96),
          QStringLiteral("zemi_selector_talk_gaming"));
    shoot(new GenderSelector(std::nullopt, violet), QSize(380, 96), QStringLiteral("gender_selector_none"));
    shoot(new GenderSelector(QStringLiteral("W"), violet), QSize(380, 96), QStringLiteral("gender_selector_female"));

    // Section labels and the back control.
    for (const QString &hint : {QString(), QStringLiteral("up to 6")}) {
        auto *label = new SectionLabel(QStringLiteral("PHOTOS"), hint);
        label->setFixedWidth(340); // a form column: the hairline fills the rest of it
        shoot(label, QSize(380, 40),
              hint.isEmpty() ? QStringLiteral("section_label") : QStringLiteral("section_label_hint"));
    }
    shoot(new AppBackButton(), QSize(80, 80), QStringLiteral("app_back_button"));

    // Emoji picker: the first category, and the hearts after a tab tap.
    shoot(new EmojiPickerPanel(violet), QSize(380, 340), QStringLiteral("emoji_picker_first"));
    {
        auto *panel = new EmojiPickerPanel(violet);
        panel->resize(380, EmojiPickerPanel::kHeight);
        const QPoint tab = panel->tabRect(2).center();
        send(panel, QEvent::MouseButtonPress, tab);
        send(panel, QEvent::MouseButtonRelease, tab);
        shoot(panel, QSize(380, 340), QStringLiteral("emoji_picker_hearts"));
    }
    // Wider than a phone: the cells keep their size and more columns fill the rows.
    shootFull(new EmojiPickerPanel(violet), QSize(800, EmojiPickerPanel::kHeight), QStringLiteral("emoji_picker_wide"));

    // Gallery editor: with room for more, full, and while a photo is dragged.
    {
        auto *editor = new ImageGalleryEditor(6, source);
        editor->setItems(samplePhotos(3));
        shoot(editor, QSize(520, 160), QStringLiteral("gallery_editor_three_of_six"));
    }
    {
        auto *editor = new ImageGalleryEditor(2, source);
        editor->setItems(samplePhotos(2));
        shoot(editor, QSize(520, 160), QStringLiteral("gallery_editor_full"));
    }
    shoot(new ImageGalleryEditor(6, source), QSize(520, 160), QStringLiteral("gallery_editor_empty"));
    {
        auto *editor = new ImageGalleryEditor(6, source);
        editor->setItems(samplePhotos(3));
        editor->resize(editor->sizeHint());
        const QPoint grab = editor->handleRect(0).center();
        send(editor->strip(), QEvent::MouseButtonPress, grab);
        send(editor->strip(), QEvent::MouseMove, grab + QPoint(70, 0));
        shoot(editor, QSize(520, 160), QStringLiteral("gallery_editor_dragging"));
    }

    // Review strip: one tile per state.
    {
        auto *review = new PhotoReviewSection(source);
        review->setImages({PendingImage{"a", "https://cdn.example/r1.jpg", PhotoReviewStatus::pendingDetection},
                           PendingImage{"b", "https://cdn.example/r2.jpg", PhotoReviewStatus::pendingReview},
                           PendingImage{"c", "https://cdn.example/r3.jpg", PhotoReviewStatus::rejected}});
        shoot(review, QSize(400, 160), QStringLiteral("photo_review_states"));
    }

    // Colour picker: automatic, a swatch, and a value in no circle.
    shoot(new ProColorPicker(std::nullopt), QSize(640, 60), QStringLiteral("color_picker_automatic"));
    shoot(new ProColorPicker(QStringLiteral("#2196f3")), QSize(640, 60), QStringLiteral("color_picker_blue"));
    shoot(new ProColorPicker(QStringLiteral("#2196F3")), QSize(640, 60), QStringLiteral("color_picker_unmatched"));
}
