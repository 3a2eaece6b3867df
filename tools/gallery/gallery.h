#pragma once
// The gallery's shooting helpers. Each section file renders one area of the
// user interface and registers itself with CV_GALLERY_SECTION(name), so adding
// an area touches no other file:
//
//   CV_GALLERY_SECTION(chat_bubbles) {
//       shoot(new Bubble(...), QSize(400, 120), QStringLiteral("bubble_text"));
//   }
//
// Animations run on a manual clock fixed at an evening, so every run gives the
// same images; `advance` moves it.

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

class QWidget;

namespace cv::ui {
class Canvas;
}

namespace cv::gallery {

// Whole screens are shot at the window's default size.
inline constexpr QSize kScreenSize{1280, 720};

void save(const QImage &image, const QString &name);
// A widget on the kit's dark ground, at its size hint (or centred at a fixed
// size), after `settleMs` of animation. Takes ownership of `widget`.
void shoot(QWidget *widget, QSize size, const QString &name, qint64 settleMs = 400);
// A widget filling the whole image, over the same dark ground.
void shootFull(QWidget *widget, QSize size, const QString &name, qint64 settleMs = 400);
// A whole screen at 1280x720, as the main window shows it.
void shootScreen(QWidget *screen, const QString &name, qint64 settleMs = 600);
// The same, saved twice: as `name`, and as `name`_window with the window's
// title bar over the page's top edge, as the program draws it.
void shootScreenInWindow(QWidget *screen, const QString &name, qint64 settleMs = 600);
// A painter function straight onto an image (at device pixel ratio 2).
void paint(QSize size, const QString &name, const std::function<void(ui::Canvas &, QSizeF)> &fn);
// Moves the gallery's manual clock (wall and monotonic time).
void advance(qint64 ms);
qint64 nowMs();

struct SectionRegistration {
    SectionRegistration(const char *name, void (*run)());
};

} // namespace cv::gallery

#define CV_GALLERY_SECTION(name)                                                                                       \
    static void gallerySection_##name();                                                                               \
    static const ::cv::gallery::SectionRegistration gallerySectionRegistration_##name(#name, gallerySection_##name);   \
    static void gallerySection_##name()
