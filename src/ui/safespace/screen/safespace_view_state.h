#pragma once
// What the Safespace page shows, read from the list controller in one go:
// the likes, and every match with its presence and the line that previews
// its last message. The page is drawn from this alone, so the gallery can
// show it with fixed data.

#include <QColor>
#include <QList>
#include <QString>

#include "domain/models/identity_like.h"
#include "domain/models/match.h"

namespace cv::chat {
class SafespaceController;
}

namespace cv::safespace {

inline const QColor kDefaultAccent = QColor::fromRgba(0xFF7C4DFF);

enum class PreviewKind { text, voice, photo };

struct SafespaceMatchRow {
    Match match;
    bool online = false;
    PreviewKind previewKind = PreviewKind::text;
    // The shown text ("Voice message" and "Photo" for those kinds).
    QString previewText;
};

struct SafespaceViewState {
    bool isLoading = true;
    QList<IdentityLike> likes;
    // In the server's order; those with a last message are the conversations.
    QList<SafespaceMatchRow> matches;
};

SafespaceViewState viewStateOf(const chat::SafespaceController &controller);

// The partner's photo while the reveal is pending or the match has no
// profile photo; the revealed photo afterwards.
QString matchImageUrl(const Match &match);
// The first of the sender's photos, or none.
QString likeImageUrl(const IdentityLike &like);

} // namespace cv::safespace
