#pragma once
// The two questions of the Safespace list: liking someone back ("Zemi
// back?") and removing a match ("Remove match?"). Both answer false for
// "Cancel" and for every other way of closing.

#include <QColor>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace cv::safespace {

struct SafespaceQuestion {
    QString title;
    QString text;
    QString confirmLabel;
    QColor confirmColour;
};

SafespaceQuestion likeBackQuestion(const QString &nickname, const QColor &accent);
SafespaceQuestion removeMatchQuestion(const QString &displayName);

// The dialog card; the buttons (object names "cancel" and "confirm") call `answer`.
QWidget *buildSafespaceQuestion(const SafespaceQuestion &question, std::function<void(bool)> answer);
// Shown on the window's modal host, owned by `context`'s page.
QCoro::Task<bool> askSafespaceQuestion(QWidget *context, SafespaceQuestion question);

} // namespace cv::safespace
