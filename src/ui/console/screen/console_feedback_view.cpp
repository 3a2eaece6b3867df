/*
 * Shows a reply in a text view whose height follows its line count. setFeedback stores the capped
 * count, from which the size hint and maximum height are worked out.
 */
#include "ui/console/screen/console_feedback_view.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "ui/console/screen/console_look.h"
#include "ui/runtime/geometry.h"

namespace cv::console {

namespace {
// Also part of _heightFor: a document margin that differed from it would make the height wrong.
constexpr double kMargin = 6;
} // namespace

ConsoleFeedbackView::ConsoleFeedbackView(QWidget *parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("ConsoleFeedback"));
    // Replies are tables aligned in columns: their lines stay whole.
    setUpConsoleTextView(*this, ui::whiteAt(0.6), Qt::transparent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(kMargin);
    setViewportMargins(8, 0, 8, 0);
    hide();
}

void ConsoleFeedbackView::setFeedback(const QString &text) {
    setPlainText(text);
    // Two lines hold one newline, so 1 + 1 = 2; twelve lines are capped at 8.
    _visibleLines =
        text.isEmpty() ? 0 : std::min(static_cast<int>(text.count(QLatin1Char('\n'))) + 1, kMaxVisibleLines);
    setMaximumHeight(_heightFor(std::max(_visibleLines, 1)));
    updateGeometry();
    setVisible(!text.isEmpty());
}

int ConsoleFeedbackView::_heightFor(int lines) const {
    const double lineHeight = QFontMetricsF(font()).lineSpacing();
    // At a line spacing of 12.5, three lines need 37.5 + 12 = 49.5, rounded up to 50.
    return static_cast<int>(std::ceil(lines * lineHeight + 2 * kMargin));
}

QSize ConsoleFeedbackView::sizeHint() const { return {QPlainTextEdit::sizeHint().width(), _heightFor(_visibleLines)}; }

QSize ConsoleFeedbackView::minimumSizeHint() const { return {0, _heightFor(1)}; }

} // namespace cv::console
