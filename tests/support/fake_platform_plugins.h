#pragma once
// Stand-ins for the file selector and the location source: a test says what
// the user picks and where the device is (or that there is no service).

#include <QStringList>
#include <optional>

#include "platform/file_selector_plugin.h"
#include "platform/geolocation_plugin.h"

namespace cv::test {

class FakeFileSelector final : public platform::FileSelectorPlugin {
public:
    // What the next pickers answer, one list per call; empty: cancelled.
    QList<QStringList> answers;
    QList<bool> requests; // the `multiple` flag of each call

    QCoro::Task<QStringList> pickImages(bool multiple) override {
        requests << multiple;
        co_return answers.isEmpty() ? QStringList() : answers.takeFirst();
    }
};

class FakeGeolocation final : public platform::GeolocationPlugin {
public:
    platform::LocationPermission permission = platform::LocationPermission::whileInUse;
    std::optional<platform::GeoPosition> position = platform::GeoPosition{52.52, 13.405};
    int settingsOpened = 0;

    QCoro::Task<platform::LocationPermission> checkPermission() override { co_return permission; }
    QCoro::Task<platform::LocationPermission> requestPermission() override { co_return permission; }
    QCoro::Task<std::optional<platform::GeoPosition>> lastKnownPosition() override { co_return position; }
    QCoro::Task<platform::GeoPosition> currentPosition(qint64) override {
        if (!position) throw platform::PositionUnavailable("no location service");
        co_return *position;
    }
    bool openLocationSettings() override {
        ++settingsOpened;
        return true;
    }
};

} // namespace cv::test
