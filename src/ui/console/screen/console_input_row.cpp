/*
 * Takes the console's command input. The row filters the field's key presses and turns some of
 * them into submitting, completing or walking the history; the rest reach the field as usual.
 * Suggestions and completions come from DebugCommandRunner, while the owner's callbacks decide
 * what a submitted line does. The history index is -1 while no entry is recalled, and 0 is the
 * newest entry.
 */
#include "ui/console/screen/console_input_row.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include "ui/console/debug_command_runner.h"
#include "ui/console/screen/console_look.h"
#include "ui/runtime/geometry.h"
#include "ui/runtime/styled_text.h"

namespace cv::console {

namespace {
constexpr const char *kHint = "type help for commands";
// QLineEdit's own inner margin left of the text.
constexpr int kFieldTextInset = 2;
} // namespace

ConsoleField::ConsoleField(QWidget *parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("ConsoleInput"));
    setFrame(false);
    setFont(consoleMonospace(13));
    setPlaceholderText(QString::fromLatin1(kHint));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::PlaceholderText, ui::whiteAt(0.25));
    setPalette(colours);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // A new text can change the ghost, which QLineEdit knows nothing of, so the whole field is
    // repainted.
    connect(this, &QLineEdit::textChanged, this, qOverload<>(&QWidget::update));
}

QString ConsoleField::ghost() const { return DebugCommandRunner::suggestion(text()); }

void ConsoleField::paintEvent(QPaintEvent *event) {
    QLineEdit::paintEvent(event);
    const QString suffix = ghost();
    if (suffix.isEmpty()) return;
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // With the contents starting at 0 and 40 px of typed text, the ghost starts at 0 + 2 + 40 =
    // 42.
    const int x = contents.left() + kFieldTextInset + fontMetrics().horizontalAdvance(text());
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(ui::whiteAt(0.25));
    painter.drawText(QRect(x, contents.top(), contents.right() - x, contents.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, suffix);
}

ConsoleInputRow::ConsoleInputRow(Actions actions, QWidget *parent)
    : QWidget(parent), _actions(std::move(actions)), _field(new ConsoleField(this)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 8);
    layout->setSpacing(8);
    auto *prompt = new ui::StyledText(QStringLiteral(">"),
                                      ui::TextStyle{.font = consoleMonospace(13, QFont::Bold),
                                                    .color = ui::argb(0xFF2196F3),
                                                    .letterSpacing = 0,
                                                    .lineHeight = 0},
                                      this);
    layout->addWidget(prompt);
    layout->addWidget(_field, 1);
    // A filter is needed because Qt would otherwise use Tab to move the focus before the field's
    // key handler saw it.
    _field->installEventFilter(this);
    setFocusProxy(_field);
}

bool ConsoleInputRow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Repeats of a held key go on to the field, so holding Enter submits only once.
        if (!key->isAutoRepeat() && _onKey(key->key())) return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool ConsoleInputRow::_onKey(int key) {
    switch (key) {
    case Qt::Key_Escape:
        if (!_actions.escape) return false;
        _actions.escape();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        _submit();
        return true;
    case Qt::Key_Tab:
        // The result is ignored and the key consumed, so the focus stays here even when nothing
        // completes.
        _complete();
        return true;
    case Qt::Key_Right:
        // Right keeps its normal caret movement unless the caret is at the end, nothing is
        // selected and a ghost is showing.
        if (_field->hasSelectedText() || _field->cursorPosition() != _field->text().size() || _field->ghost().isEmpty())
            return false;
        return _complete();
    case Qt::Key_Up:
        if (_history.isEmpty()) return false;
        // With three entries, repeated Up goes from -1 to 0, 1, 2 and then stays at 2, the oldest.
        _historyIndex = std::clamp(_historyIndex + 1, 0, static_cast<int>(_history.size()) - 1);
        _setInput(_history[_historyIndex]);
        return true;
    case Qt::Key_Down:
        if (_historyIndex > 0) {
            --_historyIndex;
            _setInput(_history[_historyIndex]);
        } else {
            // Below the newest entry lies an empty input, reached from index 0 and kept at -1.
            _historyIndex = -1;
            _setInput(QString());
        }
        return true;
    default:
        return false;
    }
}

void ConsoleInputRow::_submit() {
    const QString line = _field->text().trimmed();
    // The line is a copy, so it stays valid when the owner empties the field from within submit.
    // The field is not emptied here: the owner does so through remember or clearInput.
    if (!line.isEmpty() && _actions.submit) _actions.submit(line);
    focusInput();
}

// Returns true only when the text was completed; on false, Right is passed on to the field.
bool ConsoleInputRow::_complete() {
    const auto [completed, candidates] = DebugCommandRunner::complete(_field->text());
    if (completed) {
        _setInput(*completed);
        focusInput();
        return true;
    }
    if (candidates.size() >= 2 && _actions.showCandidates)
        _actions.showCandidates(candidates.join(QStringLiteral("   ")));
    return false;
}

void ConsoleInputRow::_setInput(const QString &text) {
    _field->setText(text);
    // At the end, typing carries on from the text and Right can accept a ghost.
    _field->setCursorPosition(static_cast<int>(text.size()));
}

void ConsoleInputRow::remember(const QString &line) {
    _history.prepend(line);
    // The next Up starts again from the line just added.
    _historyIndex = -1;
    _field->clear();
}

void ConsoleInputRow::clearInput() { _field->clear(); }

void ConsoleInputRow::focusInput() { _field->setFocus(Qt::OtherFocusReason); }

} // namespace cv::console
