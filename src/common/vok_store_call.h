// Internal to the programs: a call into the store whose null result is told
// apart: "nothing (more)", or a copy that could not be made.
#ifndef VOK_STORE_CALL_H
#define VOK_STORE_CALL_H

#include <cerrno>
#include <new>
#if __cpp_exceptions
#include <new>
#endif

// Calls into the store with errno cleared; a null result with errno ENOMEM
// is a failed allocation, for which out_of_memory is called, which does
// not return.
template <class Call, class OutOfMemory> char *vok_from_store(Call call, OutOfMemory out_of_memory)
{
    errno = 0;
    char *p = call();
    if (p == nullptr && errno == ENOMEM)
        out_of_memory();
    return p;
}

#if __cpp_exceptions
// The same where a failed allocation throws std::bad_alloc.
template <class Call> char *vok_from_store(Call call)
{
    return vok_from_store(call, [] { throw std::bad_alloc(); });
}
#endif

#endif
