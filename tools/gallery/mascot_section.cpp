// The mascot: every mood in every eye variant, the three looks, a mood
// change half way, a tickled mascot, a steered gaze and the live view.

#include <QFont>

#include "gallery.h"
#include "ui/runtime/canvas.h"
#include "ui/tour/mascot/mascot.h"
#include "ui/tour/mascot/mascot_morph.h"
#include "ui/tour/mascot/mascot_painter.h"

using namespace cv;
using namespace cv::ui;

namespace {

// Draws the mascot into captioned sheets, plus one picture of the live widget. A sheet is a row of
// square cells of this side: row gives the picture its size, and cell moves to a column, paints
// one mascot and writes its caption. The painters are filled by hand, with a settled frame from
// frameOf or a frame in the middle of a mood change from a MascotMorph. Times are passed in as
// plain numbers and not read from a clock.
constexpr double kCell = 220;
const QColor kViolet(0x8B, 0x5C, 0xF6);
const QColor kTeal(0x14, 0xB8, 0xA6);
const QColor kCoral(0xFF, 0x6B, 0x6B);

// Has no default case, so a compiler that checks switches over enums can point out a mood added
// later without a name.
const char *moodName(MascotState state) {
    switch (state) {
    case MascotState::idle:
        return "idle";
    case MascotState::talking:
        return "talking";
    case MascotState::happy:
        return "happy";
    case MascotState::thinking:
        return "thinking";
    case MascotState::celebrating:
        return "celebrating";
    case MascotState::sad:
        return "sad";
    }
    // Reached only by a value outside the cases above; the caption is then empty.
    return "";
}

// The order is the order of the columns. The mood sheet counts to six by hand, both in row(6) and
// in its loop, so a new entry here needs both numbers changed.
constexpr MascotState kMoods[] = {MascotState::idle,     MascotState::talking,     MascotState::happy,
                                  MascotState::thinking, MascotState::celebrating, MascotState::sad};

// Builds a frame with no mood change in progress: there is no previous mood and both blends are at
// 1. The time runs on across moods, while timeInState says how long this one has lasted; moodFor
// turns the two into the pose.
MascotFrame frameOf(MascotState state, int variant, QColor color, double time, double timeInState,
                    MascotMotion motion = MascotMotion::calm) {
    return MascotFrame{.color = color,
                       .state = state,
                       .previous = std::nullopt,
                       .blend = 1,
                       .variant = variant,
                       .time = time,
                       .mood = moodFor(state, motion, time, timeInState),
                       .transition = MascotTransition::morph,
                       .rawBlend = 1};
}

// One mascot in the cell at `column`, with its caption below.
void cell(Canvas &canvas, int column, const ZemiMascotPainter &painter, const QString &caption) {
    // Save and restore enclose the shift, so it does not add up from one cell to the next. Column
    // 2 starts at 2 * 220 = 440 whatever was drawn before it.
    canvas.save();
    canvas.translate(column * kCell, 0);
    paintMascot(canvas, QSizeF(kCell, kCell), painter);
    QFont font;
    font.setPixelSize(13);
    // The text is placed at 110, 234: the middle of the cell across, and 14 below it, inside the
    // 30 that row adds for captions.
    canvas.drawText(QPointF(kCell / 2, kCell + 14), caption, font, QColor(200, 200, 215));
    canvas.restore();
}

// Six cells give 1320 by 250.
QSize row(int cells) { return QSize(static_cast<int>(cells * kCell), static_cast<int>(kCell + 30)); }

} // namespace

