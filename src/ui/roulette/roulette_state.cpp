/*
 * Gives each search state its fixed text; a value outside the enum reads as idle.
 */
#include "ui/roulette/roulette_state.h"

namespace cv::chat {

QString rouletteStateText(RouletteState state) {
    switch (state) {
    case RouletteState::idle:
        return QStringLiteral("RouletteState.idle");
    case RouletteState::searching:
        return QStringLiteral("RouletteState.searching");
    case RouletteState::found:
        return QStringLiteral("RouletteState.found");
    }
    return QStringLiteral("RouletteState.idle");
}

} // namespace cv::chat
