#include <gtest/gtest.h>

#include "data/services/media/media_url_policy.h"

namespace cv::media {
namespace {

TEST(MediaUrlPolicyTest, PartnerMediaIsHttpsOrTheBackendOrigin) {
    const QUrl backend(QStringLiteral("http://127.0.0.1:8080"));
    struct Case {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
        {"https://cdn.example.com/media/a.jpg", true},
        {"HTTPS://cdn.example.com/media/a.jpg", true},
        {"http://127.0.0.1:8080/api/v1/media/1", true},
        {"http://127.0.0.1:8081/api/v1/media/1", false},
        {"https://127.0.0.1:8080/api/v1/media/1", true},
        {"http://cdn.example.com/a.jpg", false},
        {"http://127.0.0.1/api/v1/media/1", false},
        {"file:///home/user/.ssh/id_rsa", false},
        {"data:audio/mp4;base64,AAAA", false},
        {"ftp://cdn.example.com/a.jpg", false},
        {"/api/v1/media/1", false},
        {"https://user:pass@cdn.example.com/a.jpg", false},
        {"https:///a.jpg", false},
        {"", false},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.url);
        EXPECT_EQ(isAllowedMediaUrl(QUrl(QString::fromLatin1(each.url)), backend), each.allowed);
    }
}

TEST(MediaUrlPolicyTest, LimitsByKind) {
    EXPECT_EQ(limitsFor(MediaKind::image).maxBytes, 20 * 1024 * 1024);
    EXPECT_EQ(limitsFor(MediaKind::voice).maxBytes, 10 * 1024 * 1024);
    EXPECT_GT(limitsFor(MediaKind::voice).completeWithinMs, 0);
}

TEST(MediaUrlPolicyTest, LoggedAddressesLoseQueryFragmentAndUser) {
    EXPECT_EQ(urlForLog(QUrl(QStringLiteral("https://u:p@cdn.example.com/a.jpg?sig=secret#x"))),
              QStringLiteral("https://cdn.example.com/a.jpg"));
}

} // namespace
} // namespace cv::media
