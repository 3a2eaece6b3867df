#pragma once
// The widget of one list row: the row's content (a bubble wrapped in its
// interactions, a divider, the typing indicator or a custom widget) over
// a background that tints in the accent while the row is highlighted.

#include <QPointer>
#include <QWidget>

#include "ui/chatkit/screen/chat_list_row.h"
#include "ui/chatkit/widgets/chat_bubble.h"
#include "ui/chatkit/widgets/message_bubble_interactions.h"
#include "ui/runtime/animated_value.h"

namespace cv::ui {

class ChatRowWidget : public QWidget {
    Q_OBJECT
public:
    ChatRowWidget(QString key, ChatRowKind kind, QColor accent, QWidget *parent = nullptr);

    const QString &key() const { return _key; }
    ChatRowKind kind() const { return _kind; }
    // The content fills the row; the row owns it.
    void setContent(QWidget *content);
    QWidget *content() const { return _content; }
    // Message rows: the bubble and its interaction wrapper.
    ChatBubble *bubble() const { return _bubble; }
    MessageBubbleInteractions *interactions() const { return _interactions; }
    void setMessageParts(ChatBubble *bubble, MessageBubbleInteractions *interactions);
    // Reports size changes of `part` (a child deeper in the content).
    void watchLayout(QWidget *part);

    void setHighlighted(bool highlighted, bool animate = true);
    bool isHighlighted() const { return _highlighted; }
    // The tint shown now (0..1 of the accent at 12 %).
    double highlightValue() const { return _highlight.value(); }
    void setAccent(QColor accent);

    // The row as the list last gave it (for change checks).
    ChatListRow row{};

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // The content's height may have changed (an image arrived, the typing
    // indicator opened).
    void contentResized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _placeContent();

    QString _key;
    ChatRowKind _kind;
    QColor _accent;
    QPointer<QWidget> _content;
    QPointer<ChatBubble> _bubble;
    QPointer<MessageBubbleInteractions> _interactions;
    bool _highlighted = false;
    AnimatedValue _highlight;
};

// The rule with a heart and a label in the middle ("YOU MATCHED"); each half
// fades in from its outer end towards the label.
class ChatDividerRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    ChatDividerRow(QString text, QColor accent, QWidget *parent = nullptr);
    void setText(const QString &text);
    void setAccent(QColor accent);
    QString text() const { return _text; }
    QSize sizeHint() const override { return {320, kHeight}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return kHeight; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    QColor _accent;
};

} // namespace cv::ui
