#include "data/services/storage/account_manager.h"

#include "data/services/core/logger.h"
#include "util/encoding.h"
#include "util/json.h"

namespace cv {

namespace {

const QString listKey = QString::fromLatin1(AccountManager::kAccountListKey);
const QString activeKey = QString::fromLatin1(AccountManager::kActiveAccountKey);

QStringList decodeList(const QString &text) {
    const std::optional<Json> parsed = tryParseJson(text.toUtf8());
    if (!parsed || !parsed->is_array()) {
        Logger::error(QStringLiteral("Stored account list is not a JSON array; starting with none"));
        return {};
    }
    QStringList accounts;
    for (const Json &entry : *parsed) {
        if (!entry.is_string()) {
            Logger::error(QStringLiteral("Stored account list holds a non-text entry; starting with none"));
            return {};
        }
        accounts << toQt(entry.get<std::string>());
    }
    return accounts;
}

// A preference write that fails keeps the change in memory (it goes along
// with the next write); the account change itself goes on, so that the active
// account and the shared scope never disagree.
QCoro::Task<void> awaitWrites(std::vector<QCoro::Task<void>> writes) {
    for (auto &write : writes) {
        try {
            co_await write;
        } catch (const PreferencesWriteError &) {
            Logger::error(QStringLiteral("Account change kept in memory only; the preferences file is not writable"));
        }
    }
}

} // namespace

AccountManager::AccountManager(std::shared_ptr<StorageScope> scope, std::shared_ptr<PreferencesStore> store)
    : _scope(std::move(scope)), _prefs(std::make_shared<StorageScope>(), std::move(store)) {}

QString AccountManager::scopeTokenFor(const QString &accountId) {
    return sha256Hex(accountId.toLower().toUtf8()).left(16);
}

QCoro::Task<void> AccountManager::bootstrap() {
    const std::optional<QString> list = _prefs.getString(listKey);
    _accounts = list ? decodeList(*list) : QStringList{};
    const std::optional<QString> active = _prefs.getString(activeKey);
    if (active && !active->isEmpty()) {
        _activeAccountId = *active;
        _scope->setToken(scopeTokenFor(*active));
    }
    co_return;
}

QCoro::Task<void> AccountManager::_writeList() {
    Json list = Json::array();
    for (const QString &account : _accounts)
        list.push_back(toStd(account));
    return _prefs.setString(listKey, QString::fromUtf8(dumpJson(list)));
}

// Each operation changes the manager's state at once, then awaits its
// preference writes, then moves the shared scope. After the writes it touches
// only copies, so it never resumes into a manager that is gone.

QCoro::Task<void> AccountManager::activate(QString accountId) {
    _activeAccountId = accountId;
    std::vector<QCoro::Task<void>> writes;
    if (!_accounts.contains(accountId)) {
        _accounts << accountId;
        writes.push_back(_writeList());
    }
    writes.push_back(_prefs.setString(activeKey, accountId));
    const auto scope = _scope;
    co_await awaitWrites(std::move(writes));
    scope->setToken(scopeTokenFor(accountId));
}

QCoro::Task<void> AccountManager::deactivate() {
    std::vector<QCoro::Task<void>> writes;
    if (_activeAccountId) {
        _accounts.removeAll(*_activeAccountId);
        writes.push_back(_writeList());
    }
    _activeAccountId.reset();
    writes.push_back(_prefs.remove(activeKey));
    const auto scope = _scope;
    co_await awaitWrites(std::move(writes));
    scope->setToken(QString());
}

QCoro::Task<void> AccountManager::removeFromList(QString accountId) {
    std::vector<QCoro::Task<void>> writes;
    _accounts.removeAll(accountId);
    writes.push_back(_writeList());
    const bool wasActive = _activeAccountId == accountId;
    if (wasActive) {
        _activeAccountId.reset();
        writes.push_back(_prefs.remove(activeKey));
    }
    const auto scope = _scope;
    co_await awaitWrites(std::move(writes));
    if (wasActive) scope->setToken(QString());
}

} // namespace cv
