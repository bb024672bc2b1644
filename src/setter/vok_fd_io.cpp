// Whole reads and writes of a descriptor.

#include "vok_fd_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Turns single system calls, which may move fewer bytes than asked, into whole transfers: each
// loop drops or appends what one call moved and goes on until nothing is left or a call fails.
bool vok_write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool vok_read_all(int fd, std::string &text)
{
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

bool vok_file_holds(int fd, off_t at, std::string_view bytes)
{
    char buf[65536];
    while (!bytes.empty()) {
        ssize_t n = pread(fd, buf, std::min(sizeof buf, bytes.size()), at);
        // An end of file before all bytes are compared gives n == 0 and so counts as a difference;
        // bytes past the compared range are not looked at.
        if (n <= 0 || bytes.compare(0, static_cast<std::size_t>(n), buf, static_cast<std::size_t>(n)) != 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}
