#pragma once
// Reads and saves the profile of the person behind the identities; remembers
// the last profile read or saved.

#include <QStringList>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "data/services/api/api_client.h"
#include "data/services/profile/profile.h"
#include "util/lifetime_guard.h"

namespace cv {

// A read of the profile that tells "none yet" from a failed read, so a form
// never starts empty over a profile it could not read.
struct ProfileLoad {
    enum class Status { loaded, none, failed };
    Status status = Status::failed;
    std::optional<Profile> profile;
};

class ProfileService {
public:
    explicit ProfileService(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

    const std::optional<Profile> &profile() const { return _profile; }

    // None on any status but 200 or any failure (logged).
    QCoro::Task<std::optional<Profile>> getProfile();
    // 200: loaded; 404: none yet; any other answer or failure: failed (logged).
    QCoro::Task<ProfileLoad> loadProfile();
    // `imageOrder` names every photo: a kept one by its URL, a new one by
    // "__new__"; `newPhotos` follow in that order. A 4xx answer raises ApiError.
    QCoro::Task<std::optional<Profile>> saveProfile(QString name, std::optional<qint64> age, QStringList imageOrder,
                                                    QStringList newPhotos);
    QCoro::Task<bool> cancelPendingPhoto(QString reviewId);

private:
    std::shared_ptr<ApiClient> _api;
    std::optional<Profile> _profile;
    LifetimeGuard _lifetime;

public:
    ~ProfileService() { _lifetime.expire(); }
};

} // namespace cv
