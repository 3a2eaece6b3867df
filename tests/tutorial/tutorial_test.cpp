/*
 * Tests the gate that decides whether a tutorial part may show, and the scopes that ask it. The
 * gate is reached through static calls, so its state outlives a single test and the fixture ends
 * the tour before and after each one. A test switches the tour on, builds a scope around a plain
 * widget and reads back whether it is active; showing that way spends the part for the current
 * tour, while an explicit active value goes round the gate. Anchor lookups are checked separately,
 * on a small widget tree.
 */
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "tutorial/tutorial.h"
#include "tutorial/tutorial_scope.h"

namespace cv::tutorial {
namespace {

class TutorialGate : public ::testing::Test {
protected:
    void SetUp() override { Tutorial::end(); }
    void TearDown() override { Tutorial::end(); }

    // The caller owns the returned scope. With `active` left at nullopt the scope asks the gate;
    // true or false settles the matter without it. The builder keeps the `overlaysBuilt` pointer,
    // so the counter has to outlive the scope.
    static TutorialScope *makeScope(const QString &id, std::optional<bool> active = std::nullopt,
                                    int *overlaysBuilt = nullptr) {
        auto *content = new QWidget;
        return new TutorialScope(
            id,
            [overlaysBuilt](TutorialScope *) -> QWidget * {
                if (overlaysBuilt) ++*overlaysBuilt;
                auto *overlay = new QWidget;
                overlay->setObjectName(QStringLiteral("director"));
                return overlay;
            },
            content, active);
    }
};

TEST_F(TutorialGate, BeforeTheTourStartsNoPartShows) {
    for (const char *id : {kOnboarding, kIdentity, kDashboard, kSafespace, kSwipe}) {
        EXPECT_FALSE(Tutorial::shouldShow(QString::fromLatin1(id))) << id;
    }
    std::unique_ptr<TutorialScope> scope(makeScope(QString::fromLatin1(kIdentity)));
    EXPECT_FALSE(scope->active());
    EXPECT_EQ(scope->overlay(), nullptr);
}

TEST_F(TutorialGate, APartIsSpentAsSoonAsItsScopeShows) {
    Tutorial::setTourActive(true);
    int built = 0;
    std::unique_ptr<TutorialScope> first(makeScope(QString::fromLatin1(kDashboard), std::nullopt, &built));
    EXPECT_TRUE(first->active());
    EXPECT_EQ(built, 1);
    // Built again in the same tour: nothing shows.
    std::unique_ptr<TutorialScope> second(makeScope(QString::fromLatin1(kDashboard)));
    EXPECT_FALSE(second->active());
    // Spending the dashboard part leaves the other parts of the tour open.
    EXPECT_TRUE(Tutorial::shouldShow(QString::fromLatin1(kSafespace)));
}

TEST_F(TutorialGate, EndingTheTourForgetsWhatWasShown) {
    Tutorial::setTourActive(true);
    Tutorial::complete(QString::fromLatin1(kIdentity));
    Tutorial::end();
    // False here only shows that no tour is running. The check after the restart is the one that
    // proves the completed part was forgotten.
    EXPECT_FALSE(Tutorial::shouldShow(QString::fromLatin1(kIdentity)));
    Tutorial::setTourActive(true);
    EXPECT_TRUE(Tutorial::shouldShow(QString::fromLatin1(kIdentity)));
}

TEST_F(TutorialGate, AnExplicitActivationNeitherAsksNorSpendsTheGate) {
    Tutorial::setTourActive(true);
    std::unique_ptr<TutorialScope> forced(makeScope(QString::fromLatin1(kIdentity), true));
    EXPECT_TRUE(forced->active());
    // The forced scope is on screen, yet its part can still show: only scopes that ask the gate
    // spend it.
    EXPECT_TRUE(Tutorial::shouldShow(QString::fromLatin1(kIdentity)));
    std::unique_ptr<TutorialScope> off(makeScope(QString::fromLatin1(kIdentity), false));
    EXPECT_FALSE(off->active());
}

TEST_F(TutorialGate, OpenAndDismissChangeOnlyWhatTheySay) {
    int built = 0;
    std::unique_ptr<TutorialScope> scope(makeScope(QStringLiteral("x"), false, &built));
    int changes = 0;
    QObject::connect(scope.get(), &TutorialScope::activeChanged, [&changes] { ++changes; });
    // Dismissing a scope that is already inactive must not emit activeChanged.
    scope->dismiss();
    EXPECT_EQ(changes, 0);
    scope->open();
    EXPECT_TRUE(scope->active());
    EXPECT_NE(scope->overlay(), nullptr);
    // A second open on an active scope emits nothing and builds no second overlay, so both
    // counters stay at 1.
    scope->open();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(built, 1);
    scope->dismiss();
    EXPECT_FALSE(scope->active());
    EXPECT_EQ(changes, 2);
}

TEST_F(TutorialGate, AnchorsAreFoundInsideTheirScopeOnly) {
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    auto *button = new QLabel(QStringLiteral("go"));
    layout->addWidget(button);
    TutorialAnchor::place(button, QStringLiteral("submit"));
    TutorialScope scope(QStringLiteral("identity"), nullptr, content, false);
    EXPECT_EQ(scope.anchor(QStringLiteral("submit")), button);
    EXPECT_EQ(scope.anchor(QStringLiteral("missing")), nullptr);
    EXPECT_EQ(scope.registry().keyFor(QStringLiteral("submit")), scope.registry().keyFor(QStringLiteral("submit")));
    EXPECT_EQ(scope.registry().keyFor(QStringLiteral("submit"))->debugLabel, QStringLiteral("tutorialAnchor:submit"));
    EXPECT_EQ(TutorialScope::maybeOf(button), &scope);
    EXPECT_FALSE(TutorialScope::isActive(button));

    // Same anchor name, but no scope among the label's ancestors, so the lookup gives null and
    // isActive has to cope with that.
    QWidget outside;
    auto *lone = new QLabel(&outside);
    TutorialAnchor::place(lone, QStringLiteral("submit"));
    EXPECT_EQ(TutorialScope::maybeOf(lone), nullptr);
    EXPECT_FALSE(TutorialScope::isActive(lone));
}

} // namespace
} // namespace cv::tutorial
