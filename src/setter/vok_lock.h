// Internal to the setter: the lock that one change of a file holds, so
// that two runs on the same file never lose each other's change.
#ifndef VOK_LOCK_H
#define VOK_LOCK_H

#include "vok_fd.h"
#include "vok_resolved.h"

#include <string>

// An exclusive lock on the changes of one file, held while the object
// lives: an flock on the lock file ".NAME.lock" beside it, which outlives
// the renames of the file and which the kernel drops when the process
// dies.  Only those who may change the file can hold it, as with
// /etc/.pwd.lock: the lock file is created with mode 0600 (given to the
// directory's owner when root creates it in another user's directory).
// An existing lock file is taken only if it is one that a run made: a
// regular file with one name, and for root, owned by root or by the
// directory's owner and open to nobody else; it is never given another
// mode or owner.  A run that made the lock file and then made no change
// takes it away again, so that it cannot stand in the way of those who can.
class VokLock {
public:
    explicit VokLock(const VokResolved &file);
    VokLock(const VokLock &) = delete;
    VokLock &operator=(const VokLock &) = delete;
    ~VokLock();

    enum class Result { locked, held, failed };

    // Waits for the lock for so many seconds at most: held when another
    // process kept it all that time, failed with a message in why.
    Result lock(int seconds, std::string &why);

    // The file was replaced: the lock file stays for the next run.
    void keep() { keep_ = true; }

    // The lock file's path, for messages.
    const std::string &shown() const { return shown_; }

private:
    // Opens or creates the lock file, waiting for another process's lease
    // on it up to a moment of the clock (and so many seconds, for the
    // message); false with a message in why.
    bool open_lock_file(double until, int seconds, std::string &why);
    bool acceptable(const struct stat &st, std::string &why) const;
    bool still_named() const;

    VokFd dir_;
    std::string name_, shown_, file_shown_;
    VokFd fd_;
    bool created_ = false, locked_ = false, keep_ = false;
};

#endif
