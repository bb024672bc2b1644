// Arms the allocation injector of a program that is run as a separate
// process per failure point, from its environment, as its main starts: what
// the C++ runtime allocates before that, such as the reserve that it throws
// exceptions from when memory has run out, is not the program's to handle.
// Linked with -Wl,--wrap=main.
//
//   VOK_ALLOC_FAIL=N   fails the Nth allocation; N+ that one and all later
//   VOK_ALLOC_COUNT=1  reports the number of allocations on standard error
//                      at exit

#include "alloc_fail.h"

#include <cstdio>
#include <cstdlib>

extern "C" int __real_main(int ac, char **av);

namespace {

void report_count() { std::fprintf(stderr, "allocations: %ld\n", alloc_fail::disarm()); }

} // namespace

extern "C" int __wrap_main(int ac, char **av)
{
    if (const char *setting = std::getenv("VOK_ALLOC_FAIL")) {
        char *end;
        long n = std::strtol(setting, &end, 10);
        alloc_fail::arm(n, *end == '+');
    }
    if (std::getenv("VOK_ALLOC_COUNT")) {
        alloc_fail::arm(0, false);
        std::atexit(report_count);
    }
    return __real_main(ac, av);
}
