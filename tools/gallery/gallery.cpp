// Renders the user interface to PNG files, one per control, painter or screen
// state:
//   cv_gallery [output folder] [--section NAME]...   (default folder: ./gallery)
// Without --section every registered section runs; --list names them.

#include "gallery.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTextStream>
#include <QWidget>
#include <map>
#include <memory>

#include "ui/kit/app_title_bar.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/painter_canvas.h"
#include "util/clock.h"

namespace cv::gallery {
namespace {

// Runs the registered sections and turns the widgets they pass in into PNG files. Sections
// register themselves during static initialisation; main then sets up the clock, the fonts and the
// output folder and calls them one by one. The shooting helpers put a widget on a dark stage, move
// the manual clock and save what the stage shows. These variables are shared by the helpers, and
// the clock and folder are only set in main, so no section may run earlier.
QDir output;
std::shared_ptr<ManualClock> clock_;
int written = 0;

// A static inside a function exists from its first use, so registrations from other source files
// work in whatever order their statics are initialised. The map sorts by name, which fixes the
// order of the run.
std::map<QString, void (*)()> &sections() {
    static std::map<QString, void (*)()> registered;
    return registered;
}

void groundStage(QWidget &stage, QSize size) {
    // Without this a widget does not fill itself with the palette's window colour.
    stage.setAutoFillBackground(true);
    QPalette ground = stage.palette();
    ground.setColor(QPalette::Window, QColor(0x09, 0x09, 0x0F));
    stage.setPalette(ground);
    stage.resize(size);
}

// The stage is shown first so that layouts and animations start, then the clock jumps by settleMs
// without real waiting, and the events this raises are handled before the grab.
void settleAndSave(QWidget &stage, const QString &name, qint64 settleMs) {
    stage.show();
    advance(settleMs);
    QApplication::processEvents();
    save(stage.grab().toImage(), name);
}

} // namespace

SectionRegistration::SectionRegistration(const char *name, void (*run)()) {
    sections()[QString::fromLatin1(name)] = run;
}

// Counts only the files that were written, and main's exit code depends on that count. The path is
// printed either way.
void save(const QImage &image, const QString &name) {
    const QString path = output.filePath(name + QStringLiteral(".png"));
    if (image.save(path)) ++written;
    QTextStream(stdout) << path << "\n";
}

void shoot(QWidget *widget, QSize size, const QString &name, qint64 settleMs) {
    QWidget stage;
    groundStage(stage, size);
    widget->setParent(&stage);
    const QSize hint = widget->sizeHint().isValid() ? widget->sizeHint() : size;
    // Equal limits mean a fixed width, so the widget keeps its own size and is only centred.
    // Otherwise the hint is cut to the stage: a hint of 280 by 56 on a 400 by 120 stage lands at
    // (60, 32).
    if (widget->minimumWidth() == widget->maximumWidth()) {
        widget->adjustSize();
        widget->move((size.width() - widget->width()) / 2, (size.height() - widget->height()) / 2);
    } else
        widget->setGeometry((size.width() - std::min(hint.width(), size.width())) / 2,
                            (size.height() - std::min(hint.height(), size.height())) / 2,
                            std::min(hint.width(), size.width()), std::min(hint.height(), size.height()));
    settleAndSave(stage, name, settleMs);
}

void shootFull(QWidget *widget, QSize size, const QString &name, qint64 settleMs) {
    QWidget stage;
    groundStage(stage, size);
    widget->setParent(&stage);
    widget->setGeometry(stage.rect());
    settleAndSave(stage, name, settleMs);
}

void shootScreen(QWidget *screen, const QString &name, qint64 settleMs) {
    shootFull(screen, kScreenSize, name, settleMs);
}

// Both images show the same moment, as the clock does not move between them.
void shootScreenInWindow(QWidget *screen, const QString &name, qint64 settleMs) {
    QWidget stage;
    groundStage(stage, kScreenSize);
    screen->setParent(&stage);
    screen->setGeometry(stage.rect());
    settleAndSave(stage, name, settleMs);
    // The root lays the title bar over every page.
    auto *bar = new ui::AppTitleBar(nullptr, &stage);
    bar->setGeometry(0, 0, stage.width(), ui::AppTitleBar::kHeight);
    // The stage is already visible, and a child added to a visible parent stays hidden until it is
    // shown.
    bar->show();
    QApplication::processEvents();
    save(stage.grab().toImage(), name + QStringLiteral("_window"));
}

void paint(QSize size, const QString &name, const std::function<void(ui::Canvas &, QSizeF)> &fn) {
    // Twice the pixels at a ratio of 2, so fn draws in plain units: a size of 100 by 40 gives an
    // image of 200 by 80.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(0x09, 0x09, 0x0F));
    QPainter painter(&image);
    ui::QPainterCanvas canvas(painter);
    fn(canvas, QSizeF(size));
    painter.end();
    save(image, name);
}

void advance(qint64 ms) { clock_->advance(ms); }

qint64 nowMs() { return clock_->nowMs(); }

} // namespace cv::gallery

int main(int argc, char **argv) {
    using namespace cv;
    using namespace cv::gallery;
    // Has to come before QApplication, which picks its platform while being built. A value already
    // set wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList wanted;
    QString folder = QStringLiteral("gallery");
    const QStringList args = QApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--list")) {
            for (const auto &[name, run] : sections())
                QTextStream(stdout) << name << "\n";
            return 0;
        }
        if (args[i] == QLatin1String("--section") && i + 1 < args.size())
            wanted << args[++i];
        else
            folder = args[i];
    }
    // Checks all names before drawing anything, so a misspelt one leaves no partial output.
    for (const QString &name : wanted)
        if (!sections().contains(name)) {
            QTextStream(stderr) << "No gallery section named " << name << " (see --list)\n";
            return 2;
        }

    // Installed before a section builds a widget, so that animations start on the manual clock.
    clock_ = std::make_shared<ManualClock>(1'767'268'800'000); // a fixed evening
    Clock::setInstance(clock_);
    ui::Fonts::ensureLoaded();
    output = QDir(folder);
    // Creates the folder itself, along with missing parents.
    output.mkpath(QStringLiteral("."));
    // Follows the map's order, so the order of --section arguments has no effect and a repeated
    // name runs once.
    for (const auto &[name, run] : sections())
        if (wanted.isEmpty() || wanted.contains(name)) run();
    Clock::setInstance(nullptr);
    QTextStream(stdout) << written << " images written to " << output.absolutePath() << "\n";
    return written > 0 ? 0 : 1;
}
