#include "data/services/crypto/random_source.h"

#include <cstring>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "data/services/crypto/crypto_error.h"

namespace cv::crypto {

namespace {

std::mutex sourceMutex;

std::shared_ptr<RandomSource> &currentSource() {
    static std::shared_ptr<RandomSource> source = std::make_shared<SystemRandomSource>();
    return source;
}

} // namespace

QByteArray SystemRandomSource::bytes(int count) {
    // Each RAND_bytes call costs microseconds of DRBG set-up and locking,
    // more than the AES-GCM it supplies a nonce for; small requests are
    // served from a per-thread block of generator output, each byte handed
    // out once and wiped as it leaves.
    constexpr int kBlock = 4096;
    constexpr int kSmallRequest = 64;
    QByteArray out(count, Qt::Uninitialized);
    if (count <= 0) return out;
    auto *target = reinterpret_cast<unsigned char *>(out.data());
    if (count > kSmallRequest) {
        if (RAND_bytes(target, count) != 1) throw CryptoError("Secure random source failed");
        return out;
    }
    thread_local unsigned char block[kBlock];
    thread_local int used = kBlock;
    if (kBlock - used < count) {
        if (RAND_bytes(block, kBlock) != 1) throw CryptoError("Secure random source failed");
        used = 0;
    }
    std::memcpy(target, block + used, count);
    OPENSSL_cleanse(block + used, count);
    used += count;
    return out;
}

QByteArray randomBytes(int count) {
    std::shared_ptr<RandomSource> source;
    {
        std::lock_guard lock(sourceMutex);
        source = currentSource();
    }
    QByteArray out = source->bytes(count);
    if (out.size() != count) throw CryptoError("Secure random source failed");
    return out;
}

quint64 randomUniform(quint64 bound) {
    if (bound == 0) throw CryptoError("Random bound must be positive");
    // Rejection sampling over 64-bit draws: values at or above the largest
    // multiple of `bound` are drawn again.
    const quint64 limit = UINT64_MAX - (UINT64_MAX % bound);
    for (;;) {
        const QByteArray raw = randomBytes(8);
        quint64 value = 0;
        for (char byte : raw)
            value = (value << 8) | static_cast<unsigned char>(byte);
        if (value < limit) return value % bound;
    }
}

std::shared_ptr<RandomSource> setRandomSource(std::shared_ptr<RandomSource> source) {
    std::lock_guard lock(sourceMutex);
    auto previous = currentSource();
    currentSource() = source ? std::move(source) : std::make_shared<SystemRandomSource>();
    return previous;
}

} // namespace cv::crypto
