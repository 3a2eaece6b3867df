#pragma once
// The Safespace chat's rules as plain functions: how a message shows in the
// kit's bubble, where the "YOU MATCHED" divider goes, which deletions ask
// first and which photo the header shows.

#include <QColor>
#include <QList>
#include <QString>
#include <functional>

#include "domain/models/match.h"
#include "domain/models/safe_space_message.h"
#include "ui/chatkit/screen/chat_list_row.h"
#include "ui/chatkit/widgets/bubble_style.h"
#include "ui/chatkit/widgets/chat_bubble_layout.h"

namespace cv::safespace {

// The kit's Safespace look, with times in the local zone as in every chat.
ui::BubbleStyle safespaceBubbleStyle();

// The message as the kit's bubble shows it; the id stays the Safespace id.
ui::ChatBubbleInput bubbleInputFor(const SafeSpaceMessage &message, const QColor &accent, bool selected);

// Whether the divider follows message `index` of the newest-first list: the
// newest roulette-history message, just above the oldest Safespace one.
bool dividerAfter(const QList<SafeSpaceMessage> &newestFirst, int index);

inline constexpr const char *kDividerKey = "safespace-you-matched";
// The list's rows, oldest first: one per message (built by `messageRow`)
// and the "YOU MATCHED" divider where dividerAfter puts it.
QList<ui::ChatListRow> conversationRows(const QList<SafeSpaceMessage> &newestFirst, const QColor &accent,
                                        const std::function<ui::ChatListRow(ui::ChatBubbleInput)> &messageRow);

// A Safespace message that may still be deleted for everyone asks first;
// everything else is removed on this device at once.
bool deleteAsksFirst(const SafeSpaceMessage &message, bool canDeleteForEveryone);

// The revealed photo once the reveal was shown, else the match's picture.
QString headerPhotoUrl(const Match &match);

} // namespace cv::safespace
