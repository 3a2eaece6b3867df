/*
 * Keeps one handler for the whole process in a function-local static; selectionClick() runs it
 * unless it is empty.
 */
#include "ui/kit/haptics.h"

namespace cv::ui::haptics {

namespace {
std::function<void()> &selectionHandler() {
    static std::function<void()> handler;
    return handler;
}
} // namespace

void selectionClick() {
    if (selectionHandler()) selectionHandler()();
}

void setSelectionClickHandler(std::function<void()> handler) { selectionHandler() = std::move(handler); }

} // namespace cv::ui::haptics
