// The backup file's content: key order and forms on the way out, and on the
// way in what counts as no backup, as an empty key material, and as a file
// that is no valid backup (without ever quoting the secret content).

#include <gtest/gtest.h>

#include "data/services/backup/key_backup_file.h"
#include "util/encoding.h"
#include "util/json.h"

namespace cv {
namespace {

using crypto::KeyBundle;

// Different fill bytes for the database key and the identity key make swapped fields visible.
KeyBundle sampleBundle() {
    return KeyBundle{QByteArray(32, 'D'),
                     QByteArray(32, 'I'),
                     {{"signal_signing_priv", "c2lnbmluZw=="}, {"signal_otpk_map", R"({"7":"b3Rwaw=="})"}}};
}

TEST(KeyBackupFileTest, WritesTheFieldsInOrderWithTheLocalTimeWithoutZone) {
    const qint64 ms = 1'767'273'900'000; // some instant; its local reading is what counts
    const QByteArray bytes = key_backup_file::encode(sampleBundle(), DateTime::fromMs(ms, true));
    const Json file = parseJson(bytes);
    std::vector<std::string> keys;
    for (const auto &[key, value] : file.items())
        keys.push_back(key);
    // The comparison is by position, so the order counts: identity_priv is first although it is
    // not first alphabetically.
    EXPECT_EQ(keys, (std::vector<std::string>{"identity_priv", "database_key", "signal_keys", "backed_up_at"}));
    EXPECT_EQ(file["identity_priv"], toBase64(QByteArray(32, 'I')).toStdString());
    EXPECT_EQ(file["database_key"], toBase64(QByteArray(32, 'D')).toStdString());
    // The value of signal_otpk_map is itself JSON text and has to stay a string, which is why its
    // inner quotes appear escaped in the dump.
    EXPECT_EQ(file["signal_keys"].dump(),
              R"({"signal_signing_priv":"c2lnbmluZw==","signal_otpk_map":"{\"7\":\"b3Rwaw==\"}"})");
    // The expected text is worked out in the time zone of the machine running the test, so the
    // check holds in any zone.
    const QString local =
        QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    EXPECT_EQ(file["backed_up_at"], local.toStdString());
    EXPECT_FALSE(bytes.contains(' ')) << "compact JSON";

    // Reading back returns the three key fields; the time stamp has no place in the bundle.
    const auto back = key_backup_file::decode(QString::fromUtf8(bytes));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->identityPriv, QByteArray(32, 'I'));
    EXPECT_EQ(back->databaseKey, QByteArray(32, 'D'));
    EXPECT_EQ(back->signalKeys, sampleBundle().signalKeys);
}

struct ReadCase {
    const char *name;
    std::string text;
    // nullopt: no usable backup; otherwise the signal keys expected.
    std::optional<crypto::KeyMaterial> signalKeys;
};

TEST(KeyBackupFileTest, ReadsWhatIsThereAndTreatsAMissingKeyAsNoBackup) {
    const std::string id = toBase64(QByteArray(32, 'I')).toStdString();
    const std::string db = toBase64(QByteArray(32, 'D')).toStdString();
    // Builds a file with both required keys; rest is either empty or starts with a comma. With an
    // empty rest the object closes right after database_key.
    auto with = [&](const std::string &rest) {
        return R"({"identity_priv":")" + id + R"(","database_key":")" + db + "\"" + rest + "}";
    };
    // A missing or unusable signal_keys still gives a bundle, with an empty list. Scalars become
    // text, so 5 reads as "5" and true as "true", and b stays ahead of a as in the file. A missing
    // or null main key gives no bundle at all.
    const std::vector<ReadCase> cases = {
        {"no signal_keys", with(""), crypto::KeyMaterial{}},
        {"signal_keys not an object", with(R"(,"signal_keys":["x"])"), crypto::KeyMaterial{}},
        {"scalars as text, in file order", with(R"(,"signal_keys":{"b":"2","a":5,"c":1.5,"d":true})"),
         crypto::KeyMaterial{{"b", "2"}, {"a", "5"}, {"c", "1.5"}, {"d", "true"}}},
        {"no identity_priv", R"({"database_key":")" + db + "\"}", std::nullopt},
        {"no database_key", R"({"identity_priv":")" + id + "\"}", std::nullopt},
        {"null identity_priv", R"({"identity_priv":null,"database_key":")" + db + "\"}", std::nullopt},
        {"empty object", "{}", std::nullopt},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto bundle = key_backup_file::decode(QString::fromStdString(c.text));
        ASSERT_EQ(bundle.has_value(), c.signalKeys.has_value());
        // Both sides are empty here, so there is nothing further to compare and dereferencing
        // would be invalid.
        if (!bundle) continue;
        EXPECT_EQ(bundle->identityPriv, QByteArray(32, 'I'));
        EXPECT_EQ(bundle->databaseKey, QByteArray(32, 'D'));
        EXPECT_EQ(bundle->signalKeys, *c.signalKeys);
    }
}

TEST(KeyBackupFileTest, AFileThatIsNoValidBackupRaisesWithoutQuotingIt) {
    const std::string secret = "U0SYIhTEZ0VXRfATT4OZKzOOE0BZBvMKU4TAJpVGDMM=";
    // Every case but the plain array carries the secret, some in broken JSON and some in a
    // well-formed object whose other field is wrong. An error text that repeats its input would
    // thus be noticed.
    const std::vector<std::pair<const char *, std::string>> cases = {
        {"truncated JSON", R"({"identity_priv":")" + secret},
        {"not JSON", "identity_priv=" + secret},
        {"JSON array", "[]"},
        {"JSON text", "\"" + secret + "\""},
        {"identity_priv not a text", R"({"identity_priv":5,"database_key":")" + secret + "\"}"},
        {"database_key not a text", R"({"identity_priv":")" + secret + R"(","database_key":{}})"},
        {"identity_priv not base64", R"({"identity_priv":"@@)" + secret + R"(","database_key":")" + secret + "\"}"},
        {"database_key not base64", R"({"identity_priv":")" + secret + R"(","database_key":"***"})"},
    };
    for (const auto &[name, text] : cases) {
        SCOPED_TRACE(name);
        try {
            key_backup_file::decode(QString::fromStdString(text));
            ADD_FAILURE() << "no error";
        } catch (const InvalidKeyBackup &error) {
            // The secret repeats this fragment, so even a shortened quotation of it in the message
            // is found.
            EXPECT_EQ(std::string(error.what()).find("U0VDUkVU"), std::string::npos) << error.what();
        }
    }
}

TEST(KeyBackupFileTest, BytesThatAreNotUtf8AreRefused) {
    // The two bytes c3 a9 encode one character and must pass unchanged.
    EXPECT_EQ(key_backup_file::decodeUtf8("{\"a\":\"\xc3\xa9\"}"), QStringLiteral("{\"a\":\"é\"}"));
    // The byte ff never occurs in UTF-8, so no decoder may accept it; replacing it silently would
    // hide the damage.
    EXPECT_THROW(key_backup_file::decodeUtf8("{\"a\":\"\xff\xfe\"}"), InvalidKeyBackup);
    // The byte c3 announces a second byte that never comes.
    EXPECT_THROW(key_backup_file::decodeUtf8("\xc3"), InvalidKeyBackup) << "cut off inside a character";
}

} // namespace
} // namespace cv
