#pragma once
// Hands memory the program freed back to the system. The C library keeps
// freed blocks for reuse; after a page and its pictures went, that keeps the
// resident size of the busiest screen ever shown. Called where much was just
// freed (a page removed, cached pictures let go), never per frame.

namespace cv {

// Returns the freed memory now (glibc: malloc_trim; elsewhere nothing).
void returnFreedMemory();

// Returns it once, a second from now on the process clock: after the
// deferred deletes of the event loop have run. Calls meanwhile add nothing.
void returnFreedMemorySoon();

} // namespace cv
