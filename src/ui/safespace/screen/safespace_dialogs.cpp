/*
 * Fills the kit's dialog description with the words and colour of one of two fixed questions. Both
 * builders go through the same helper, and showing the result is a separate step that hands back
 * the user's answer as a task.
 */
#include "ui/safespace/screen/safespace_dialogs.h"

#include <optional>

#include "ui/runtime/geometry.h"

namespace cv::safespace {

namespace {

// A question's words (%1 stands for the person) and its confirm colour.
struct Question {
    // Plain UTF-8 literals keep the questions constexpr; they become QStrings only when a dialog
    // is built.
    const char *title;
    const char *text;
    const char *confirmLabel;
    // None: the page's accent.
    std::optional<QRgb> colour;
};

constexpr Question kLikeBack{"Zemi back?", "Liking %1 back will create a match.", "Zemi back", std::nullopt};
constexpr Question kRemoveMatch{"Remove match?", "%1 will be removed from your Safespace.", "Remove", 0xFFFF5252};

ui::ConfirmDialogLook look(const Question &question, const QString &person, const QColor &accent) {
    // A question's own colour wins over the accent, so the removal question can pass an empty
    // accent that is not read.
    const QColor colour = question.colour ? ui::argb(*question.colour) : accent;
    return {{},
            colour,
            QString::fromUtf8(question.title),
            QString::fromUtf8(question.text).arg(person),
            QString::fromUtf8(question.confirmLabel),
            0.12,
            0.35,
            1.0,
            ui::ConfirmDialogLayout::plain()};
}

} // namespace

ui::ConfirmDialogLook likeBackQuestion(const QString &nickname, const QColor &accent) {
    return look(kLikeBack, nickname, accent);
}

ui::ConfirmDialogLook removeMatchQuestion(const QString &displayName) { return look(kRemoveMatch, displayName, {}); }

QCoro::Task<bool> askSafespaceQuestion(QWidget *context, ui::ConfirmDialogLook question) {
    return ui::showConfirmDialog(context, std::move(question));
}

} // namespace cv::safespace