CV_GALLERY_SECTION(mascot) {
    // Each mood at a moment where its character shows: a hop's top, a
    // celebration's burst, a sadness that has sunk.
    for (int variant = 0; variant < 3; ++variant) {
        // The lambda holds variant by reference, so it has to run before the loop moves on.
        gallery::paint(row(6), QStringLiteral("mascot_moods_variant%1").arg(variant), [&](Canvas &canvas, QSizeF) {
            for (int i = 0; i < 6; ++i) {
                const MascotState mood = kMoods[i];
                // All six moods get the same two times, so within a sheet only the mood changes,
                // and from sheet to sheet only the variant.
                const ZemiMascotPainter painter{.frame = frameOf(mood, variant, kViolet, 1.9, 0.6),
                                                .flavor = ZemiFlavor::signature,
                                                .eye = ZemiEye::twin,
                                                .gaze = std::nullopt,
                                                .tickle = 0};
                cell(canvas, i, painter, QString::fromLatin1(moodName(mood)));
            }
        });
    }

    gallery::paint(row(6), QStringLiteral("mascot_flavors"), [](Canvas &canvas, QSizeF) {
        const ZemiFlavor flavors[] = {ZemiFlavor::signature, ZemiFlavor::aurora, ZemiFlavor::gem};
        const char *names[] = {"signature", "aurora", "gem"};
        const QColor colors[] = {kViolet, kTeal, kCoral};
        // The three arrays are read with one index and must keep the same order. Each look takes
        // two neighbouring columns, idle then celebrating: look 1 fills columns 2 and 3.
        for (int i = 0; i < 3; ++i) {
            const ZemiMascotPainter calm{.frame = frameOf(MascotState::idle, 0, colors[i], 3.1, 3.1),
                                         .flavor = flavors[i],
                                         .eye = ZemiEye::twin,
                                         .gaze = std::nullopt,
                                         .tickle = 0};
            cell(canvas, 2 * i, calm, QStringLiteral("%1 idle").arg(QLatin1String(names[i])));
            // Copying keeps look, eye and gaze the same, so the pair differs only by the frame
            // replaced next.
            ZemiMascotPainter festive = calm;
            festive.frame = frameOf(MascotState::celebrating, 0, colors[i], 3.1, 1.2, MascotMotion::bouncy);
            cell(canvas, 2 * i + 1, festive, QStringLiteral("%1 celebrating").arg(QLatin1String(names[i])));
        }
    });

    // Mood changes half way (the squash peaks, the eyes cross-fade), a tap's
    // giggle and an explicit downward gaze.
    gallery::paint(row(4), QStringLiteral("mascot_morph_and_touch"), [](Canvas &canvas, QSizeF) {
        MascotMorph toParty;
        toParty.change(MascotState::celebrating, 2.0);
        // The change starts at 2.0 and the frame is built half of kSeconds later, which is what
        // makes it the half-way point even if the duration is changed.
        const ZemiMascotPainter party{
            .frame = buildMascotFrame(toParty, MascotMotion::calm, kViolet, 0, 2.0 + MascotMorph::kSeconds / 2),
            .flavor = ZemiFlavor::signature,
            .eye = ZemiEye::twin,
            .gaze = std::nullopt,
            .tickle = 0};
        cell(canvas, 0, party, QStringLiteral("idle to celebrating, half way"));
        MascotMorph cheerUp;
        // The starting mood is written straight into the field, so being sad is not itself a
        // change in progress when the change to happy begins.
        cheerUp.state = MascotState::sad;
        cheerUp.change(MascotState::happy, 4.0);
        ZemiMascotPainter cheer = party;
        cheer.frame = buildMascotFrame(cheerUp, MascotMotion::calm, kTeal, 0, 4.0 + MascotMorph::kSeconds / 2);
        cell(canvas, 1, cheer, QStringLiteral("sad to happy, half way"));
        ZemiMascotPainter tickled = party;
        // The copied frame was in the middle of a change, so a settled idle one takes its place.
        // Both times are 2.2, as if the mascot had been idle from the start.
        tickled.frame = frameOf(MascotState::idle, 0, kViolet, 2.2, 2.2);
        tickled.tickle = 0.8;
        cell(canvas, 2, tickled, QStringLiteral("tapped"));
        ZemiMascotPainter looking = tickled;
        // The copy brings the tickle of 0.8 along; it is cleared so that only the gaze shows.
        looking.tickle = 0;
        looking.gaze = QPointF(0, 0.85);
        cell(canvas, 3, looking, QStringLiteral("looking down"));
    });

    // The live view on its layer: the glow reaches past the 160 px box.
    gallery::shoot(new Mascot(MascotParams{.state = MascotState::happy,
                                           .variant = 1,
                                           .color = kViolet,
                                           .size = 160,
                                           .flavor = std::nullopt,
                                           .eye = std::nullopt,
                                           .motion = MascotMotion::floaty,
                                           .gaze = std::nullopt,
                                           .interactive = true,
                                           .onFling = nullptr}),
                   QSize(360, 360), QStringLiteral("mascot_view"), 1300);
}
