#pragma once
// Loads a Wycheproof vector file from tests/testdata and tallies how
// many vectors were checked and how many were left out as unsupported sizes.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include "support/task_runner.h"
#include "util/json.h"

namespace cv::test {

inline Json loadWycheproof(const QString &name) {
    QFile file(testDataDir() + "/wycheproof/" + name);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing vector file " + name.toStdString());
    return parseJson(file.readAll());
}

inline QByteArray hexField(const Json &test, const char *key) {
    return QByteArray::fromHex(QByteArray::fromStdString(test.at(key).get<std::string>()));
}

inline std::string vectorLabel(const Json &test) {
    return "tcId " + std::to_string(test.at("tcId").get<int>()) + " (" + test.value("comment", std::string()) + ")";
}

struct VectorTally {
    int valid = 0;
    int invalid = 0;
    int skipped = 0;

    void report(const char *suite) const {
        std::printf("[%s] %d valid passed, %d invalid rejected, %d skipped (unsupported sizes)\n", suite, valid,
                    invalid, skipped);
    }
};

} // namespace cv::test
