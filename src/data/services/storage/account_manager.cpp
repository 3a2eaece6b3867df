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

QCoro::Task<void> AccountManager::writeList() {
    Json list = Json::array();
    for (const QString &account : _accounts)
        list.push_back(toStd(account));
    co_await _prefs.setString(listKey, QString::fromUtf8(dumpJson(list)));
}

// QStringList is copy-on-write: lists handed out by accounts() keep their
// content when _accounts changes. The preferences store completes its writes
// without pausing, so these operations never outlive their owner.

QCoro::Task<void> AccountManager::activate(QString accountId) {
    _activeAccountId = accountId;
    if (!_accounts.contains(accountId)) {
        _accounts << accountId;
        co_await writeList();
    }
    co_await _prefs.setString(activeKey, accountId);
    _scope->setToken(scopeTokenFor(accountId));
}

QCoro::Task<void> AccountManager::deactivate() {
    if (_activeAccountId) {
        _accounts.removeAll(*_activeAccountId);
        co_await writeList();
    }
    _activeAccountId.reset();
    co_await _prefs.remove(activeKey);
    _scope->setToken(QString());
}

QCoro::Task<void> AccountManager::removeFromList(QString accountId) {
    _accounts.removeAll(accountId);
    co_await writeList();
    if (_activeAccountId == accountId) {
        _activeAccountId.reset();
        co_await _prefs.remove(activeKey);
        _scope->setToken(QString());
    }
}

} // namespace cv
