// What the sweeps that fail a program's allocations in turn share: the jobs
// they run and the count of allocations that a job makes.
#ifndef VOK_TEST_ALLOC_SWEEP_H
#define VOK_TEST_ALLOC_SWEEP_H

#include "process.h"

#include <ostream>
#include <string>
#include <vector>

struct Job {
    const char *name;
    std::vector<std::string> args;
};

inline void PrintTo(const Job &j, std::ostream *os) { *os << j.name; }

// The allocations a run of program makes, as its injector reports them at
// exit; -1 when it reports none.
inline long allocations(const std::string &program, const std::vector<std::string> &args)
{
    Outcome o = run_program(program, {args, {"VOK_ALLOC_COUNT=1"}, ""});
    std::size_t at = o.err.rfind("allocations: ");
    return at == std::string::npos ? -1 : std::stol(o.err.substr(at + 13));
}

#endif
