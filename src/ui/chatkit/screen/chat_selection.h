#pragma once
// The messages a user has selected in a chat, free of widgets. The screen
// helper drives it from long presses and taps; copy and the header read it.

#include <QList>
#include <QSet>
#include <QString>

#include "domain/models/chat_message.h"

namespace cv::ui {

class ChatSelection {
public:
    // A long press (or "Select" in the menu): the id joins the selection.
    void start(const QString &id);
    // A tap while selecting: the id leaves when present, else joins.
    void toggle(const QString &id);
    void clear();
    // Drops ids that are no longer among `present` (deleted messages).
    void retain(const QSet<QString> &present);

    bool isActive() const { return !_ids.isEmpty(); }
    bool contains(const QString &id) const { return _ids.contains(id); }
    int count() const { return int(_ids.size()); }
    const QSet<QString> &ids() const { return _ids; }

    // The selected ids in the order of `messages`.
    QStringList orderedIds(const QList<ChatMessage> &messages) const;
    // Whether a selected message among `messages` is a text.
    bool hasText(const QList<ChatMessage> &messages) const;
    // The selected text messages among `messages` (oldest first), joined by
    // line breaks; messages not loaded are left out.
    QString copyText(const QList<ChatMessage> &messages) const;

    bool operator==(const ChatSelection &) const = default;

private:
    QSet<QString> _ids;
};

// Whether the message counts as text for copying.
bool isCopyableText(const ChatMessage &message);

} // namespace cv::ui
