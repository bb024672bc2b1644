// Test-only allocation injector.  A program linked with
// -Wl,--wrap=malloc,--wrap=free and alloc_fail.cpp sends the allocations of
// its own objects (the store's among them) through here, where they are
// counted and, on request, made to fail.
#ifndef VOK_TEST_ALLOC_FAIL_H
#define VOK_TEST_ALLOC_FAIL_H

#include <cstddef>

namespace alloc_fail {

// Counts allocations from now on; the fail_at-th fails (0: none), and with
// persist every one after it too.
void arm(long fail_at, bool persist);

// Stops failing; returns the number of allocations since arm().
long disarm();

// Allocations made since arm() that have not been released.
std::size_t live();

} // namespace alloc_fail

#endif
