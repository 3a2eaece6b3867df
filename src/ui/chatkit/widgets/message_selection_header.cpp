/*
 * Shows how many messages are selected and passes button clicks on to the callbacks in _actions.
 * The constructor builds the row and then calls setSelection, which later updates the count and
 * the copy button in place.
 */
#include "ui/chatkit/widgets/message_selection_header.h"

#include <QHBoxLayout>
#include <QPainter>

#include "ui/chatkit/widgets/chat_icon_button.h"
#include "ui/chatkit/widgets/chat_icons.h"
#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::ui {

MessageSelectionHeader::MessageSelectionHeader(int count, bool hasSelectedText, QColor accent, Actions actions,
                                               QWidget *parent)
    : QWidget(parent), _accent(accent), _actions(std::move(actions)),
      _clear(new ChatIconButton(chat_icons::close, 22, whiteAt(0.85),
                                [this] {
                                    // A callback may be left unset, and calling an empty
                                    // std::function would throw.
                                    if (_actions.onClear) _actions.onClear();
                                })),
      _title(new StyledText({}, {.font = Fonts::text(16, QFont::Bold), .color = Qt::white})),
      _copy(new ChatIconButton(QString(QChar(0xe14d)), 20, whiteAt(0.85),
                               [this] {
                                   if (_actions.onCopy) _actions.onCopy();
                               })),
      _delete(new ChatIconButton(QString(QChar(0xe92e)), 22, argb(0xFFFF4757), [this] {
          if (_actions.onDelete) _actions.onDelete();
      })) {
    auto *row = new QHBoxLayout(this);
    // The extra bottom pixel is for the line drawn in paintEvent: 8 + 40 + 9 gives the 57 of
    // sizeHint.
    row->setContentsMargins(8, 8, 12, 9);
    row->setSpacing(8);
    for (ChatIconButton *button : {_clear, _copy, _delete})
        button->setFixedSize(40, 40);
    _clear->setObjectName(QStringLiteral("clear"));
    _copy->setObjectName(QStringLiteral("copy"));
    _delete->setObjectName(QStringLiteral("delete"));
    // Adding the widgets to the row makes them children of this header, which then owns them.
    row->addWidget(_clear);
    row->addWidget(_title, 1);
    row->addWidget(_copy);
    row->addWidget(_delete);
    // Has to come after the widgets have a parent: setVisible(true) on a parentless button would
    // open it as its own window.
    setSelection(count, hasSelectedText);
}

void MessageSelectionHeader::setSelection(int count, bool hasSelectedText) {
    _title->setText(QStringLiteral("%1 selected").arg(count));
    _copy->setVisible(hasSelectedText);
}

QString MessageSelectionHeader::title() const { return _title->text(); }

void MessageSelectionHeader::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 1, width(), 1), withOpacity(_accent, 0.2));
}

} // namespace cv::ui
