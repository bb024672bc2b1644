// Internal to the setter: the clock and the pause of its bounded waits
// (for a lock, a lease, a writer of the old file).
#ifndef VOK_WAIT_H
#define VOK_WAIT_H

#include <ctime>

// Seconds on a clock that no change of the system's time moves.
inline double vok_seconds_now()
{
    struct timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline void vok_pause_ms(long ms)
{
    const struct timespec pause = {ms / 1000, (ms % 1000) * 1000 * 1000};
    nanosleep(&pause, nullptr);
}

#endif
