// Test-only fault injector for the system calls that replace a file.  A
// program linked with -Wl,--wrap= for each of them and this file fails the
// call named by VOK_IO_FAULT=NAME:ERRNO[:N] (its Nth call, the first by
// default) with that errno, as a full disk, a quota, an I/O error or a
// refused rename would.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Fault {
    std::string name;
    int error = 0;
    long nth = 1;
    long calls = 0;
};

Fault &fault()
{
    static Fault f = [] {
        Fault f;
        if (const char *setting = std::getenv("VOK_IO_FAULT")) {
            std::string s = setting;
            std::size_t a = s.find(':'), b = s.find(':', a + 1);
            f.name = s.substr(0, a);
            f.error = std::atoi(s.substr(a + 1, b - a - 1).c_str());
            if (b != std::string::npos)
                f.nth = std::atol(s.c_str() + b + 1);
        }
        return f;
    }();
    return f;
}

// True when this call of name is the one to fail; errno is set then.
bool fails(const char *name)
{
    Fault &f = fault();
    if (f.name != name || ++f.calls != f.nth)
        return false;
    errno = f.error;
    return true;
}

} // namespace

extern "C" {
ssize_t __real_write(int fd, const void *buf, size_t n);
int __real_fsync(int fd);
int __real_renameat(int olddir, const char *oldpath, int newdir, const char *newpath);
int __real_linkat(int olddir, const char *oldpath, int newdir, const char *newpath, int flags);
int __real_openat(int dir, const char *path, int flags, ...);
int __real_fchmod(int fd, mode_t mode);

ssize_t __wrap_write(int fd, const void *buf, size_t n)
{
    if (fd > 2 && fails("write"))
        return -1;
    return __real_write(fd, buf, n);
}

int __wrap_fsync(int fd) { return fails("fsync") ? -1 : __real_fsync(fd); }

int __wrap_renameat(int olddir, const char *oldpath, int newdir, const char *newpath)
{
    return fails("renameat") ? -1 : __real_renameat(olddir, oldpath, newdir, newpath);
}

int __wrap_linkat(int olddir, const char *oldpath, int newdir, const char *newpath, int flags)
{
    return fails("linkat") ? -1 : __real_linkat(olddir, oldpath, newdir, newpath, flags);
}

int __wrap_openat(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    if (fails("openat"))
        return -1;
    return __real_openat(dir, path, flags, mode);
}

int __wrap_fchmod(int fd, mode_t mode) { return fails("fchmod") ? -1 : __real_fchmod(fd, mode); }
}
