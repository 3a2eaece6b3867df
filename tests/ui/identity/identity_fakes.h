#pragma once
// Fakes of what the identity form reaches: the picker, the create and read
// requests and the location source, each recording how it was used.

#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "ui/identity/identity_form_controller.h"

namespace cv::identity::test {

struct CreateCall {
    Identity identity;
    QStringList photos;
    std::optional<Coordinates> location;
};

struct FakeServer {
    QStringList nextPick;
    int picks = 0;
    int lastPickLimit = 0;
    std::vector<CreateCall> creates;
    // What create answers: an identity, none, or a failure.
    std::optional<Identity> createAnswer;
    std::function<void()> createThrows;
    int reads = 0;
    std::optional<Identity> readAnswer;
    std::function<void()> readThrows;
};

IdentityFormPorts fakePorts(std::shared_ptr<FakeServer> server, std::shared_ptr<LocationSource> location = nullptr);

struct FakeLocation final : LocationSource {
    LocationPermission permission = LocationPermission::whileInUse;
    LocationPermission answerToRequest = LocationPermission::whileInUse;
    std::optional<GeoPosition> lastKnown;
    std::optional<GeoPosition> current;
    int checks = 0, requests = 0, lastKnownAsks = 0, currentAsks = 0;
    QCoro::Task<LocationPermission> checkPermission() override;
    QCoro::Task<LocationPermission> requestPermission() override;
    QCoro::Task<std::optional<GeoPosition>> lastKnownPosition() override;
    QCoro::Task<GeoPosition> currentPosition(qint64 timeoutMs) override;
};

Identity sampleIdentity(const QString &nickname = QStringLiteral("Ada Test"));
// A controller over `ports` with a valid form.
void fillValidForm(IdentityController &controller);

} // namespace cv::identity::test
