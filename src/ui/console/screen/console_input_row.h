#pragma once
// The console's input row: the prompt ">", the field and, behind the typed
// text, the ghost suggestion of the command being typed. It sees each
// key-down before the field: Enter submits, Tab completes, Right arrow at the
// end accepts the ghost, Up and Down walk the history (newest first) and,
// where the owner gives an escape action, Escape runs it.

#include <QLineEdit>
#include <QStringList>
#include <functional>

namespace cv::console {

// The field: draws the ghost suggestion right after the typed text.
class ConsoleField : public QLineEdit {
    Q_OBJECT
public:
    explicit ConsoleField(QWidget *parent = nullptr);
    QString ghost() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

class ConsoleInputRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        // A non-empty trimmed line; the owner decides what to remember.
        std::function<void(QString)> submit;
        // Candidates of a Tab completion that completed nothing.
        std::function<void(QString)> showCandidates;
        // Escape; without it the field gets the key.
        std::function<void()> escape;
    };

    explicit ConsoleInputRow(Actions actions, QWidget *parent = nullptr);

    ConsoleField *field() const { return _field; }
    // Puts a submitted line at the front of the history and empties the input.
    void remember(const QString &line);
    void clearInput();
    void focusInput();
    const QStringList &history() const { return _history; }
    int historyIndex() const { return _historyIndex; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _onKey(int key);
    void _submit();
    bool _complete();
    void _setInput(const QString &text);

    Actions _actions;
    ConsoleField *_field;
    QStringList _history;
    int _historyIndex = -1;
};

} // namespace cv::console
