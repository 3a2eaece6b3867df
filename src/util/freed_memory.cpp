#include "util/freed_memory.h"

#include "util/clock.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace cv {

namespace {
// Deferred deletes run on the next turns of the event loop; a second later
// they are done.
constexpr qint64 kAfterDeletesMs = 1000;
// The clock a return is due on (one replaced in tests never runs it).
const Clock *dueOn = nullptr;
} // namespace

void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void returnFreedMemorySoon() {
    Clock &clock = Clock::instance();
    if (dueOn == &clock) return;
    dueOn = &clock;
    clock.schedule(kAfterDeletesMs, [] {
        dueOn = nullptr;
        returnFreedMemory();
    });
}

} // namespace cv
