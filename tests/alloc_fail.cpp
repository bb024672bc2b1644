#include "alloc_fail.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

extern "C" void *__real_malloc(std::size_t size);
extern "C" void __real_free(void *p);

namespace {

bool armed = false;
long count = 0;
long fail_at = 0;
bool persist = false;

// Blocks handed out while armed.  The set allocates through operator new,
// which does not come back through the wrapped malloc; it is never destroyed,
// since frees keep arriving until the process has ended.
std::unordered_set<void *> &outstanding()
{
    static auto *set = new std::unordered_set<void *>;
    return *set;
}

// The tool, run as a separate process per failure point, is armed from its
// environment: VOK_ALLOC_FAIL=N fails the Nth allocation, N+ that one and
// all later ones; VOK_ALLOC_COUNT=1 reports the count on standard error at
// exit.
void report_count() { std::fprintf(stderr, "allocations: %ld\n", count); }

struct ArmFromEnvironment {
    ArmFromEnvironment()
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
    }
} arm_from_environment;

} // namespace

void alloc_fail::arm(long n, bool p)
{
    armed = true;
    count = 0;
    fail_at = n;
    persist = p;
}

long alloc_fail::disarm()
{
    armed = false;
    return count;
}

std::size_t alloc_fail::live() { return outstanding().size(); }

extern "C" void *__wrap_malloc(std::size_t size)
{
    if (!armed)
        return __real_malloc(size);
    ++count;
    if (fail_at != 0 && (count == fail_at || (persist && count > fail_at)))
        return nullptr;
    void *p = __real_malloc(size);
    if (p != nullptr)
        outstanding().insert(p);
    return p;
}

extern "C" void __wrap_free(void *p)
{
    if (p != nullptr && !outstanding().empty())
        outstanding().erase(p);
    __real_free(p);
}
