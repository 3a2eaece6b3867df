#include <gtest/gtest.h>

#include <QTest>

#include "app/root_layers.h"
#include "data/services/debug/offline_preview_service.h"
#include "ui/console/previews/match_preview_overlay.h"
#include "ui/console/previews/offline_preview_overlay.h"

namespace cv {
namespace {

// The offline preview covers the page, never the title bar or the docked
// console, so the console that turns it off stays usable.
TEST(PreviewLayers, TitleBarAndDockedConsoleStayAboveTheOfflinePreview) {
    debug::OfflinePreviewService offline;
    debug::MatchPreviewService matches;
    RootLayers layers;
    auto *page = new QWidget;
    auto *titleBar = new QWidget;
    auto *console = new QWidget;
    auto *overlay = new console::OfflinePreviewOverlay([](QWidget *parent) { return new QWidget(parent); }, offline);
    layers.setPage(page);
    layers.setMatchPreviewOverlay(new console::MatchPreviewOverlay(matches));
    layers.setOfflinePreviewOverlay(overlay);
    layers.setTitleBar(titleBar);
    layers.setDockedConsole(console);
    layers.setDockedConsoleVisible(true);
    layers.resize(1000, 700);
    layers.show();

    // Off: the page takes the input.
    EXPECT_EQ(layers.childAt(500, 200), page);

    offline.runDebugCommand({"offline", "on"});
    EXPECT_EQ(layers.childAt(500, 200), overlay);
    EXPECT_EQ(layers.childAt(500, 10), titleBar);
    EXPECT_EQ(layers.childAt(500, 650), console);

    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(500, 200));
    EXPECT_FALSE(offline.shown());
    EXPECT_EQ(layers.childAt(500, 200), page);
}

} // namespace
} // namespace cv
