#include "ui/console/screen/console_log_view.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/console/screen/console_look.h"
#include "ui/kit/slim_scroll_bar.h"
#include "ui/runtime/geometry.h"

namespace cv::console {

ConsoleLogView::ConsoleLogView(QWidget *parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("ConsoleLog"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::NoFrame);
    setMaximumBlockCount(kConsoleLineLimit);
    setFont(consoleMonospace(11));
    setFocusPolicy(Qt::ClickFocus);
    setVerticalScrollBar(new ui::SlimScrollBar(Qt::Vertical));
    setHorizontalScrollBar(new ui::SlimScrollBar(Qt::Horizontal));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, ui::argb(kConsoleLogBackground));
    colours.setColor(QPalette::Text, ui::whiteAt(0.8));
    colours.setColor(QPalette::Highlight, ui::withOpacity(QColor(0x21, 0x96, 0xF3), 0.45));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    document()->setDocumentMargin(8);
}

void ConsoleLogView::setLines(const QStringList &lines) {
    clear();
    _hasLine = false;
    const qsizetype from = std::max<qsizetype>(0, lines.size() - kConsoleLineLimit);
    for (qsizetype i = from; i < lines.size(); ++i)
        _insert(lines[i]);
    scrollToEnd();
}

void ConsoleLogView::appendLine(const QString &line) {
    const bool atEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    _insert(line);
    if (atEnd) scrollToEnd();
}

void ConsoleLogView::_insert(const QString &line) {
    const ConsoleLineLook look = consoleLineLook(line);
    QTextCharFormat format;
    format.setForeground(look.color);
    format.setFontWeight(look.semiBold ? QFont::DemiBold : QFont::Normal);
    QTextBlockFormat block;
    block.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!_hasLine) {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(format);
    } else {
        cursor.insertBlock(block, format);
    }
    cursor.insertText(line, format);
    _hasLine = true;
}

QStringList ConsoleLogView::lines() const {
    QStringList result;
    if (!_hasLine) return result;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        result << block.text();
    return result;
}

void ConsoleLogView::scrollToEnd() { verticalScrollBar()->setValue(verticalScrollBar()->maximum()); }

} // namespace cv::console
