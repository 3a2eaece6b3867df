#pragma once
// Binds an object that serves one account at a time (a process-wide list or
// inbox) to the account in use, and tells its work that spans awaits whether
// it still belongs to that binding. A ticket is taken where the work starts
// and checked after every co_await; it goes stale once the binding changes
// (a reset, another account) or the owner goes, so a previous account's late
// result is dropped instead of showing under the next one. Binding the same
// account again keeps the tickets.
//
//   QCoro::Task<void> Inbox::refresh() {
//       const ui::AccountBinding::Ticket binding = _account.ticket();
//       const auto answer = co_await _api->fetch();
//       if (!binding.current()) co_return;
//       ...
//   }

#include <QString>
#include <QtGlobal>
#include <optional>
#include <utility>

#include "util/lifetime_guard.h"

namespace cv::ui {

class AccountBinding {
public:
    class Ticket {
    public:
        // A default ticket is never current.
        Ticket() = default;
        // The binding is read only once the token shows it alive: work that
        // resumes after the owner is gone never touches it.
        bool current() const { return _lifetime.alive() && _binding->_generation == _generation; }

    private:
        friend class AccountBinding;
        Ticket(LifetimeToken lifetime, const AccountBinding *binding, quint64 generation)
            : _lifetime(std::move(lifetime)), _binding(binding), _generation(generation) {}

        LifetimeToken _lifetime;
        const AccountBinding *_binding = nullptr;
        quint64 _generation = 0;
    };

    AccountBinding() = default;
    AccountBinding(const AccountBinding &) = delete;
    AccountBinding &operator=(const AccountBinding &) = delete;

    bool isBound() const { return _bound; }
    // Bound, and to this account (an identity without an account counts as one).
    bool isBoundTo(const std::optional<QString> &account) const { return _bound && _account == account; }
    // None while unbound.
    const std::optional<QString> &account() const { return _account; }

    // Binds `account`; the tickets of an earlier binding go stale. The same
    // account again changes nothing.
    void bind(std::optional<QString> account);
    // Unbound; every ticket taken so far goes stale.
    void reset();
    Ticket ticket() const { return Ticket(_lifetime.token(), this, _generation); }
    // First thing in the owner's destructor: every ticket goes stale for good.
    void expire() { _lifetime.expire(); }

private:
    bool _bound = false;
    std::optional<QString> _account;
    quint64 _generation = 0;
    LifetimeGuard _lifetime;
};

} // namespace cv::ui
