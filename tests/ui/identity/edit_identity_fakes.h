/*
 * Supplies the ports an EditIdentityController needs, with callbacks that read and write one
 * FakeEditServer. A test sets what the next pick or withdrawal returns, lets the controller call
 * the ports, and then looks at the recorded calls. A save stays open until updateAnswer is
 * settled, which lets a test look at the form while it is busy.
 */
#pragma once
// The services of the edit form as a test controls them: every save and
// withdrawal is recorded, and the save's answer is a deferred the test
// settles.

#include <QStringList>

#include "data/services/live/live_signals.h"
#include "ui/identity/edit_identity_controller.h"
#include "util/deferred.h"

namespace cv::identity::test {

struct UpdateCall {
    Identity identity;
    QStringList order;
    QStringList files;
    std::optional<Coordinates> location;
};

struct FakeEditServer {
    QStringList nextPick;
    int picks = 0;
    std::vector<UpdateCall> updates;
    // Shared with the saves already waiting on it. Once settled it keeps its answer, so a test
    // that saves again with another outcome assigns a fresh one first.
    Deferred<std::optional<Identity>> updateAnswer;
    QStringList cancels;
    bool cancelAnswer = true;
    TextBroadcast rejections;

    // The callbacks hold a pointer to this object, so it must stay in place for as long as the
    // ports are used.
    EditIdentityPorts ports(std::shared_ptr<LocationSource> location = nullptr) {
        EditIdentityPorts p;
        // The requested number is ignored on purpose of the port's signature: more paths than
        // asked for can come back.
        p.pickImages = [this](int) { return _pick(this); };
        p.updateIdentity = [this](Identity identity, QStringList order, QStringList files,
                                  std::optional<Coordinates> at) {
            updates.push_back({std::move(identity), std::move(order), std::move(files), at});
            return _answer(updateAnswer);
        };
        p.cancelPendingPhoto = [this](QString id) {
            cancels << id;
            return _cancel(cancelAnswer);
        };
        p.rejectedPhotos = &rejections;
        p.location = std::move(location);
        return p;
    }

    // Throwing and catching the error gives an exception pointer that keeps the type E, so callers
    // can catch it by type.
    template <typename E> void fail(E error) {
        try {
            throw error;
        } catch (...) {
            updateAnswer.reject(std::current_exception());
        }
    }

private:
    static QCoro::Task<QStringList> _pick(FakeEditServer *server) {
        ++server->picks;
        QStringList chosen = server->nextPick;
        co_return chosen;
    }
    // The deferred is taken by value, so a waiting save keeps its own handle when the test
    // replaces updateAnswer.
    static QCoro::Task<std::optional<Identity>> _answer(Deferred<std::optional<Identity>> deferred) {
        co_return co_await deferred;
    }
    static QCoro::Task<bool> _cancel(bool result) { co_return result; }
};

// An identity as the dashboard holds it.
inline Identity editableIdentity() {
    // Valid as it stands: "Nova" has just the four characters a name needs, and a gender and one
    // zemi are set.
    Identity identity;
    identity.id = QStringLiteral("identity-1");
    identity.nickname = QStringLiteral("Nova");
    identity.gender = QStringLiteral("W");
    identity.age = 27;
    identity.zemis = {ZemiType::talk};
    identity.duration = QStringLiteral("ONE_NIGHT");
    identity.imageUrls = {QStringLiteral("https://cdn.test/a.jpg")};
    return identity;
}

} // namespace cv::identity::test
