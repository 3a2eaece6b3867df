// The linked devices screen: its texts, its list and removing a device, with
// a server whose answers the test gives.

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "support/fake_time.h"
#include "ui/devices/device_labels.h"
#include "ui/devices/devices_controller.h"
#include "ui/devices/devices_screen.h"
#include "ui/kit/zemi_toast.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv::ui {
namespace {

using Listing = std::optional<QList<DeviceInfo>>;

// The answer is taken by value: the copy in the coroutine's frame stays valid when the vector of
// requests grows and moves its elements. Both copies share one result, so resolving the one in the
// vector wakes the waiting coroutine.
QCoro::Task<Listing> awaitList(Deferred<Listing> answer) { co_return co_await answer; }
QCoro::Task<bool> awaitRevoke(Deferred<bool> answer) { co_return co_await answer; }
// Writes through the pointer, so the counter must outlive every controller that may still sign
// out.
QCoro::Task<void> recordSignOut(int *count) {
    ++*count;
    co_return;
}
QCoro::Task<bool> answerYes(QWidget *, DeviceInfo) { co_return true; }

DeviceInfo device(const QString &id, std::optional<qint64> lastSeenMs = std::nullopt, bool current = false) {
    DeviceInfo info;
    info.deviceId = id;
    info.platform = QStringLiteral("windows");
    if (lastSeenMs) info.lastSeen = DateTime::fromMs(*lastSeenMs, true);
    info.isCurrent = current;
    return info;
}

// Each fetch or revoke adds an unanswered request, and back() is the latest one, so a test
// resolves it before the next request is made. The ports and the toast handler hold this object's
// address: it must stay in place and outlive the controller.
struct FakeDevices {
    std::vector<Deferred<Listing>> lists;
    std::vector<Deferred<bool>> revokes;
    QStringList revoked;
    int signOuts = 0;
    QStringList toasts;

