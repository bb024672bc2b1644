// Internal to the programs: a file descriptor that is closed on every way
// out, with errno kept as it was.
#ifndef VOK_FD_H
#define VOK_FD_H

#include <unistd.h>

#include <cerrno>

class VokFd {
public:
    VokFd() = default;
    explicit VokFd(int fd) : fd_(fd) {}
    VokFd(const VokFd &) = delete;
    VokFd &operator=(const VokFd &) = delete;
    VokFd(VokFd &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    VokFd &operator=(VokFd &&other) noexcept
    {
        if (this != &other) {
            reset(other.fd_);
            other.fd_ = -1;
        }
        return *this;
    }
    ~VokFd() { reset(-1); }

    void reset(int fd)
    {
        if (fd_ >= 0) {
            int saved = errno;
            close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

#endif
