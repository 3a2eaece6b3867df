#pragma once
// A reproducible random source for tests: SHA-256 of a seed and a counter.

#include <QByteArray>
#include <QtEndian>

#include "data/services/crypto/random_source.h"
#include "util/encoding.h"

namespace cv::test {

class DeterministicRandom : public crypto::RandomSource {
public:
    explicit DeterministicRandom(QByteArray seed) : _seed(std::move(seed)) {}

    QByteArray bytes(int count) override {
        QByteArray out;
        while (out.size() < count) {
            QByteArray block = _seed;
            block.append(QByteArray::number(_counter++));
            out.append(sha256(block));
        }
        return out.left(count);
    }

private:
    QByteArray _seed;
    quint64 _counter = 0;
};

} // namespace cv::test
