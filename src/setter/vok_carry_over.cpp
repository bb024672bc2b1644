// Carrying over appends: a program that logs to the file, or an
// administrator's "echo >>", may write to the old file after it was read.

#include "vok_carry_over.h"

#include "vok_fd_io.h"
#include "vok_file_messages.h"
#include "vok_wait.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

bool failed(std::string &why)
{
    why = "what another program appended to the old file meanwhile could not be carried over: " + vok_errno_text();
    return false;
}

enum class Writers { none, some, unknown };

// Whether another process has the old file open for writing: the kernel
// refuses a read lease then.  Unknown where this user may not take one (a
// file of another user's, without CAP_LEASE) or the file system has none.
Writers writers_of(int fd)
{
    if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::none;
    }
    return errno == EAGAIN ? Writers::some : Writers::unknown;
}

} // namespace

bool vok_carry_round(const VokOldFile &old, int to, VokCarried &carried, std::string &why)
{
    if (carried.rewritten)
        return true;
    struct stat now;
    if (fstat(old.fd.get(), &now) != 0)
        return failed(why);
    auto held = static_cast<off_t>(old.text.size() + carried.bytes.size());
    if (now.st_size < held)
        carried.rewritten = true;
    if (now.st_size <= held)
        return true;
    if (!vok_file_holds(old.fd.get(), 0, old.text) ||
        !vok_file_holds(old.fd.get(), static_cast<off_t>(old.text.size()), carried.bytes)) {
        carried.rewritten = true;
        return true;
    }
    std::string more(static_cast<std::size_t>(now.st_size - held), '\0');
    ssize_t n = pread(old.fd.get(), more.data(), more.size(), held);
    if (n < 0)
        return failed(why);
    more.resize(static_cast<std::size_t>(n));
    if (!carried.appending && fcntl(to, F_SETFL, fcntl(to, F_GETFL) | O_APPEND) != 0)
        return failed(why);
    carried.appending = true;
    if (!vok_write_all(to, more) || fsync(to) != 0)
        return failed(why);
    carried.bytes += more;
    return true;
}

bool vok_carry_until_no_writer(const VokOldFile &old, int to, VokCarried &carried, std::string &why)
{
    for (int waited = 0; waited < 1000; ++waited) {
        Writers w = writers_of(old.fd.get());
        if (!vok_carry_round(old, to, carried, why))
            return false;
        if (w == Writers::none || carried.rewritten)
            return true;
        if (w == Writers::unknown && waited >= 10)
            return true;
        vok_pause_ms(1);
    }
    return true;
}
