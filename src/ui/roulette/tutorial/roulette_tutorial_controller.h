#pragma once
// The roulette of the swipe tutorial: searches and likes that never reach
// the server. Each search shows searching at once and, 2.4 s later, the next
// made-up partner (the first search the first, wrapping round); a like is
// answered at once, so every like is a match.
//
// Built by makeController<RouletteTutorialController>(services, me, fakes),
// which starts the first search; dispose() before letting go of it.

#include <QList>

#include "domain/models/identity.h"
#include "ui/roulette/roulette_controller.h"

namespace cv::chat {

class RouletteTutorialController : public RouletteController {
public:
    static constexpr qint64 kPresentDelayMs = 2400;

    const QList<Identity> &fakes() const { return _fakes; }
    // The partner the current (or next) search presents.
    int index() const { return _index; }
    bool presented() const { return _presented; }

    QCoro::Task<void> startSearch() override;
    void toggleLike() override;
    void dispose() override;

protected:
    template <typename T, typename... A> friend std::shared_ptr<T> makeController(A &&...args);
    RouletteTutorialController(RouletteServices services, Identity myIdentity, QList<Identity> fakes);

    // Nothing to subscribe: the made-up partners send nothing.
    void subscribeToChannels() override {}

    void _presentFake();

private:
    QList<Identity> _fakes;
    int _index = 0;
    bool _presented = false;
    TimerId _presentTimer = 0;
};

} // namespace cv::chat
