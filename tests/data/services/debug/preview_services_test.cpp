/*
 * Drives two debug preview services through their text commands and direct calls, and checks the
 * reply, the stored state and the signals together. The command tests are tables whose rows each
 * start from a new service, so no row depends on an earlier one. The match service also holds one
 * orbit registration, identified by a QObject key, and the tests fix who may clear it and what
 * remains afterwards.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "data/services/debug/match_preview_service.h"
#include "data/services/debug/offline_preview_service.h"

using namespace cv::debug;

TEST(MatchPreviewService, LikeCommand) {
    struct Case {
        QStringList words;
        QString reply;
        int trigger; // counter afterwards, from 0
        int variant; // variant afterwards, from 1
    };
    const QString usage = QStringLiteral("Usage: like <1-2>");
    // The rows fix how the number is read: a plus sign and a 0x prefix are accepted, so "0x2"
    // gives variant 2, and words after the number are ignored. A missing, fractional, out-of-range
    // or overflowing number gives the usage text and leaves counter and variant as they were.
    const Case cases[] = {
        {{"like"}, usage, 0, 1},
        {{"like", "x"}, usage, 0, 1},
        {{"like", "0"}, usage, 0, 1},
        {{"like", "3"}, usage, 0, 1},
        {{"like", "-1"}, usage, 0, 1},
        {{"like", "1.0"}, usage, 0, 1},
        {{"like", "99999999999999999999"}, usage, 0, 1},
        {{"like", "2"}, "Match animation variant 2", 1, 2},
        {{"like", "+1"}, "Match animation variant 1", 1, 1},
        {{"like", "0x2", "more"}, "Match animation variant 2", 1, 2},
    };
    for (const auto &c : cases) {
        MatchPreviewService service;
        QSignalSpy triggered(&service, &MatchPreviewService::triggered);
        EXPECT_EQ(service.runDebugCommand(c.words), c.reply) << c.words.join(' ').toStdString();
        EXPECT_EQ(service.trigger(), c.trigger) << c.words.join(' ').toStdString();
        // The counter starts at 0 in each row, so its final value is also the number of signals
        // expected: one for an accepted command, none for a refused one.
        EXPECT_EQ(triggered.size(), c.trigger) << c.words.join(' ').toStdString();
        EXPECT_EQ(service.variant(), c.variant) << c.words.join(' ').toStdString();
    }
}

// Repeating the same variant still counts: two accepted commands give 2. The refused third one
// changes neither the counter nor the variant chosen before it.
TEST(MatchPreviewService, EveryLikeRaisesTheCounterAndTheVariantStays) {
    MatchPreviewService service;
    service.runDebugCommand({"like", "2"});
    service.runDebugCommand({"like", "2"});
    service.runDebugCommand({"like", "nope"});
    EXPECT_EQ(service.trigger(), 2);
    EXPECT_EQ(service.variant(), 2);
}

// Registration is last-come, first-served out: a second registerOrbit() overwrites the first, and
// from then on unregisterOrbit() answers to the newer key alone.
TEST(MatchPreviewService, OnlyTheRegisteredKeyUnregisters) {
    MatchPreviewService service;
    QObject roulette;
    QObject chat;
    EXPECT_FALSE(service.hasOrbit());
    EXPECT_DOUBLE_EQ(service.orbitSize(), 0);

    service.registerOrbit(Qt::red, Qt::blue, &roulette, 83);
    // A later screen replaces the registration.
    service.registerOrbit(Qt::green, Qt::yellow, &chat, 72);
    EXPECT_EQ(service.orbitKey(), &chat);
    EXPECT_EQ(service.ownColor(), QColor(Qt::green));

    // The roulette ending after the chat took over changes nothing.
    service.unregisterOrbit(&roulette);
    // A null key must not act as a wildcard that clears whatever is registered.
    service.unregisterOrbit(nullptr);
    EXPECT_EQ(service.orbitKey(), &chat);
    EXPECT_EQ(service.partnerColor(), QColor(Qt::yellow));

    // The matching key clears the key and both colors together, so the colors become empty
    // optionals and not some default color.
    service.unregisterOrbit(&chat);
    EXPECT_FALSE(service.hasOrbit());
    EXPECT_EQ(service.orbitKey(), nullptr);
    EXPECT_FALSE(service.ownColor().has_value());
    EXPECT_FALSE(service.partnerColor().has_value());
    // The size stays stored.
    EXPECT_DOUBLE_EQ(service.orbitSize(), 72);
}

// Covers the order in which the keyed object dies first and its screen reports the end afterwards.
TEST(MatchPreviewService, AKeyDestroyedBeforeItsScreenUnregistersIsNotHandedOut) {
    MatchPreviewService service;
    auto *orbit = new QObject;
    service.registerOrbit(Qt::red, Qt::blue, orbit, 83);
    // From the delete on this is a bare address, good for comparison but not for access.
    // orbitKey() is already null by then, so matching the argument against that value would miss
    // the registration and leave the colors behind.
    QObject *const key = orbit;
    delete orbit;
    EXPECT_EQ(service.orbitKey(), nullptr);
    // Its screen still unregisters with the same key.
    service.unregisterOrbit(key);
    EXPECT_FALSE(service.hasOrbit());
    EXPECT_FALSE(service.ownColor().has_value());
}

TEST(OfflinePreviewService, OfflineCommand) {
    struct Case {
        bool before;
        QStringList words;
        QString reply;
        bool after;
    };
    const QString shown = QStringLiteral("No-signal preview shown (tap to dismiss)");
    const QString hidden = QStringLiteral("No-signal preview hidden");
    const QString usage = QStringLiteral("Usage: offline <on|off>");
    // The bare word and "toggle" flip the state, "on" and "show" set it, "off" and "hide" clear
    // it, in upper or lower case. Other words, "1" included, return the usage text and keep the
    // state.
    const Case cases[] = {
        {false, {"offline"}, shown, true},           {true, {"offline"}, hidden, false},
        {false, {"offline", "TOGGLE"}, shown, true}, {false, {"offline", "on"}, shown, true},
        {true, {"offline", "show"}, shown, true},    {true, {"offline", "Off"}, hidden, false},
        {false, {"offline", "off"}, hidden, false},  {true, {"offline", "hide"}, hidden, false},
        {true, {"offline", "maybe"}, usage, true},   {false, {"offline", "1"}, usage, false},
    };
    for (const auto &c : cases) {
        OfflinePreviewService service;
        service.setShown(c.before);
        // The spy is attached after setShown(), so a change made while preparing the row is not
        // counted.
        QSignalSpy changed(&service, &OfflinePreviewService::shownChanged);
        EXPECT_EQ(service.runDebugCommand(c.words), c.reply) << c.words.join(' ').toStdString();
        EXPECT_EQ(service.shown(), c.after) << c.words.join(' ').toStdString();
        // The signal marks a change, not a command: "show" while already shown replies as usual
        // but emits nothing.
        EXPECT_EQ(changed.size(), c.before != c.after ? 1 : 0) << c.words.join(' ').toStdString();
    }
}

TEST(OfflinePreviewService, HideClearsTheFlag) {
    OfflinePreviewService service;
    service.runDebugCommand({"offline", "on"});
    service.hide();
    EXPECT_FALSE(service.shown());
}
