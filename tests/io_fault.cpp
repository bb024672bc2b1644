// Test-only fault injector for the system calls that replace a file.  A
// program linked with -Wl,--wrap= for each of them and this file
//  - fails the call named by VOK_IO_FAULT=NAME:ERRNO[:N[+]] (its Nth call,
//    the first by default, or every call from the Nth on with "+") with
//    that errno, as a full disk, a quota, an I/O error or a refused rename
//    would;
//  - runs the shell command of VOK_IO_HOOK=NAME:N[+]:COMMAND just before
//    the Nth call of NAME (or each from the Nth on), so that a test can
//    change the file system at a known step of the program (several
//    hooks, one to a line).
// "openat" counts only the opens that create a file other than a lock
// file, "lockfile" those that create a lock file (a name that ends in
// ".lock"); "write" and "read" only those on descriptors other than the
// standard streams; "fclose" only the close of standard output, at the
// program's end.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Trigger {
    std::string name;
    long nth = 1;
    bool onwards = false;
    long calls = 0;

    // Counts a call of name; true when it is one the trigger is for.
    bool hit(const char *call)
    {
        if (name != call)
            return false;
        ++calls;
        return calls == nth || (onwards && calls > nth);
    }
};

void parse_count(const std::string &s, Trigger &t)
{
    t.nth = std::strtol(s.c_str(), nullptr, 10);
    t.onwards = !s.empty() && s.back() == '+';
}

struct Fault : Trigger {
    int error = 0;
};

struct Hook : Trigger {
    std::string command;
};

Fault &fault()
{
    static Fault f = [] {
        Fault f;
        if (const char *setting = std::getenv("VOK_IO_FAULT")) {
            std::string s = setting;
            std::size_t a = s.find(':'), b = s.find(':', a + 1);
            f.name = s.substr(0, a);
            f.error = static_cast<int>(std::strtol(s.substr(a + 1, b - a - 1).c_str(), nullptr, 10));
            if (b != std::string::npos)
                parse_count(s.substr(b + 1), f);
        }
        return f;
    }();
    return f;
}

// The hooks of VOK_IO_HOOK, one to a line; never destroyed, since the
// close of standard output at exit still asks for them.
std::vector<Hook> &hooks()
{
    static std::vector<Hook> *all = [] {
        auto *list = new std::vector<Hook>;
        const char *setting = std::getenv("VOK_IO_HOOK");
        std::string rest = setting != nullptr ? setting : "";
        while (!rest.empty()) {
            std::size_t nl = rest.find('\n');
            std::string s = rest.substr(0, nl);
            rest = nl == std::string::npos ? "" : rest.substr(nl + 1);
            Hook h;
            std::size_t a = s.find(':'), b = s.find(':', a + 1);
            h.name = s.substr(0, a);
            parse_count(s.substr(a + 1, b - a - 1), h);
            h.command = s.substr(b + 1);
            list->push_back(h);
        }
        return list;
    }();
    return *all;
}

// True when this call of name is the one to fail; errno is set then.  The
// hook of the call runs first.
bool fails(const char *name)
{
    for (Hook &h : hooks())
        if (h.hit(name)) {
            int saved = errno;
            if (std::system(h.command.c_str()) != 0)
                std::abort();
            errno = saved;
        }
    if (!fault().hit(name))
        return false;
    errno = fault().error;
    return true;
}

// The opens that the fault "openat" counts: those that create a file.
bool creates(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// The name under which an open counts.
const char *open_name(const char *path)
{
    std::size_t len = std::strlen(path);
    return len >= 5 && std::strcmp(path + len - 5, ".lock") == 0 ? "lockfile" : "openat";
}

// The mode argument of an open, there only when it creates a file.
mode_t mode_of(int flags, va_list ap) { return creates(flags) ? static_cast<mode_t>(va_arg(ap, int)) : 0; }

} // namespace

extern "C" {
ssize_t __real_write(int fd, const void *buf, size_t n);
ssize_t __real_read(int fd, void *buf, size_t n);
int __real_fsync(int fd);
int __real_renameat(int olddir, const char *oldpath, int newdir, const char *newpath);
int __real_linkat(int olddir, const char *oldpath, int newdir, const char *newpath, int flags);
int __real_openat(int dir, const char *path, int flags, ...);
int __real_openat64(int dir, const char *path, int flags, ...);
int __real_fchmod(int fd, mode_t mode);
int __real_fclose(FILE *stream);

ssize_t __wrap_write(int fd, const void *buf, size_t n)
{
    if (fd > 2 && fails("write"))
        return -1;
    return __real_write(fd, buf, n);
}

ssize_t __wrap_read(int fd, void *buf, size_t n)
{
    if (fd > 2 && fails("read"))
        return -1;
    return __real_read(fd, buf, n);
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

// With 64-bit file offsets the headers name openat openat64.
int __wrap_openat(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return creates(flags) && fails(open_name(path)) ? -1 : __real_openat(dir, path, flags, mode);
}

int __wrap_openat64(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    mode_t mode = mode_of(flags, ap);
    va_end(ap);
    return creates(flags) && fails(open_name(path)) ? -1 : __real_openat64(dir, path, flags, mode);
}

int __wrap_fchmod(int fd, mode_t mode) { return fails("fchmod") ? -1 : __real_fchmod(fd, mode); }

// The stream is closed all the same, as a close that fails closes it.
int __wrap_fclose(FILE *stream)
{
    bool fail = stream == stdout && fails("fclose");
    int saved = errno;
    int result = __real_fclose(stream);
    if (!fail)
        return result;
    errno = saved;
    return EOF;
}
}
