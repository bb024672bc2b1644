// A case of a program run as a black box: its command line and environment,
// and the exact bytes of both streams and the exit status it must give.
#ifndef VOK_TEST_BLACK_BOX_H
#define VOK_TEST_BLACK_BOX_H

#include "process.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

struct BlackBoxCase {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string out;
    std::string err;
    int status;
};

inline void PrintTo(const BlackBoxCase &c, std::ostream *os) { *os << c.name; }

inline void expect_exact(const std::string &program, const BlackBoxCase &c)
{
    Outcome o = run_program(program, {c.args, c.env, ""});
    EXPECT_EQ(o.out, c.out);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.status, c.status);
}

// Names parameterised tests after their case.
struct CaseName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return info.param.name;
    }
};

#endif
