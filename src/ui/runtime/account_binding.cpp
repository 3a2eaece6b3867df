/*
 * Every reset, and every bind that changes the binding, raises the generation that tickets compare
 * with their own copy.
 */
#include "ui/runtime/account_binding.h"

namespace cv::ui {

void AccountBinding::bind(std::optional<QString> account) {
    if (isBoundTo(account)) return;
    ++_generation;
    _bound = true;
    _account = std::move(account);
}

void AccountBinding::reset() {
    ++_generation;
    _bound = false;
    _account.reset();
}

} // namespace cv::ui
