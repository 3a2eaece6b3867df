/*
 * Keeps log lines as blocks of a text document, one block per inserted line, each with its own
 * colour and weight. Both setLines and appendLine write through _insert. _hasLine tells a document
 * without lines from one holding a single empty line, as Qt keeps one block in either case.
 */
#include "ui/console/screen/console_log_view.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "ui/console/screen/console_look.h"
#include "ui/runtime/geometry.h"

namespace cv::console {

ConsoleLogView::ConsoleLogView(QWidget *parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("ConsoleLog"));
    setUpConsoleTextView(*this, ui::whiteAt(0.8), ui::argb(kConsoleLogBackground));
    // Qt itself removes blocks from the top once the limit is passed.
    setMaximumBlockCount(kConsoleLineLimit);
    setAutoFillBackground(true);
    document()->setDocumentMargin(8);
}

void ConsoleLogView::setLines(const QStringList &lines) {
    clear();
    _hasLine = false;
    // Of 1200 lines, the first 200 are skipped, as the block limit would drop them anyway.
    const qsizetype from = std::max<qsizetype>(0, lines.size() - kConsoleLineLimit);
    for (qsizetype i = from; i < lines.size(); ++i)
        _insert(lines[i]);
    scrollToEnd();
}

void ConsoleLogView::appendLine(const QString &line) {
    // Read before inserting, since the new line can raise the maximum. A reader who has scrolled
    // up is left in place.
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
    // The first line fills the block that an empty document already has; a new block would leave a
    // blank line above it.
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
