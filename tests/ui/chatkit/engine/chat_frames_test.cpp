/*
 * Builds one frame of each kind and compares its key names, joined by commas, with the expected
 * list, so a missing, extra or moved key fails its case. The table looks at keys alone; a few
 * values are checked separately after it.
 */
#include <gtest/gtest.h>

#include "ui/chatkit/engine/chat_frames.h"

namespace cv::chat {
namespace {

// Needs Json to walk its keys in the order they were put in: a type that sorted them would give
// "content,recipient_id,type" for the read frame and fail.
QString keys(const Json &frame) {
    QStringList out;
    for (const auto &[key, value] : frame.items())
        out << QString::fromStdString(key);
    return out.join(QLatin1Char(','));
}

TEST(ChatFrames, KeysInTheOrderTheServerReads) {
    const QList<Json> envelopes = {Json{{"device_id", "d"}, {"ciphertext", "c"}, {"ratchet_header", "h"}}};
    struct Case {
        const char *name;
        Json frame;
        const char *keys;
    };
    const Case cases[] = {
        {"text without a quote has no reply key", frames::content("TEXT", "p", false, "dev", envelopes, std::nullopt),
         "type,recipient_id,is_one_time,sender_device_id,envelopes"},
        {"image answering a message", frames::content("IMAGE", "p", true, "dev", envelopes, QStringLiteral("m1")),
         "type,recipient_id,is_one_time,sender_device_id,envelopes,reply_to_id"},
        {"edit", frames::edit("p", "m1", "dev", envelopes), "type,recipient_id,message_id,sender_device_id,envelopes"},
        {"delete", frames::deleteForAll("p", "m1"), "type,recipient_id,message_id,scope"},
        {"reaction", frames::reaction("p", "m1", "x"), "type,recipient_id,message_id,content"},
        {"typing", frames::typing("p", true), "type,recipient_id,content"},
        {"read", frames::read("p"), "type,recipient_id,content"},
        {"like", frames::like("p", false), "type,recipient_id,content"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keys(c.frame), QString::fromLatin1(c.keys));
    }
    EXPECT_EQ(frames::content("IMAGE", "p", true, "dev", envelopes, std::nullopt)["is_one_time"], true);
    EXPECT_EQ(frames::like("p", false)["content"], "UNLIKE");
    // Compares the whole text, so the order of the two keys, the absence of spaces and the
    // unescaped slashes all count.
    EXPECT_EQ(frames::mediaPayload("https://x/y", "k"), R"({"url":"https://x/y","file_key":"k"})");
}

} // namespace
} // namespace cv::chat
