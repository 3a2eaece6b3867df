/*
 * Checks how identities, their pending pictures and likes are read from JSON, and how labels and a
 * colour are derived from an identity. The JSON tests pass text through the shared parser into a
 * fromJson reader, then look at the fields or write the object back with toJson. A known key of
 * the wrong type makes the reader throw JsonTypeError, while keys an identity lacks get defaults.
 * The colour tests use no JSON: they fill Identity fields directly and compare exact ARGB values.
 */
#include <gtest/gtest.h>

#include "domain/models/identity.h"
#include "domain/models/identity_like.h"
#include "domain/models/identity_ui.h"

using namespace cv;

namespace {

Json parse(const char *text) { return parseJson(QByteArray(text)); }

// Forms the backend sends and the client writes back unchanged.
const char *const kWrittenIdentities[] = {
    R"({"id":"12","nickname":"abc","gender":"M","age":31,"zemis":["talk","gaming"],"share_location":true,)"
    R"("ghost_mode":false,"duration":"LIFETIME","image_urls":["https://x/1.jpg","https://x/2.jpg"],)"
    R"("expires_at":"2026-01-01T12:00:00.000Z"})",
    R"({"id":null,"nickname":"","gender":"","age":null,"zemis":[],"share_location":false,"ghost_mode":true,)"
    R"("duration":"ONE_NIGHT","image_urls":[],"expires_at":null,"distance":12.5,"custom_color":"#7c4dff"})",
    R"({"id":"7","nickname":"Ünïcødé 🌙","gender":"D","age":20,"zemis":["flirt","flirt"],"share_location":false,)"
    R"("ghost_mode":false,"duration":"ONE_NIGHT","image_urls":[],"expires_at":"2026-03-04T05:06:07.123456Z",)"
    R"("custom_color":"7C4DFF"})",
};

class IdentityRoundTrip : public testing::TestWithParam<const char *> {};

// The comparison is on bytes, not on parsed values, so key order counts too. It also pins that a
// null id stays null, that six fraction digits in expires_at are not cut to three, and that
// custom_color keeps its case and its missing '#'.
TEST_P(IdentityRoundTrip, WritesTheFormItRead) {
    const QByteArray text(GetParam());
    EXPECT_EQ(dumpJson(Identity::fromJson(parseJson(text)).toJson()), text);
}

INSTANTIATE_TEST_SUITE_P(Forms, IdentityRoundTrip, testing::ValuesIn(kWrittenIdentities));

// user_uuid and pending_images are read but not written back. The id may arrive as a number and is
// held as text, so 42 becomes "42". An expires_at without a fraction gains ".000" when written.
TEST(Identity, ReadOnlyKeysAndDefaults) {
    const Identity identity = Identity::fromJson(parse(
        R"({"id":42,"user_uuid":"u-1","pending_images":[{"uuid":"p","url":"https://x/p.jpg","status":"REJECTED"}],
            "expires_at":"2026-01-01T12:00:00Z","distance":3})"));
    EXPECT_EQ(identity.id, "42");
    EXPECT_EQ(identity.userUuid, "u-1");
    ASSERT_EQ(identity.pendingImages.size(), 1);
    EXPECT_EQ(identity.pendingImages[0].status, PhotoReviewStatus::rejected);
    EXPECT_EQ(identity.distance, 3.0);
    // A missing age stays distinguishable from a real one, since it reads as nullopt and not as 0.
    EXPECT_EQ(identity.age, std::nullopt);
    EXPECT_EQ(identity.nickname, "");
    const Json written = identity.toJson();
    EXPECT_FALSE(written.contains("user_uuid"));
    EXPECT_FALSE(written.contains("pending_images"));
    EXPECT_EQ(written["expires_at"], "2026-01-01T12:00:00.000Z");
    EXPECT_EQ(written["distance"], 3.0);
}

// The ten are id, nickname, gender, age, zemis, share_location, ghost_mode, duration, image_urls
// and expires_at. Unset values among these are still written, whereas distance and custom_color
// appear only when set.
TEST(Identity, WithoutDistanceAndColourWritesTenKeys) { EXPECT_EQ(Identity{}.toJson().size(), 10u); }

// Unknown names and even non-text entries turn into talk instead of being dropped, so the list
// keeps its length and positions. Only a zemis value that is not a list at all is an error.
TEST(Identity, ZemiIdsMapInOrderWithUnknownAsTalk) {
    const Identity identity = Identity::fromJson(parse(R"({"zemis":["talk","unknown","gaming",3]})"));
    EXPECT_EQ(identity.zemis, (QList<ZemiType>{ZemiType::talk, ZemiType::talk, ZemiType::gaming, ZemiType::talk}));
}

struct WrongType {
    const char *key;
    // Raw JSON text, so a string value must bring its own quotes: "\"30\"" is the text 30, while
    // "30.5" is a number.
    const char *value;
};

class IdentityStrictReading : public testing::TestWithParam<WrongType> {};

TEST_P(IdentityStrictReading, RejectsWrongType) {
    // For the age case this builds {"nickname":"a","age":"30"}. The nickname case holds that key
    // twice, and throws only because the later value, 1, is the one that gets read.
    const std::string text = std::string(R"({"nickname":"a",")") + GetParam().key + "\":" + GetParam().value + "}";
    EXPECT_THROW(Identity::fromJson(parseJson(QByteArray::fromStdString(text))), JsonTypeError) << text;
}

// Age takes whole numbers only, hence the 30.5 case. The expires_at value "tomorrow" has the right
// JSON type but is no time, and fails with the same exception.
INSTANTIATE_TEST_SUITE_P(Keys, IdentityStrictReading,
                         testing::Values(WrongType{"nickname", "1"}, WrongType{"gender", "true"},
                                         WrongType{"age", "\"30\""}, WrongType{"age", "30.5"},
                                         WrongType{"zemis", "\"talk\""}, WrongType{"share_location", "1"},
                                         WrongType{"ghost_mode", "\"true\""}, WrongType{"duration", "[]"},
                                         WrongType{"image_urls", "{}"}, WrongType{"image_urls", "[1]"},
                                         WrongType{"expires_at", "12"}, WrongType{"expires_at", "\"tomorrow\""},
                                         WrongType{"distance", "\"3\""}, WrongType{"custom_color", "16777215"}));

// Identities are equal when their ids are, whatever the other fields hold. The hash has to follow
// the same rule, or equal identities could land in different buckets of a QSet or QHash.
TEST(Identity, EqualityAndTextForm) {
    Identity a;
    a.id = "1";
    a.nickname = "x";
    Identity b;
    b.id = "1";
    b.nickname = "y";
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.id = "2";
    EXPECT_NE(a, b);
    EXPECT_EQ(a.toString(), "Identity(id: 1, nickname: x)");
}

// Six entries give three images: a, d and the last one, which has a url but no uuid. Entries b, c
// and the bare 7 are skipped without an exception, as is a whole value that is not a list.
TEST(PendingImage, ListReading) {
    const auto images = PendingImage::listFromJson(parse(
        R"([{"uuid":"a","url":"u1","status":"approved"},{"uuid":"b","url":""},{"uuid":"c"},7,
            {"uuid":"d","url":"u2","status":"AUTO_APPROVED"},{"url":"u3"}])"));
    ASSERT_EQ(images.size(), 3);
    EXPECT_EQ(images[0].status, PhotoReviewStatus::unknown); // lower case is not a status
    EXPECT_EQ(images[1].status, PhotoReviewStatus::autoApproved);
    EXPECT_EQ(images[2].uuid, "");
    EXPECT_TRUE(PendingImage::listFromJson(parse(R"({"url":"x"})")).isEmpty());
    EXPECT_EQ(photo_review::toString(PhotoReviewStatus::pendingDetection), "PhotoReviewStatus.pendingDetection");
}

// Both sender and timestamp are required, and is_viewed may be absent but must be a boolean when
// present. An empty sender object is a valid identity, so the cases using one fail because of the
// other key.
TEST(IdentityLike, ChecksAndDropsTimestampAndViewedFlag) {
    const auto like =
        IdentityLike::fromJson(parse(R"({"sender":{"id":"9","nickname":"n"},"timestamp":"2026-01-01T00:00:00Z"})"));
    EXPECT_EQ(like.sender.id, "9");
    for (const char *bad :
         {R"({"timestamp":"2026-01-01T00:00:00Z"})", R"({"sender":{"id":"9"}})",
          R"({"sender":"9","timestamp":"2026-01-01T00:00:00Z"})", R"({"sender":{},"timestamp":"yesterday"})",
          R"({"sender":{},"timestamp":"2026-01-01T00:00:00Z","is_viewed":"no"})"}) {
        EXPECT_THROW(IdentityLike::fromJson(parse(bad)), JsonTypeError) << bad;
    }
}

TEST(ZemiType, Members) {
    EXPECT_EQ(zemi::values().size(), 3);
    EXPECT_EQ(zemi::label(ZemiType::gaming), "GAMING");
    EXPECT_EQ(zemi::color(ZemiType::flirt).rgba(), 0xFFFF4081u);
    EXPECT_EQ(zemi::iconCodePoint(ZemiType::talk), U'\xF0B0');
    EXPECT_EQ(zemi::toString(ZemiType::flirt), "ZemiType.flirt");
    // Ids are matched with their case, so "FLIRT" is unknown and falls back to talk.
    EXPECT_EQ(zemi::fromId("FLIRT"), ZemiType::talk);
}

struct ColourCase {
    const char *nickname;
    QList<ZemiType> zemis;
    const char *gender;
    QRgb expected;
};

class UniqueColour : public testing::TestWithParam<ColourCase> {};

TEST_P(UniqueColour, DerivesFromFields) {
    Identity identity;
    identity.nickname = QString::fromUtf8(GetParam().nickname);
    identity.zemis = GetParam().zemis;
    identity.gender = GetParam().gender;
    EXPECT_EQ(IdentityUI::uniqueColor(identity).rgba(), GetParam().expected);
    const std::set<ZemiType> set(identity.zemis.begin(), identity.zemis.end());
    // A set drops duplicates, so the two functions get the same input only when the list has none.
    // The cast is there because QList sizes are signed.
    if (set.size() == static_cast<size_t>(identity.zemis.size())) {
        EXPECT_EQ(IdentityUI::computeColorFromFields(identity.nickname, set, identity.gender).rgba(),
                  GetParam().expected);
    }
}

// Nickname case does not matter: abc and ABC share a colour. A gender alone does not move the
// default colour, as the first two cases show, but a zemi does.
INSTANTIATE_TEST_SUITE_P(Cases, UniqueColour,
                         testing::Values(ColourCase{"", {}, "", 0xFF6366F1}, ColourCase{"", {}, "W", 0xFF6366F1},
                                         ColourCase{"abc", {}, "M", 0xFFD78A42}, ColourCase{"ABC", {}, "M", 0xFFD78A42},
                                         ColourCase{"abc", {ZemiType::talk}, "M", 0xFF5BD742},
                                         ColourCase{"abc", {ZemiType::talk, ZemiType::flirt}, "W", 0xFF42D790},
                                         ColourCase{"", {ZemiType::gaming}, "D", 0xFFD74252},
                                         // a lower-case w is no gender shift
                                         ColourCase{"abc", {}, "w", 0xFFD78A42}));

TEST(IdentityUI, CustomColourWinsWhenItReads) {
    Identity identity;
    identity.nickname = "abc";
    identity.gender = "M";
    // One '#' is removed wherever it stands, and exactly six hex digits must remain; "7c#4dff"
    // therefore reads as 7c4dff.
    for (const char *good : {"#7c4dff", "7C4DFF", "7c#4dff"}) {
        identity.customColor = good;
        EXPECT_EQ(IdentityUI::uniqueColor(identity).rgba(), 0xFF7C4DFFu) << good;
    }
    // "##7c4dff" still has a '#' after one is removed, and "+7c4df" has six characters but a sign
    // is no hex digit. Each failure falls back to the colour derived from abc and M, the same
    // 0xFFD78A42 as in the cases above.
    for (const char *bad : {"#7c4dff00", "#abc", "#gggggg", "##7c4dff", "", "+7c4df"}) {
        identity.customColor = bad;
        EXPECT_EQ(IdentityUI::tryHexToColor(bad), std::nullopt) << bad;
        EXPECT_EQ(IdentityUI::uniqueColor(identity).rgba(), 0xFFD78A42u) << bad;
    }
}

TEST(IdentityUI, HexAndGenderLabels) {
    EXPECT_EQ(IdentityUI::colorToHex(QColor::fromRgba(0xFF7C4DFF)), "#7c4dff");
    // Alpha is left out of the text, so a fully transparent black still gives six digits.
    EXPECT_EQ(IdentityUI::colorToHex(QColor::fromRgba(0x00000000)), "#000000");
    // Labels ignore case, unlike the colour shift, and an unknown gender is shown in upper case.
    const std::pair<const char *, const char *> labels[] = {
        {"M", "MALE"}, {"w", "FEMALE"}, {"D", "DIVERSE"}, {"x", "X"}, {"", ""}};
    for (const auto &[gender, label] : labels) {
        Identity identity;
        identity.gender = gender;
        EXPECT_EQ(IdentityUI::genderLabel(identity), label);
    }
}

} // namespace
