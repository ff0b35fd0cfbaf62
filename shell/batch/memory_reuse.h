#pragma once
// A run allocates its grid series afresh (megabytes for a long record) and frees them at its
// end. With the C library's default thresholds that memory goes back to the operating system
// after each run and the next run pays again for fresh, zero-filled pages: a third of the
// time of a ten-year run. Keeping freed memory for the following runs costs nothing in peak
// memory, which is set by the largest run in progress either way.

namespace pondara {

// Makes the allocator keep freed memory for reuse (glibc); elsewhere it does nothing. Safe to
// call more than once and from any thread.
void keep_freed_memory_for_reuse();

}  // namespace pondara
