#pragma once
// The match filters, the linked devices and the blocked users: the pages the
// settings open with their accent colour, and the filters the roulette opens
// and waits for.

#include <QColor>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "data/services/core/injector.h"

namespace cv {

void registerAccountListRoutes(Injector &locator);

// Pushes the filter screen over `from`'s page; completes once it is closed
// and the filters it saved on leaving are stored (or failed to be).
QCoro::Task<void> openFilterScreenAndWait(QWidget *from, QColor accent);

} // namespace cv
