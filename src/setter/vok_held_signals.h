// Internal to the setter: the signals held while a file is replaced.
#ifndef VOK_HELD_SIGNALS_H
#define VOK_HELD_SIGNALS_H

#include <cerrno>
#include <csignal>

// Every signal that can be held waits while the object lives, so that
// nothing but SIGKILL ends the process between naming the new file and
// the rename.  The signals of a fault in the program itself are not held:
// holding them has no defined result.  SIGXFSZ, which a write past the
// file-size limit raises, is ignored instead, so that the write fails with
// EFBIG and is reported as any other failed write.
class VokHeldSignals {
public:
    VokHeldSignals()
    {
        sigset_t held;
        sigfillset(&held);
        for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGXFSZ})
            sigdelset(&held, sig);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &xfsz_before_);
        sigprocmask(SIG_BLOCK, &held, &before_);
    }
    VokHeldSignals(const VokHeldSignals &) = delete;
    VokHeldSignals &operator=(const VokHeldSignals &) = delete;
    ~VokHeldSignals()
    {
        int saved = errno;
        sigprocmask(SIG_SETMASK, &before_, nullptr);
        sigaction(SIGXFSZ, &xfsz_before_, nullptr);
        errno = saved;
    }

private:
    sigset_t before_;
    struct sigaction xfsz_before_ {};
};

#endif
