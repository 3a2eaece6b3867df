#pragma once
// The words of the desktop notifications.

#include <QString>
#include <optional>

namespace cv::notification_texts {

inline constexpr const char *kProductName = "Corvantis";
inline constexpr const char *kNewMessage = "New message";
inline constexpr const char *kNewMessageUnknownSender = "You have a new message";
inline constexpr const char *kLiked = "Someone liked you";
inline constexpr const char *kTitleSeparator = " · ";

struct Texts {
    QString title;
    QString body;
    bool operator==(const Texts &) const = default;
};

// `accountNickname` is the current identity's nickname when more than one
// account is signed in (so the user can tell which account is meant), else none.
inline QString titled(const QString &title, const std::optional<QString> &accountNickname) {
    return accountNickname ? *accountNickname + QString::fromUtf8(kTitleSeparator) + title : title;
}

inline Texts message(const std::optional<QString> &senderNickname, const std::optional<QString> &accountNickname) {
    if (senderNickname) return {titled(*senderNickname, accountNickname), QString::fromLatin1(kNewMessage)};
    return {titled(QString::fromLatin1(kProductName), accountNickname), QString::fromLatin1(kNewMessageUnknownSender)};
}

inline Texts like(const std::optional<QString> &accountNickname) {
    return {titled(QString::fromLatin1(kProductName), accountNickname), QString::fromLatin1(kLiked)};
}

} // namespace cv::notification_texts
