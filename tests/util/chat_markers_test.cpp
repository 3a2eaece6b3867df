/*
 * Checks how chat texts are told apart as decryption placeholders or usable previews. Each case
 * states both answers, since a missing or empty text is neither one.
 */
#include <gtest/gtest.h>

#include "util/chat_markers.h"

using namespace cv;

namespace {

struct MarkerCase {
    std::optional<QString> text;
    bool placeholder;
    bool usablePreview;
};

class ChatMarkersTest : public testing::TestWithParam<MarkerCase> {};

TEST_P(ChatMarkersTest, RecognisesPlaceholders) {
    EXPECT_EQ(ChatMarkers::isPlaceholder(GetParam().text), GetParam().placeholder);
    EXPECT_EQ(ChatMarkers::isUsablePreview(GetParam().text), GetParam().usablePreview);
}

// Placeholders match as whole texts, exactly: a leading space or a lower-case "m" turns one into
// ordinary text. A single space still counts as a usable preview, because only emptiness rules a
// text out.
INSTANTIATE_TEST_SUITE_P(Texts, ChatMarkersTest,
                         testing::Values(MarkerCase{std::nullopt, false, false}, MarkerCase{QString(), false, false},
                                         MarkerCase{QStringLiteral("🔒"), true, false},
                                         MarkerCase{QStringLiteral("[Message could not be decrypted]"), true, false},
                                         MarkerCase{QStringLiteral(" 🔒"), false, true},
                                         MarkerCase{QStringLiteral("[message could not be decrypted]"), false, true},
                                         MarkerCase{QStringLiteral("hello"), false, true},
                                         MarkerCase{QStringLiteral(" "), false, true}));

} // namespace
