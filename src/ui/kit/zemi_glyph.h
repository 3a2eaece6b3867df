#pragma once
// The glyph that shows a zemi in the kit's bundled icon font. The records
// name each zemi's icon by a code point of another numbering of the
// Material Icons font; in the bundled font those code points are other
// pictures (or none), so the kit maps each zemi to its own glyph here.

#include <QString>

#include "domain/models/zemi_type.h"

namespace cv::ui {

// forum, favorite, sports_esports.
QString zemiGlyph(ZemiType type);

} // namespace cv::ui
