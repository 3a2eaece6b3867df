/*
 * Checks where the preview text of one message comes from: the local store first, then the newest
 * entry of the archive. The tests fill either side through the fixture, resolve an id, and count
 * the archive reads to see whether the second source was asked. A message found in the store
 * settles the answer even when it has no readable text.
 */
#include <gtest/gtest.h>

#include "data/services/identity/chat_list_test_support.h"
#include "data/services/preview/conversation_preview_resolver.h"
#include "util/chat_markers.h"

namespace cv {
namespace {

using test::runTask;

// Content is a Json value and not a string, so tests can also pass null, a number or an object.
// The LL suffix makes the product of minutes and milliseconds 64 bits wide.
Json entry(const QString &id, const Json &content, int minute) {
    return {{"id", toStd(id)},
            {"content", content},
            {"timestamp", toStd(DateTime::fromMs(1'772'877'600'000 + minute * 60'000LL, true).toIso8601())}};
}

ArchiveEntry archiveEntry(const QString &id, const Json &content, int minute) {
    return {id, entry(id, content, minute), DateTime::fromMs(1'772'877'600'000 + minute * 60'000LL, true)};
}

class ConversationPreviewTest : public ::testing::Test, public test::ChatListFixture {
protected:
    std::optional<QString> resolve(const QString &id) { return runTask(resolver.resolveById(key, id)); }
    void keep(std::vector<Json> entries) { runTask(store->save(key, std::move(entries))); }
    void archiveOf(std::vector<ArchiveEntry> entries) { runTask(archive->upload(key, std::move(entries))); }
    // Counts GET requests, so the uploads that prepare a test do not add to it.
    int archiveReads() const { return requestsTo("GET", "/api/v1/archive/" + key); }

    const QString key = QStringLiteral("safespace_partner-uuid");
    // Store and archive belong to the base fixture, which is built before this member.
    ConversationPreviewResolver resolver{store, archive};
};

TEST_F(ConversationPreviewTest, TheKeptTextWinsAndTheArchiveIsNotAskedOnceTheMessageIsFound) {
    keep({entry("2", "later", 2), entry("1", "kept text", 1)});
    archiveOf({archiveEntry("1", "archived text", 1)});
    EXPECT_EQ(resolve("1"), QString("kept text"));
    EXPECT_EQ(archiveReads(), 0);
}

TEST_F(ConversationPreviewTest, AKeptPlaceholderAnswersNoneEvenWhenTheArchiveCanRead) {
    // The placeholder counts as a found message without a text: the answer is none, and the
    // archive is not tried although it holds "readable".
    for (const QString &placeholder : {ChatMarkers::kOwnUndecryptable, ChatMarkers::kPartnerUndecryptable}) {
        keep({entry("1", placeholder.toStdString(), 1)});
        archiveOf({archiveEntry("1", "readable", 1)});
        EXPECT_EQ(resolve("1"), std::nullopt) << placeholder.toStdString();
    }
    keep({entry("1", nullptr, 1)});
    EXPECT_EQ(resolve("1"), std::nullopt) << "no content";
    EXPECT_EQ(archiveReads(), 0);
}

TEST_F(ConversationPreviewTest, TheArchiveAnswersOnlyForItsNewestEntry) {
    EXPECT_EQ(resolve("1"), std::nullopt) << "nothing anywhere";
    // Uploaded out of order on purpose: "3" is the newest by its timestamp, not by its place in
    // the list.
    archiveOf({archiveEntry("1", "older", 1), archiveEntry("3", "newest", 3), archiveEntry("2", "middle", 2)});
    EXPECT_EQ(resolve("3"), QString("newest"));
    EXPECT_EQ(resolve("2"), std::nullopt);
    keep({entry("9", "another message", 9)});
    EXPECT_EQ(resolve("3"), QString("newest")) << "not in the store";
    // The archive is asked for a single entry, which is why "2" gets no answer although it is
    // stored there.
    EXPECT_EQ(server.requests().last().query.queryItemValue("size"), "1");
}

TEST_F(ConversationPreviewTest, AnArchivedPlaceholderOrEmptyTextAnswersNone) {
    archiveOf({archiveEntry("1", ChatMarkers::kPartnerUndecryptable.toStdString(), 1)});
    EXPECT_EQ(resolve("1"), std::nullopt);
    // Minute 2 makes this the newest entry, ahead of the placeholder from minute 1.
    archiveOf({archiveEntry("2", "", 2)});
    EXPECT_EQ(resolve("2"), std::nullopt);
}

TEST_F(ConversationPreviewTest, AContentThatIsNotATextFailsTheCall) {
    // A number is an error, unlike null, which answers none.
    keep({entry("1", 42, 1)});
    EXPECT_THROW(resolve("1"), JsonTypeError);
    keep({});
    archiveOf({archiveEntry("2", Json::object(), 2)});
    EXPECT_THROW(resolve("2"), JsonTypeError);
}

} // namespace
} // namespace cv
