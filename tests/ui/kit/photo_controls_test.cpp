/*
 * Drives the photo and colour controls with simulated mouse input and checks what they report
 * through signals. The controls only request changes: a test plays the host, applies a reorder to
 * its own list and hands the list back with setItems, or leaves it out to see the old state
 * return. Pointer positions come from the controls' own rectangles, so layout and hit testing are
 * exercised together. A fake clock steps the animations, and a counting photo source answers
 * without a network.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "domain/models/identity_ui.h"
#include "support/fake_time.h"
#include "ui/kit/gallery_tile.h"
#include "ui/kit/image_gallery_editor.h"
#include "ui/kit/photo_review_section.h"
#include "ui/kit/pro_color_picker.h"
#include "ui/runtime/geometry.h"

using namespace cv;
using namespace cv::ui;

namespace {
// Answers every URL at once with a 1 × 1 picture and counts the loads.
class CountingSource : public PhotoSource {
public:
    // Nothing is awaited here, so a tile can have its picture as soon as the items are set,
    // without waiting for the event loop.
    QCoro::Task<QImage> loadUrl(QString url) override {
        loads << url;
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::red);
        co_return image;
    }
    // Goes through loadUrl so that files and URLs are counted in the same list.
    QCoro::Task<QImage> loadFile(QString path) override { co_return co_await loadUrl(path); }
    // Requests in order, repeats included; its size shows whether a picture was loaded a second
    // time.
    QStringList loads;
};

QList<GalleryPhoto> photos(int count) {
    QList<GalleryPhoto> list;
    for (int i = 0; i < count; ++i)
        list << GalleryPhoto::stored(QStringLiteral("https://cdn.test/%1.jpg").arg(i));
    return list;
}

// Hosts apply a reorder report the way the identity forms do.
void applyReorder(QList<GalleryPhoto> &list, int oldIndex, int newIndex) {
    // finalIndex turns the reported place into a real list index. It gives no value when the
    // dragged tile is not a photo, and then the list stays as it is.
    if (auto to = ImageGalleryEditor::finalIndex(oldIndex, newIndex, static_cast<int>(list.size())))
        list.move(oldIndex, *to);
}

class GalleryEditorTest : public ::testing::Test {
protected:
    // Declared first, so the fake clock is in place before the editor is built and outlasts it on
    // destruction.
    cv::test::FakeTime time;
    std::shared_ptr<CountingSource> source = std::make_shared<CountingSource>();
    ImageGalleryEditor editor{6, source};
    void SetUp() override {
        editor.resize(800, ImageGalleryEditor::kHeight);
        editor.show();
    }
    // Drags the tile at index from by its handle, dx pixels sideways, and releases it there.
    void drag(int from, int dx) {
        QWidget *strip = editor.strip();
        const QPoint start = editor.handleRect(from).center();
        QTest::mousePress(strip, Qt::LeftButton, {}, start);
        // In steps, as a hand moves.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(strip, start + QPoint(dx * step / 4, 0));
        QTest::mouseRelease(strip, Qt::LeftButton, {}, start + QPoint(dx, 0));
    }
};
} // namespace

TEST(GalleryKeysTest, RepeatsOfOneBaseCountUp) {
    const QList<GalleryPhoto> items = {GalleryPhoto::stored("https://a"), GalleryPhoto::picked("/p.jpg"),
                                       GalleryPhoto::stored("https://a"), GalleryPhoto::stored("https://a"),
                                       GalleryPhoto::picked("https://a")};
    EXPECT_EQ(ImageGalleryEditor::keysFor(items),
              (QStringList{"url_https://a", "file_/p.jpg", "url_https://a#1", "url_https://a#2", "file_https://a"}));
}

TEST(GalleryKeysTest, FinalIndexFollowsTheHostsRule) {
    struct Case {
        // newIndex is an insertion place counted while the photo is still in the list. Moving
        // right therefore lands one lower once it is taken out: 0 to 2 ends at 1. The result never
        // exceeds count - 1.
        int oldIndex, newIndex, count;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {0, 2, 3, 1},            // one place right arrives one higher
        {2, 0, 3, 0},            // moving left arrives as the place itself
        {0, 3, 3, 2},            // dropped on the add tile: the last photo
        {0, 4, 3, 2},            // behind the add tile: clamped
        {3, 0, 3, std::nullopt}, // the add tile is not a photo
        {-1, 0, 3, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImageGalleryEditor::finalIndex(c.oldIndex, c.newIndex, c.count), c.expected)
            << c.oldIndex << "->" << c.newIndex;
}

TEST_F(GalleryEditorTest, AddTileOnlyBelowTheMaximumAndAfterThePhotos) {
    editor.setMaxPhotos(2);
    // Exactly at the maximum there is no add tile, and its rectangle is null instead of a stale
    // position.
    editor.setItems(photos(2));
    EXPECT_FALSE(editor.showsAddTile());
    EXPECT_TRUE(editor.addTileRect().isNull());
    editor.setItems(photos(1));
    EXPECT_TRUE(editor.showsAddTile());
    EXPECT_GT(editor.addTileRect().left(), editor.tileRect(0).right());
}

TEST_F(GalleryEditorTest, OnlyTheFirstTileIsMainAndOthersShowTheirPlace) {
    editor.setItems(photos(3));
    // Fatal, as the following lines dereference the tile.
    ASSERT_NE(editor.tile(0), nullptr);
    EXPECT_TRUE(editor.tile(0)->isMain());
    EXPECT_EQ(editor.tile(0)->badgeText(), "MAIN");
    EXPECT_FALSE(editor.tile(1)->isMain());
    // Badges count from one, so the tile at index 1 reads "2".
    EXPECT_EQ(editor.tile(1)->badgeText(), "2");
    EXPECT_TRUE(editor.tile(2)->hasPicture());
}

TEST_F(GalleryEditorTest, DraggingTheFirstPhotoRightReportsTheListRuleAndTheHostMovesIt) {
    QList<GalleryPhoto> list = photos(3);
    editor.setItems(list);
    // Kept as a pointer to show later that the same widget moved, rather than a new one being
    // filled with the photo.
    GalleryTile *first = editor.tile(0);
    // Plays the host: the editor reports the move, and the changed order reaches the strip only
    // through setItems.
    QObject::connect(&editor, &ImageGalleryEditor::reorderRequested, [&](int from, int to) {
        applyReorder(list, from, to);
        editor.setItems(list);
    });
    QSignalSpy reorder(&editor, &ImageGalleryEditor::reorderRequested);
    // Tile width plus gap is the distance between neighbouring places, so this moves by exactly
    // one place.
    drag(0, ImageGalleryEditor::kTileWidth + ImageGalleryEditor::kTileGap);
    ASSERT_EQ(reorder.count(), 1);
    EXPECT_EQ(reorder.at(0).at(0).toInt(), 0);
    // One place to the right is reported as 2, the insertion place before removal; applyReorder
    // turns it into index 1.
    EXPECT_EQ(reorder.at(0).at(1).toInt(), 2);
    EXPECT_EQ(list.at(1), photos(3).at(0));
    EXPECT_EQ(editor.tile(1), first) << "the moved tile keeps its identity (and picture)";
    EXPECT_TRUE(editor.tile(0)->isMain()) << "the photo now first is the main one";
    EXPECT_EQ(source->loads.size(), 3) << "no picture loads again after a move";
    // The tile widget starts kLiftMargin to the left of the picture it shows, so the margin is
    // added back before comparing with tileRect.
    EXPECT_EQ(editor.tile(1)->pos().x() + GalleryTile::kLiftMargin, editor.tileRect(1).left());
}

// While a photo is held over the next place, that photo slides into the
// freed place; the held one follows the pointer, lifted.
TEST_F(GalleryEditorTest, NeighbourSlidesAsideWhileAPhotoIsHeld) {
    editor.setItems(photos(3));
    GalleryTile *second = editor.tile(1);
    const int pitch = ImageGalleryEditor::kTileWidth + ImageGalleryEditor::kTileGap;
    const QPoint start = editor.handleRect(0).center();
    QTest::mousePress(editor.strip(), Qt::LeftButton, {}, start);
    EXPECT_TRUE(editor.isDragging());
    QTest::mouseMove(editor.strip(), start + QPoint(pitch, 0));
    // Halfway through the slide the neighbour must be strictly between both places, which rules
    // out a jump.
    time.advance(ImageGalleryEditor::kShiftMs / 2);
    const int placeOf = second->pos().x() + GalleryTile::kLiftMargin;
    EXPECT_GT(placeOf, editor.tileRect(0).left());
    EXPECT_LT(placeOf, editor.tileRect(1).left());
    // Another full duration on top of the half carries the slide past its end.
    time.advance(ImageGalleryEditor::kShiftMs);
    EXPECT_EQ(second->pos().x() + GalleryTile::kLiftMargin, editor.tileRect(0).left());
    EXPECT_EQ(editor.tile(0)->pos().x() + GalleryTile::kLiftMargin, editor.tileRect(1).left());
    EXPECT_EQ(editor.tile(0)->lift(), 1.0);
    // No host is connected in this test, so the release brings no new list and every tile returns
    // to its place.
    QTest::mouseRelease(editor.strip(), Qt::LeftButton, {}, start + QPoint(pitch, 0));
    EXPECT_EQ(editor.tile(0)->lift(), 0.0);
    EXPECT_EQ(editor.tile(0)->pos().x() + GalleryTile::kLiftMargin, editor.tileRect(0).left())
        << "without a new list from the host the strip shows the old order";
}

TEST_F(GalleryEditorTest, DragLeftAndDropOnTheAddTile) {
    editor.setItems(photos(3));
    QSignalSpy reorder(&editor, &ImageGalleryEditor::reorderRequested);
    const int pitch = ImageGalleryEditor::kTileWidth + ImageGalleryEditor::kTileGap;
    // These drags are only recorded, never applied, so each one starts from the same untouched
    // order.
    drag(2, -2 * pitch);
    // With three photos the add tile occupies place 3, three steps right of the first photo. The
    // report is 4, which finalIndex clamps to the last photo.
    drag(0, 3 * pitch);
    drag(1, 5); // a small shake lands where it started: nothing to report
    ASSERT_EQ(reorder.count(), 2);
    EXPECT_EQ(reorder.at(0), (QList<QVariant>{2, 0}));
    EXPECT_EQ(reorder.at(1), (QList<QVariant>{0, 4})) << "on the add tile: the number of photos plus one";
}

TEST_F(GalleryEditorTest, AddTileTapsAddAndNeverDragsOrRemoves) {
    editor.setItems(photos(2));
    QSignalSpy add(&editor, &ImageGalleryEditor::addRequested);
    QSignalSpy reorder(&editor, &ImageGalleryEditor::reorderRequested);
    QSignalSpy remove(&editor, &ImageGalleryEditor::removeRequested);
    const QPoint onAdd = editor.addTileRect().center();
    QTest::mouseClick(editor.strip(), Qt::LeftButton, {}, onAdd);
    EXPECT_EQ(add.count(), 1);
    QTest::mousePress(editor.strip(), Qt::LeftButton, {}, onAdd);
    // Pressing the add tile and moving onto a photo must neither start a drag nor count as a tap
    // on release.
    QTest::mouseMove(editor.strip(), editor.tileRect(0).center());
    QTest::mouseRelease(editor.strip(), Qt::LeftButton, {}, editor.tileRect(0).center());
    EXPECT_FALSE(editor.isDragging());
    EXPECT_EQ(add.count(), 1) << "released away from the tile";
    EXPECT_EQ(reorder.count(), 0);
    EXPECT_EQ(remove.count(), 0);
}

TEST_F(GalleryEditorTest, CloseButtonRemovesItsPhotoAndThePhotoBodyDoesNotDrag) {
    editor.setItems(photos(3));
    QSignalSpy remove(&editor, &ImageGalleryEditor::removeRequested);
    QSignalSpy reorder(&editor, &ImageGalleryEditor::reorderRequested);
    QTest::mouseClick(editor.strip(), Qt::LeftButton, {}, editor.closeRect(1).center());
    ASSERT_EQ(remove.count(), 1);
    EXPECT_EQ(remove.at(0).at(0).toInt(), 1);
    // Only the handle starts a drag.
    const QPoint body = editor.tileRect(0).center();
    // Travels far enough to pass other places, so a drag started from the picture would be
    // reported.
    QTest::mousePress(editor.strip(), Qt::LeftButton, {}, body);
    QTest::mouseMove(editor.strip(), body + QPoint(300, 0));
    QTest::mouseRelease(editor.strip(), Qt::LeftButton, {}, body + QPoint(300, 0));
    EXPECT_EQ(reorder.count(), 0);
}

TEST(PhotoReviewSectionTest, StateLooksAndCloseReportsItsImage) {
    struct Case {
        PhotoReviewStatus status;
        QString label;
        quint32 color;
    };
    // Only rejection and running detection look special. The remaining states share the review
    // look, approved ones and the unknown state included.
    const Case cases[] = {
        {PhotoReviewStatus::rejected, "REJECTED", 0xFFFF6B6B},
        {PhotoReviewStatus::pendingDetection, QString::fromUtf8("CHECKING\u2026"), 0xFFFFB347},
        {PhotoReviewStatus::pendingReview, "IN REVIEW", 0xFFFFB347},
        {PhotoReviewStatus::approved, "IN REVIEW", 0xFFFFB347},
        {PhotoReviewStatus::autoApproved, "IN REVIEW", 0xFFFFB347},
        {PhotoReviewStatus::unknown, "IN REVIEW", 0xFFFFB347},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(reviewLook(c.status).label, c.label) << photo_review::toString(c.status).toStdString();
        EXPECT_EQ(reviewLook(c.status).color, argb(c.color)) << photo_review::toString(c.status).toStdString();
    }
    // The label ends in the single ellipsis character, not in three dots.
    EXPECT_TRUE(reviewLook(PhotoReviewStatus::pendingDetection).label.endsWith(QChar(0x2026)));

    cv::test::FakeTime time;
    PhotoReviewSection section(std::make_shared<CountingSource>());
    section.resize(500, PhotoReviewSection::kHeight);
    section.show();
    const QList<PendingImage> images = {{"a", "https://cdn.test/a.jpg", PhotoReviewStatus::rejected},
                                        {"", "https://cdn.test/b.jpg", PhotoReviewStatus::pendingReview}};
    section.setImages(images);
    QSignalSpy remove(&section, &PhotoReviewSection::removeRequested);
    // The tap area reaches 8 beyond the circle.
    QTest::mouseClick(section.strip(), Qt::LeftButton, {}, section.closeRect(1).topLeft() + QPoint(2, 2));
    ASSERT_EQ(remove.count(), 1);
    // The signal carries the whole image rather than an index, so the host can act on it without
    // knowing the order shown.
    EXPECT_EQ(remove.at(0).at(0).value<PendingImage>(), images.at(1));
    QTest::mouseClick(section.strip(), Qt::LeftButton, {}, section.tileRect(0).center());
    EXPECT_EQ(remove.count(), 1) << "the picture itself is no button";
}

TEST(ProColorPickerTest, SelectionMatchesOnlyTheExactSwatchText) {
    struct Case {
        std::optional<QString> value;
        // Circle 0 is the automatic choice and matches a missing value; swatches start at circle
        // 1. No value here means that no circle is selected, as for a colour outside the palette.
        std::optional<int> circle;
    };
    const Case cases[] = {
        {std::nullopt, 0},
        {QStringLiteral("#e53935"), 1},
        {QStringLiteral("#2196f3"), 6},
        {QStringLiteral("#ff5722"), 12},
        {QStringLiteral("#2196F3"), std::nullopt}, // upper case
        {QStringLiteral("#123456"), std::nullopt}, // not in the palette
        {QStringLiteral("2196f3"), std::nullopt},
        {QString(), std::nullopt},
    };
    cv::test::FakeTime time;
    ProColorPicker picker;
    for (const Case &c : cases) {
        picker.setValue(c.value);
        EXPECT_EQ(picker.selectedCircle(), c.circle) << c.value.value_or("none").toStdString();
    }
}

TEST(ProColorPickerTest, TapsReportAutomaticOrTheSwatchHexAlsoWhenAlreadySelected) {
    cv::test::FakeTime time;
    // Starts with circle 1 selected, so the first click below taps the current choice and must
    // still be reported.
    ProColorPicker picker(QStringLiteral("#e53935"));
    picker.resize(700, ProColorPicker::kCircle);
    picker.show();
    QSignalSpy changed(&picker, &ProColorPicker::changed);
    QTest::mouseClick(picker.row(), Qt::LeftButton, {}, picker.circleRect(1).center());
    QTest::mouseClick(picker.row(), Qt::LeftButton, {}, picker.circleRect(12).center());
    QTest::mouseClick(picker.row(), Qt::LeftButton, {}, picker.circleRect(0).center());
    // The corner belongs to the bounding rectangle but lies outside the round swatch, so this
    // fourth click is ignored.
    QTest::mouseClick(picker.row(), Qt::LeftButton, {}, picker.circleRect(1).bottomRight());
    ASSERT_EQ(changed.count(), 3) << "a corner outside the circle is no tap";
    EXPECT_EQ(changed.at(0).at(0).value<std::optional<QString>>(), QStringLiteral("#e53935"));
    EXPECT_EQ(changed.at(1).at(0).value<std::optional<QString>>(), QStringLiteral("#ff5722"));
    // The automatic circle reports an empty optional, not a colour.
    EXPECT_EQ(changed.at(2).at(0).value<std::optional<QString>>(), std::nullopt);
    for (int i = 0; i < ProColorPicker::swatches().size(); ++i)
        EXPECT_EQ(IdentityUI::colorToHex(ProColorPicker::swatches().at(i)).size(), 7);
    EXPECT_EQ(picker.value(), QStringLiteral("#e53935")) << "the host owns the value";
}
