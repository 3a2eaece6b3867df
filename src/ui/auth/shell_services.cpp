/*
 * Runs the key work in a detached coroutine, while the caller gets a task tied to a Deferred that
 * settles once the local half is done; a second function fires the follow-up hooks.
 */
#include "ui/auth/shell_services.h"

#include "data/services/core/logger.h"
#include "util/async.h"
#include "util/deferred.h"

namespace cv::ui {

namespace {

// Takes the hooks by value, as the coroutine may outlive the caller's frame. The deferred settles
// once: a local failure rejects it and skips the server step, while a server failure comes after
// it is resolved and is just logged.
QCoro::Task<void> keyChain(ShellServices services, Deferred<void> localKeys) {
    try {
        if (services.ensureLocalKeys) co_await services.ensureLocalKeys();
    } catch (...) {
        Logger::error(QStringLiteral("Background key synchronization failed."), currentExceptionText());
        localKeys.reject(std::current_exception());
        co_return;
    }
    localKeys.resolve();
    try {
        if (services.synchronizeKeysWithServer) co_await services.synchronizeKeysWithServer();
    } catch (...) {
        Logger::error(QStringLiteral("Background key synchronization failed."), currentExceptionText());
    }
}

QCoro::Task<void> awaitLocalKeys(Deferred<void> localKeys) { co_await localKeys; }

} // namespace

// An ordinary function, not a coroutine: the chain is launched by the call itself. Chain and
// returned task hold copies of one deferred.
QCoro::Task<void> startBackgroundKeySync(ShellServices services) {
    Deferred<void> localKeys;
    startDetached(keyChain(std::move(services), localKeys), QStringLiteral("Background key synchronization"));
    return awaitLocalKeys(localKeys);
}

void bindSignedInIdentity(const ShellServices &services, const Identity &identity) {
    if (services.bindChatList) services.bindChatList(identity);
    if (services.bindSafespaceInbox) services.bindSafespaceInbox(identity);
    if (services.startSessionRecovery) services.startSessionRecovery();
}

} // namespace cv::ui
