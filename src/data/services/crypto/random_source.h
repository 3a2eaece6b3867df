#pragma once
// All key pairs, nonces and random ids are drawn from one process-wide
// source, so that tests can substitute a deterministic one and reproduce
// keys and ciphertexts byte for byte.

#include <QByteArray>
#include <memory>

namespace cv::crypto {

class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual QByteArray bytes(int count) = 0;
};

// The operating system's cryptographically secure generator (OpenSSL RAND).
class SystemRandomSource : public RandomSource {
public:
    QByteArray bytes(int count) override;
};

// `count` bytes from the current source.
QByteArray randomBytes(int count);
// A uniform integer in [0, bound), without modulo bias; bound must be > 0.
quint64 randomUniform(quint64 bound);

// Replaces the source (null restores the system source); answers the old one.
std::shared_ptr<RandomSource> setRandomSource(std::shared_ptr<RandomSource> source);

// Installs a source for the lifetime of the guard (tests).
class ScopedRandomSource {
public:
    explicit ScopedRandomSource(std::shared_ptr<RandomSource> source) : _previous(setRandomSource(std::move(source))) {}
    ~ScopedRandomSource() { setRandomSource(_previous); }
    ScopedRandomSource(const ScopedRandomSource &) = delete;
    ScopedRandomSource &operator=(const ScopedRandomSource &) = delete;

private:
    std::shared_ptr<RandomSource> _previous;
};

} // namespace cv::crypto
