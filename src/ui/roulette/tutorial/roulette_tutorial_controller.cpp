#include "ui/roulette/tutorial/roulette_tutorial_controller.h"

namespace cv::chat {

RouletteTutorialController::RouletteTutorialController(RouletteServices services, Identity myIdentity,
                                                       QList<Identity> fakes)
    : RouletteController(std::move(services), std::move(myIdentity)), _fakes(std::move(fakes)) {}

QCoro::Task<void> RouletteTutorialController::startSearch() {
    if (isDisposed()) co_return;
    pauseSearch();
    if (_presented && !_fakes.isEmpty()) _index = (_index + 1) % int(_fakes.size());
    _presented = true;
    showSearching();
    // A new search replaces a presentation still pending, so a quick second
    // swipe never shows a partner before its own 2.4 s have passed.
    Clock::instance().cancel(_presentTimer);
    _presentTimer = Clock::instance().schedule(kPresentDelayMs, guarded([this] {
                                                   _presentTimer = 0;
                                                   _presentFake();
                                               }));
    co_return;
}

void RouletteTutorialController::_presentFake() {
    if (isDisposed() || _fakes.isEmpty()) return;
    clearReply();
    presentPartner(_fakes.at(_index % int(_fakes.size())), {}, false, false);
}

void RouletteTutorialController::toggleLike() {
    if (isDisposed() || !partner()) return;
    const bool wasMutual = likedByMe() && likedByPartner();
    // The made-up partner answers at once, in kind.
    const bool liked = !likedByMe();
    setLikeStatus(liked, liked);
    signalIfNewMatch(wasMutual);
    notifyListeners();
}

void RouletteTutorialController::dispose() {
    if (isDisposed()) return;
    Clock::instance().cancel(_presentTimer);
    _presentTimer = 0;
    RouletteController::dispose();
}

} // namespace cv::chat
