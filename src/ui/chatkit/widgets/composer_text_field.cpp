/*
 * A plain text editor that sizes itself to its wrapped lines and turns the main Enter key into a
 * submit callback. Text changes and resizes both lead to _fitHeight(), which counts the laid-out
 * lines and fixes the widget's height. Past the line limit the height stays put and the editor
 * scrolls, with its scroll bars hidden.
 */
#include "ui/chatkit/widgets/composer_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "ui/runtime/fonts.h"
#include "ui/runtime/geometry.h"

namespace cv::ui {

namespace {
constexpr int kVerticalPadding = 6;
}

ComposerTextField::ComposerTextField(const QString &hint, QWidget *parent) : QPlainTextEdit(parent) {
    setFont(Fonts::text(14));
    setPlaceholderText(hint);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    // _fitHeight() adds only kVerticalPadding to the lines, so a document margin would make the
    // field too short.
    document()->setDocumentMargin(0);
    setViewportMargins(0, kVerticalPadding, 0, kVerticalPadding);
    // Also sets the text, placeholder and background colours, so it has to run even before a real
    // accent is known.
    setAccent(Qt::white);
    connect(document(), &QTextDocument::contentsChanged, this, &ComposerTextField::_fitHeight);
    _fitHeight();
}

void ComposerTextField::setAccent(const QColor &accent) {
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, whiteAt(0.92));
    p.setColor(QPalette::PlaceholderText, whiteAt(0.28));
    p.setColor(QPalette::Highlight, withOpacity(accent, 0.45));
    p.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(p);
}

void ComposerTextField::keyPressEvent(QKeyEvent *event) {
    // Key_Enter is the keypad's: it is left to the field.
    if (event->key() == Qt::Key_Return) {
        // Only Shift is looked at, so Ctrl+Return submits too. Without a callback the key is still
        // consumed and adds no line.
        if (event->modifiers() & Qt::ShiftModifier) {
            insertPlainText(QStringLiteral("\n"));
        } else if (_onSubmit) {
            _onSubmit();
        }
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void ComposerTextField::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width can wrap the text differently, so lines are counted again once the base class
    // has handled the resize.
    _fitHeight();
}

int ComposerTextField::_lineHeight() const { return QFontMetrics(font()).lineSpacing(); }

void ComposerTextField::_fitHeight() {
    int lines = 0;
    // A block is a paragraph and may wrap into several lines; one not laid out yet counts as one.
    // With a line height of 17, three lines give 3 × 17 + 12 = 63, and six are capped at four,
    // giving 80.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    _visibleLines = std::clamp(lines, 1, kMaxVisibleLines);
    const int height = _visibleLines * _lineHeight() + 2 * kVerticalPadding;
    // Fixing the height causes another resize event and so another call; this test ends that loop.
    // The minimum is checked too, since the height may match by chance before it has been fixed.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
        updateGeometry();
    }
    ensureCursorVisible();
}

} // namespace cv::ui
