#include "alloc_fail.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_set>

extern "C" void *__real_malloc(std::size_t size);
extern "C" void __real_free(void *p);

namespace {

bool armed = false;
// Set while the injector's own bookkeeping allocates, which may come back
// here when the C++ runtime is linked in with the wrap.
bool bookkeeping = false;
long count = 0;
long fail_at = 0;
bool persist = false;

// Blocks handed out while armed.  It is never destroyed, since frees keep
// arriving until the process has ended.
std::unordered_set<void *> &outstanding()
{
    static auto *set = new std::unordered_set<void *>;
    return *set;
}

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
    if (!armed || bookkeeping)
        return __real_malloc(size);
    ++count;
    if (fail_at != 0 && (count == fail_at || (persist && count > fail_at)))
        return nullptr;
    void *p = __real_malloc(size);
    if (p != nullptr) {
        bookkeeping = true;
        outstanding().insert(p);
        bookkeeping = false;
    }
    return p;
}

extern "C" void __wrap_free(void *p)
{
    if (p != nullptr && !bookkeeping && !outstanding().empty()) {
        bookkeeping = true;
        outstanding().erase(p);
        bookkeeping = false;
    }
    __real_free(p);
}
