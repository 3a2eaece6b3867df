// The account binding: work that started under one binding finishes only
// while that binding holds; a reset, another account or the owner going
// drops it, the same account again keeps it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "ui/runtime/account_binding.h"
#include "util/deferred.h"

namespace cv::ui {
namespace {

const QString kAda = QStringLiteral("ada-account");
const QString kBob = QStringLiteral("bob-account");

// Late work as the bound objects write it: the ticket is taken where the
// work starts and checked once its answer is in.
QCoro::Task<void> lateWork(AccountBinding *binding, Deferred<> answer, bool *applied) {
    const AccountBinding::Ticket ticket = binding->ticket();
    co_await answer;
    *applied = ticket.current();
}

TEST(AccountBinding, LateWorkIsKeptOnlyWhileItsBindingHolds) {
    struct Case {
        const char *name;
        std::function<void(AccountBinding &)> meanwhile;
        bool applied;
        std::optional<QString> boundAfter;
    };
    const Case cases[] = {
        {"nothing changes", [](AccountBinding &) {}, true, kAda},
        {"the same account again", [](AccountBinding &b) { b.bind(kAda); }, true, kAda},
        {"another account", [](AccountBinding &b) { b.bind(kBob); }, false, kBob},
        {"reset", [](AccountBinding &b) { b.reset(); }, false, std::nullopt},
        {"reset, then the same account",
         [](AccountBinding &b) {
             b.reset();
             b.bind(kAda);
         },
         false, kAda},
        {"the owner going", [](AccountBinding &b) { b.expire(); }, false, kAda},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountBinding binding;
        binding.bind(kAda);
        Deferred<> answer;
        bool applied = !c.applied;
        auto work = lateWork(&binding, answer, &applied);
        c.meanwhile(binding);
        answer.resolve();
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(binding.account(), c.boundAfter);
    }
}

TEST(AccountBinding, BindingStates) {
    AccountBinding binding;
    EXPECT_FALSE(binding.isBound());
    EXPECT_FALSE(binding.isBoundTo(std::nullopt)) << "unbound is no binding of an identity without an account";
    const AccountBinding::Ticket unbound = binding.ticket();

    binding.bind(std::nullopt);
    EXPECT_TRUE(binding.isBoundTo(std::nullopt));
    EXPECT_FALSE(binding.isBoundTo(kAda));
    EXPECT_FALSE(unbound.current()) << "work of the unbound time belongs to no account";

    binding.bind(kAda);
    const AccountBinding::Ticket ada = binding.ticket();
    EXPECT_TRUE(binding.isBoundTo(kAda));
    EXPECT_TRUE(ada.current()) << "a ticket taken after the change is current";
    EXPECT_FALSE(AccountBinding::Ticket().current()) << "a default ticket";
}

TEST(AccountBinding, ATicketOutlivingItsBindingIsStaleWithoutTouchingIt) {
    auto binding = std::make_unique<AccountBinding>();
    binding->bind(kAda);
    const AccountBinding::Ticket ticket = binding->ticket();
    binding.reset();
    // Under the sanitizer a read of the freed binding would fail here.
    EXPECT_FALSE(ticket.current());
}

} // namespace
} // namespace cv::ui
