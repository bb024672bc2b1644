// Internal to the setter: a change refused, nothing changed.  Thrown
// within the plan and the run of a change, and answered at their edges:
// the plan gives it back as its refusal, the program prints it.
#ifndef VOK_REFUSED_H
#define VOK_REFUSED_H

#include <string>
#include <utility>

struct VokRefused {
    std::string message;
};

[[noreturn]] inline void vok_refuse(std::string message) { throw VokRefused{std::move(message)}; }

#endif
