#pragma once
// The emoji the picker offers: five categories, each with its tab emoji (also
// its first cell) and its cells in grid order. Built from code points, so
// variation selectors and zero-width joiners are exactly as stored.
// Repeats are intended (one category holds the same face twice).

#include <QList>
#include <QString>
#include <QStringList>

namespace cv::ui {

struct EmojiCategory {
    QString tab;
    QStringList emoji;
};

const QList<EmojiCategory> &emojiCategories();

} // namespace cv::ui
