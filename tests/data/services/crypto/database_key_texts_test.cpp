// Archive texts under the database key: fresh nonces, round trips, and
// batches that skip what they cannot read, in place or on the worker.

#include <gtest/gtest.h>

#include "data/services/crypto/aes_gcm.h"
#include "data/services/crypto/database_key_texts.h"
#include "support/task_runner.h"
#include "util/encoding.h"

namespace cv::crypto {
namespace {

const QByteArray kKey(32, 'd');

TEST(DatabaseKeyTexts, SameTextTwiceGivesTwoCipherTextsThatBothOpen) {
    // Key and text are the same in both calls, so only a fresh nonce can make the results differ.
    const QString a = encryptTextWithKey(kKey, "entry ✓"), b = encryptTextWithKey(kKey, "entry ✓");
    EXPECT_NE(a, b);
    EXPECT_EQ(decryptTextWithKey(kKey, a), std::optional<QString>("entry ✓"));
    EXPECT_EQ(decryptTextWithKey(kKey, b), std::optional<QString>("entry ✓"));
}

TEST(DatabaseKeyTexts, AnyFailureGivesNothing) {
    const QString sealed = encryptTextWithKey(kKey, "x");
    // The loop opens each text with the 'w' key. The first was sealed under kKey and fails on the
    // key, while the last is sealed under 'w' itself, so it decrypts and fails only as UTF-8.
    const std::vector<std::pair<const char *, QString>> cases = {
        {"wrong key", sealed},
        {"not base64", "***"},
        {"27 bytes", toBase64(QByteArray(27, 'x'))},
        {"not UTF-8", toBase64(AesGcm::seal(QByteArray(32, 'w'), "\xff\xfe"))},
    };
    for (const auto &[name, text] : cases)
        EXPECT_FALSE(decryptTextWithKey(QByteArray(32, 'w'), text).has_value()) << name;
    EXPECT_FALSE(decryptTextWithKey(kKey, toBase64(QByteArray(27, 'x'))).has_value());
}

TEST(DatabaseKeyTexts, BatchesKeepReadableObjectsInOrder) {
    auto entry = [](int i) { return encryptTextWithKey(kKey, QString(R"({"i":%1})").arg(i)); };
    QStringList five = {entry(0), entry(1), "damaged", entry(3), entry(4)};
    const QList<Json> fromWorker = test::runTask(decryptJsonEntries(five, kKey));
    ASSERT_EQ(fromWorker.size(), 4);
    // The damaged third text is dropped and the rest close up, so index 2 holds the object
    // numbered 3.
    EXPECT_EQ(fromWorker[2]["i"], 3);

    QStringList four = {entry(0), encryptTextWithKey(kKey, "[1]"), encryptTextWithKey(kKey, "not json"), entry(9)};
    const QList<Json> inPlace = test::runTask(decryptJsonEntries(four, kKey));
    ASSERT_EQ(inPlace.size(), 2);
    // An array and a text that is not JSON both decrypt, yet neither is an object, so only 0 and 9
    // remain.
    EXPECT_EQ(inPlace[1]["i"], 9);
    EXPECT_TRUE(test::runTask(decryptJsonEntries({}, kKey)).isEmpty());
}

} // namespace
} // namespace cv::crypto
