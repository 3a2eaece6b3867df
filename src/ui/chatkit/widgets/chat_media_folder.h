#pragma once
// The private folder of this process for recordings and decrypted media:
// owner-only, one per running instance, so no other user and no other
// instance reads or removes what the chats are playing.

#include <QString>

namespace cv::ui {

// "<temporary folder>/corvantis-media-<process id>", created owner-only on
// first use; empty when it cannot be created.
QString chatMediaFolder();

} // namespace cv::ui
