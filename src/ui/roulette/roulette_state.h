#pragma once
// Where a roulette search stands: `idle` only until the controller starts its
// first search.

#include <QString>

namespace cv::chat {

enum class RouletteState { idle, searching, found };

// "RouletteState.<name>".
QString rouletteStateText(RouletteState state);

} // namespace cv::chat
