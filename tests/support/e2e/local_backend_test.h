#pragma once
// The base of every end-to-end fixture: the local stand-in backend started
// in-process, with the client's backend, Google sign-in and Drive addresses
// pointing at it as in the local run.
//
// Time: by default one manual clock serves the clients and the backend alike,
// so timers only run when a test moves it. A fixture that drives animated
// screens asks for the system clock instead.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <utility>

#include "core/backend_server.h"
#include "domain/models/identity.h"
#include "support/e2e/e2e_wait.h"
#include "support/qt_printers.h"
#include "util/clock.h"

namespace cv {
class IdentityService;
}

namespace cv::e2e {

class LocalBackendTest : public ::testing::Test {
protected:
    enum class Time { manual, system };
    explicit LocalBackendTest(Time time = Time::manual) : _time(time) {}

    void SetUp() override;
    void TearDown() override;

    // The backend's view of an account.
    int liveSessionsOf(const QString &accountUuid) const;
    bool backendHasDevice(const QString &accountUuid, const QString &deviceId) const;
    // Pairs two identities through the roulette, as the app does before they
    // chat; answers each one's view of the other (first: how `first` sees
    // `second`).
    static std::pair<Identity, Identity> pairInRoulette(IdentityService &first, IdentityService &second);
    // A folder of the test's own, removed after it.
    QDir files() const { return QDir(_files.path()); }

    // Empty on the system clock.
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<backend::BackendServer> server;

private:
    Time _time;
    QTemporaryDir _files;
};

} // namespace cv::e2e