    DevicesPorts ports() {
        DevicesPorts ports;
        ports.fetch = [this] {
            lists.emplace_back();
            return awaitList(lists.back());
        };
        ports.revoke = [this](QString id) {
            // Noted when the request is made, before any answer, so revoked counts attempts and
            // not successes.
            revoked << id;
            revokes.emplace_back();
            return awaitRevoke(revokes.back());
        };
        ports.signOut = [this] { return recordSignOut(&signOuts); };
        return ports;
    }
    // Making the controller already starts the first fetch, which is why tests can answer
    // lists.back() right after this returns.
    std::shared_ptr<DevicesController> open() {
        auto controller = chat::makeController<DevicesController>(ports());
        controller->setToastHandler([this](QString message, bool) { toasts << message; });
        return controller;
    }
};

TEST(DeviceLabels, SystemLineAndLinkedDate) {
    struct Case {
        const char *name;
        std::optional<QString> platform, osName, osVersion;
        std::optional<QString> line;
    };
    // The second row never mentions 11, so the name must come from the build number, cut at the
    // dot: 22631.1 gives Build 22631. A missing or empty name falls back to the platform, and an
    // unknown platform with nothing else gives no line at all.
    const std::vector<Case> cases = {
        {"windows 10 build", "windows", "Windows", "10.0 (Build 19045)", "Windows 10 Build 19045"},
        {"windows 11 build", "windows", std::nullopt, "Pro build 22631.1", "Windows 11 Build 22631"},
        {"version without build", "linux", "Ubuntu", "24.04", "Ubuntu 24.04"},
        {"platform only", "macos", std::nullopt, std::nullopt, "macOS"},
        {"empty name uses the platform", "ios", "", "17.2", "iOS 17.2"},
        {"unknown device", "tv", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        DeviceInfo info;
        info.deviceId = QStringLiteral("d");
        info.platform = c.platform;
        info.osName = c.osName;
        info.osVersion = c.osVersion;
        EXPECT_EQ(deviceOsLine(info), c.line) << c.name;
    }
    DeviceInfo linked;
    linked.createdAt = DateTime::parse(QStringLiteral("2024-01-02T10:00:00Z"));
    // The first linking wins over the creation date, which is used only when the former is
    // missing; without both there is no text. The late hour matters: 23:30 UTC is already March 8
    // in zones further east.
    linked.firstLinkedAt = DateTime::parse(QStringLiteral("2025-03-07T23:30:00Z"));
    EXPECT_EQ(deviceLinkedAt(linked), QStringLiteral("Linked Mar 7, 2025"));
    linked.firstLinkedAt.reset();
    EXPECT_EQ(deviceLinkedAt(linked), QStringLiteral("Linked Jan 2, 2024"));
    linked.createdAt.reset();
    EXPECT_EQ(deviceLinkedAt(linked), std::nullopt);
}

TEST(DevicesList, ThisDeviceFirstThenTheMostRecentlySeen) {
    // This device has the earliest time, 10, so only its flag can put it first. The one without a
    // time goes last.
    QList<DeviceInfo> devices = {device("never"), device("old", 1000), device("me", 10, true), device("new", 5000)};
    sortDevices(devices);
    QStringList order;
    for (const DeviceInfo &d : devices)
        order << d.deviceId;
    EXPECT_EQ(order, (QStringList{"me", "new", "old", "never"}));
}

// A thrown error and an empty answer both count as failed. Each retry makes a new request, so
// back() is a different one every time, and the state can be read as soon as it is answered.
TEST(DevicesList, AListThatCouldNotBeReadIsAnErrorWithARetry) {
    FakeDevices server;
    auto controller = server.open();
    server.lists.back().reject(std::make_exception_ptr(std::runtime_error("offline")));
    EXPECT_EQ(controller->load(), DevicesController::Load::failed);
    controller->retry();
    server.lists.back().resolve(std::nullopt);
    EXPECT_EQ(controller->load(), DevicesController::Load::failed);
    controller->retry();
    server.lists.back().resolve(QList<DeviceInfo>{device("me", 1, true)});
    EXPECT_EQ(controller->load(), DevicesController::Load::ready);
    EXPECT_EQ(controller->devices().size(), 1);
    controller->dispose();
}

TEST(DevicesRemoval, AnotherDeviceIsRevokedOnceAndTheListReadAgain) {
    FakeDevices server;
    auto controller = server.open();
    server.lists.back().resolve(QList<DeviceInfo>{device("me", 1, true), device("other", 2)});
    startDetached(controller->remove(device("other", 2)), QStringLiteral("remove"));
    EXPECT_TRUE(controller->isBusy());
    // A second removal while the first is running must be dropped, so the server still sees one
    // request.
    startDetached(controller->remove(device("other", 2)), QStringLiteral("remove again"));
    EXPECT_EQ(server.revoked, QStringList{QStringLiteral("other")});
    server.revokes.back().resolve(true);
    // The device leaves the list as soon as the server agrees, before the new list has come. The
    // controller stays busy until that second fetch is answered.
    EXPECT_EQ(controller->devices().size(), 1);
    EXPECT_TRUE(controller->isBusy());
    server.lists.back().resolve(QList<DeviceInfo>{device("me", 1, true)});
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(server.toasts, QStringList{QStringLiteral("Device removed.")});
    EXPECT_EQ(server.signOuts, 0);
    controller->dispose();
}

TEST(DevicesRemoval, AFailedRemovalIsToldAndLeavesTheScreenUsable) {
    // The server can refuse or the call can throw; both must end in the same toast, with the list
    // unchanged and the controller free again. Each pass takes a new server so that the toasts
    // start empty.
    const std::vector<std::function<void(Deferred<bool> &)>> failures = {
        [](Deferred<bool> &d) { d.resolve(false); },
        [](Deferred<bool> &d) { d.reject(std::make_exception_ptr(std::runtime_error("offline"))); },
    };
    for (const auto &fail : failures) {
        FakeDevices server;
        auto controller = server.open();
        server.lists.back().resolve(QList<DeviceInfo>{device("me", 1, true), device("other", 2)});
        startDetached(controller->remove(device("other", 2)), QStringLiteral("remove"));
        fail(server.revokes.back());
        EXPECT_FALSE(controller->isBusy());
        EXPECT_EQ(controller->devices().size(), 2);
        EXPECT_EQ(server.toasts, QStringList{QStringLiteral("Could not remove device.")});
        controller->dispose();
    }
}

TEST(DevicesRemoval, RemovingThisDeviceSignsOutEvenWhenTheScreenClosed) {
    FakeDevices server;
    auto controller = server.open();
    server.lists.back().resolve(QList<DeviceInfo>{device("me", 1, true)});
    startDetached(controller->remove(device("me", 1, true)), QStringLiteral("remove"));
    // The controller is disposed of and the test's hold on it dropped while the revoke is still
    // unanswered. The waiting removal must go on regardless and sign out, or a removed device
    // would stay signed in.
    controller->dispose();
    controller.reset();
    server.revokes.back().resolve(true);
    EXPECT_EQ(server.signOuts, 1);
}

TEST(DevicesScreenWidget, CardsInOrderAndATapAsksThenRemoves) {
    cv::test::FakeTime time;
    FakeDevices server;
    // The screen takes the ports directly, not through open(), so its messages go to its own
    // toasts and server.toasts stays empty.
    DevicesScreen screen(QColor(Qt::cyan), server.ports());
    screen.setConfirm(answerYes);
    screen.resize(1280, 720);
    screen.show();
    EXPECT_EQ(screen.bodyKey(), QStringLiteral("loading"));
    // Given in the wrong order on purpose: this device must still get the first card, which makes
    // card 1 the other device.
    server.lists.back().resolve(QList<DeviceInfo>{device("other", 2), device("me", 1, true)});
    screen.controller().flushNotifications();
    ASSERT_EQ(screen.cards().size(), 2);
    EXPECT_TRUE(screen.cards().at(0)->device().isCurrent);
    QTest::mouseClick(screen.cards().at(1), Qt::LeftButton);
    // Lets the cards learn that a removal is running before the next tap tries them.
    screen.controller().flushNotifications();
    EXPECT_EQ(server.revoked, QStringList{QStringLiteral("other")});
    // While it runs no card takes a tap.
    QTest::mouseClick(screen.cards().at(0), Qt::LeftButton);
    EXPECT_EQ(server.revoked.size(), 1);
    server.revokes.back().resolve(false);
    screen.controller().flushNotifications();
    ASSERT_TRUE(screen.toasts()->current().has_value());
    EXPECT_EQ(screen.toasts()->current()->message, QStringLiteral("Could not remove device."));
    EXPECT_EQ(screen.toasts()->current()->type, ZemiToastType::error);
}

} // namespace
} // namespace cv::ui
