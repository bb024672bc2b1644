// Writing a file in place: the one way to change a file that no rename
// can replace, taken only when asked for, and never over what another
// writer changed since the file was read.

#include "vok_write_in_place.h"

#include "vok_fd_io.h"
#include "vok_file_messages.h"
#include "vok_open_regular.h"
#include "vok_replaceable.h"
#include "vok_wait.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// Overwrites an existing file through its own inode, in three stages: open the name again and
// match it to the inode that was read, take an flock, then compare the contents with the old text
// before the first byte is written. Up to there every way out leaves the file untouched, as failed
// or changed_meanwhile. Once bytes are written, an error gives unconfirmed, since the old text is
// partly gone.
VokReplaced vok_write_in_place(const VokResolved &file, const VokOldFile &old,
                               const std::vector<std::string_view> &pieces, int seconds, std::string &why)
{
    if (const char *flag = vok_flag_against_replacing(old.fd.get())) {
        why = std::string("it is ") + flag + ", so it cannot be written";
        return VokReplaced::failed;
    }
    // Opened without O_TRUNC, because the old text must survive until the checks below have
    // passed.
    VokFd fd(openat(file.dir.get(), file.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0) {
        why = "cannot open it for writing: " + vok_errno_text();
        return VokReplaced::failed;
    }
    if (!vok_same_inode(st, old.st))
        return VokReplaced::changed_meanwhile;
    // Writers in place take turns through an flock of the file itself: no
    // lock file can be made beside it.
    double until = vok_seconds_now() + seconds;
    // Polling with LOCK_NB keeps the wait bounded; with seconds 0 a held lock fails after one try.
    while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why = "cannot lock it: " + vok_errno_text();
            return VokReplaced::failed;
        }
        if (vok_seconds_now() >= until) {
            why = "it was locked by another process for " + std::to_string(seconds) + " seconds";
            return VokReplaced::failed;
        }
        vok_pause_ms(10);
    }
    // Compared only under the lock, since another writer may have finished during the wait.
    if (fstat(fd.get(), &st) != 0 || static_cast<std::size_t>(st.st_size) != old.text.size() ||
        !vok_file_holds(old.fd.get(), 0, old.text))
        return VokReplaced::changed_meanwhile;
    off_t at = 0;
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            ssize_t n = pwrite(fd.get(), piece.data(), piece.size(), at);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                why = (at == 0 ? "cannot write it: "
                               : "writing it in place failed after " + std::to_string(at) +
                                     " bytes, and it may now hold part of the change: ") +
                      vok_errno_text();
                return at == 0 ? VokReplaced::failed : VokReplaced::unconfirmed;
            }
            // A short write goes on where it stopped: 4 of 10 bytes written leaves 6, put at
            // offset at + 4.
            piece.remove_prefix(static_cast<std::size_t>(n));
            at += n;
        }
    }
    // Cut last, when at is the new length: 80 bytes written over 100 leave 20 old ones to drop.
    if (ftruncate(fd.get(), at) != 0) {
        why = "it was written in place, but cutting it to its new length failed, and it may hold some of its old "
              "end: " +
              vok_errno_text();
        return VokReplaced::unconfirmed;
    }
    if (fsync(fd.get()) != 0) {
        why = "it was written in place, but flushing it failed: " + vok_errno_text();
        return VokReplaced::unconfirmed;
    }
    return VokReplaced::done;
}
