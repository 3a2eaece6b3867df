/*
 * Pins down how an error answer becomes text, both the short reason from message() and the full
 * form from toString() and what(). Fields are used in the order in which the body lists them, and
 * a body that is not a JSON object gives a general message.
 */
#include <gtest/gtest.h>

#include "data/services/api/api_error.h"

namespace cv {
namespace {

struct MessageCase {
    const char *name;
    QByteArray body;
    QString message;
};

class ApiErrorMessage : public ::testing::TestWithParam<MessageCase> {};

// A non-empty message wins wherever it stands. Otherwise the first other non-empty field is used
// as text, with status and timestamp passed over. For zeta empty, b_reason second and a_reason
// third the result is second, where sorted keys would have given third.
TEST_P(ApiErrorMessage, PicksTheServerReasonInBodyOrder) {
    const auto &c = GetParam();
    EXPECT_EQ(ApiError::fromResponse({400, {}, c.body}).message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ApiErrorMessage,
    ::testing::Values(
        MessageCase{"StatusAndEmptyMessage", R"({"status":400,"message":""})", "Request failed. Please try again."},
        MessageCase{"ErrorAfterStatusAndTimestamp", R"({"status":400,"timestamp":"2026-01-01","error":"Too young"})",
                    "Too young"},
        MessageCase{"MessageWins", R"({"error":"Bad","message":"Nickname taken","status":409})", "Nickname taken"},
        MessageCase{"FirstNonEmptyInBodyOrder", R"({"zeta":"","b_reason":"second","a_reason":"third"})", "second"},
        MessageCase{"NumberValueAsText", R"({"code":42})", "42"},
        MessageCase{"NonTextMessageIsNoServerMessage", R"({"message":5})", "5"},
        MessageCase{"NotJson", "<html>oops</html>", "Request failed. Please try again."},
        MessageCase{"JsonArray", "[1,2]", "Request failed. Please try again."}),
    [](const auto &info) { return std::string(info.param.name); });

// The full form keeps what message() passes over, such as the status. Nested objects appear as
// compact JSON and null as nothing, which leaves a blank before the closing bracket.
TEST(ApiError, TextFormKeepsBodyOrderAndTextValues) {
    const auto error =
        ApiError::fromResponse({400, {}, R"({"status":400,"message":"No","nested":{"a":1},"gone":null})"});
    EXPECT_EQ(error.toString(), R"(ApiError(status: 400, message: No, nested: {"a":1}, gone: ))");
    EXPECT_EQ(error.serverMessage(), QStringLiteral("No"));
    EXPECT_STREQ(error.what(), R"(ApiError(status: 400, message: No, nested: {"a":1}, gone: ))");
}

// Here serverMessage() has no value instead of the general text, so a caller can tell that the
// server gave no reason.
TEST(ApiError, NonJsonBodyGivesEmptyError) {
    const auto error = ApiError::fromResponse({500, {}, "not json"});
    EXPECT_EQ(error.toString(), "ApiError()");
    EXPECT_TRUE(error.fields().isEmpty());
    EXPECT_FALSE(error.serverMessage().has_value());
}

TEST(ApiUnavailable, TextForm) {
    EXPECT_STREQ(ApiUnavailable().what(), "ApiUnavailable");
    EXPECT_EQ(ApiUnavailable().toString(), "ApiUnavailable");
}

} // namespace
} // namespace cv
