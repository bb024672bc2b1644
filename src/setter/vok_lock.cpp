// The lock of a file's changes: a lock file beside it that only those who
// may change the file can hold, and that no one else can plant.

#include "vok_lock.h"

#include "vok_file_messages.h"
#include "vok_open_regular.h"
#include "vok_side_names.h"
#include "vok_wait.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

VokLock::VokLock(const VokResolved &file)
    : dir_(fcntl(file.dir.get(), F_DUPFD_CLOEXEC, 3)), name_(vok_lock_name(file.name)), shown_(file.beside(name_)),
      file_shown_(file.shown())
{
}

VokLock::~VokLock()
{
    // Waiting runs see that the lock file they hold is no longer the one
    // at its name, and take the lock again.
    if (created_ && locked_ && !keep_ && still_named())
        unlinkat(dir_.get(), name_.c_str(), 0);
}

bool VokLock::still_named() const
{
    struct stat named, held;
    return fstatat(dir_.get(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd_.get(), &held) == 0 &&
           vok_same_inode(named, held);
}

bool VokLock::acceptable(const struct stat &st, std::string &why) const
{
    const std::string remove = "; remove it if no voksetconf is running on " + file_shown_;
    // A second name is a file made elsewhere and linked here: holding it,
    // or worse changing it, would act on that other file.
    if (st.st_nlink != 1) {
        why = "refusing the lock file " + shown_ + ": it has " + std::to_string(st.st_nlink) +
              " names (hard links), and a lock file that voksetconf made has one" + remove;
        return false;
    }
    struct stat dir;
    if (geteuid() != 0 || fstat(dir_.get(), &dir) != 0)
        return true;
    // As the file's: root's, or its directory's owner's, who may replace
    // the file anyway.
    if (st.st_uid != 0 && st.st_uid != dir.st_uid) {
        why = "refusing the lock file " + shown_ + ": it belongs to " + vok_owner_name(st.st_uid) +
              ", who may not change " + file_shown_ + " but could hold back every change of it" + remove;
        return false;
    }
    if ((st.st_mode & 066) != 0) {
        why = "refusing the lock file " + shown_ + ": its mode " + vok_mode_text(st.st_mode) +
              " lets other users open it and hold back every change of " + file_shown_ +
              ", and a lock file that voksetconf made has mode 0600" + remove;
        return false;
    }
    return true;
}

bool VokLock::open_lock_file(double until, int seconds, std::string &why)
{
    int dir = dir_.get();
    for (int attempt = 0; attempt < 4; ++attempt) {
        struct stat st;
        switch (vok_open_regular(dir, name_, fd_, st, until)) {
        case VokOpened::file:
            created_ = false;
            return acceptable(st, why);
        case VokOpened::busy:
            why = "cannot open the lock file " + shown_ + ": " + vok_lease_held(seconds);
            return false;
        case VokOpened::not_regular:
            why = "the lock file " + shown_ + " is not a regular file but " + vok_file_kind(st.st_mode);
            return false;
        case VokOpened::failed:
            why = "cannot open the lock file " + shown_ + ": " + vok_errno_text();
            return false;
        case VokOpened::missing:
            break;
        }
        fd_.reset(openat(dir, name_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (!fd_.valid() && errno == EEXIST)
            continue; // another run created it meanwhile: it is opened as it stands
        if (!fd_.valid()) {
            why = "cannot create the lock file " + shown_ + ": " + vok_errno_text();
            return false;
        }
        created_ = true;
        // Root gives the one it makes in another user's directory to that
        // user, whose own runs must be able to take it.
        struct stat d;
        if (geteuid() == 0 && fstat(dir, &d) == 0 && d.st_uid != 0 && fchown(fd_.get(), d.st_uid, -1) != 0) {
            why = "cannot give the lock file " + shown_ + " to " + vok_owner_name(d.st_uid) + ": " + vok_errno_text();
            unlinkat(dir, name_.c_str(), 0);
            created_ = false;
            return false;
        }
        return true;
    }
    why = "cannot create the lock file " + shown_ + ": other processes keep creating and removing it";
    return false;
}

VokLock::Result VokLock::lock(int seconds, std::string &why)
{
    if (!dir_.valid()) {
        why = "cannot lock " + shown_ + ": " + vok_errno_text();
        return Result::failed;
    }
    double deadline = vok_seconds_now() + seconds;
    for (;;) {
        if (!fd_.valid() && !open_lock_file(deadline, seconds, why))
            return Result::failed;
        if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
            locked_ = true;
            if (still_named())
                return Result::locked;
            // The run that held it made no change and took it away: the
            // lock is the next lock file's.
            flock(fd_.get(), LOCK_UN);
            fd_.reset(-1);
            locked_ = created_ = false;
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
            why = "cannot lock " + shown_ + ": " + vok_errno_text();
            return Result::failed;
        }
        if (vok_seconds_now() >= deadline)
            return Result::held;
        vok_pause_ms(10);
    }
}
