// Internal to the setter: the new file that takes the old one's place.
#ifndef VOK_NEW_FILE_H
#define VOK_NEW_FILE_H

#include "vok_fd.h"

#include <sys/types.h>

#include <string>

// The new file beside the old one in its directory, unnamed where the
// file system allows, else under a temporary name that is removed again
// unless it took the file's.
class VokNewFile {
public:
    VokNewFile(int dir, std::string name) : dir_(dir), name_(std::move(name)) {}
    VokNewFile(const VokNewFile &) = delete;
    VokNewFile &operator=(const VokNewFile &) = delete;
    ~VokNewFile() { remove(); }

    // Creates the file, named or not; mode as for open(2).  False with
    // errno.
    bool create(bool named, mode_t mode);

    // Gives an unnamed file its temporary name.  False with errno; EPERM
    // when this system gives no way to name it.
    bool name();

    // Renames the file over the old one's name; false with errno.
    bool rename_over();

    // Removes the temporary name, if the file still has it.
    void remove();

    int fd() const { return fd_.get(); }

private:
    bool link_as_tmp();

    int dir_;
    std::string name_;
    VokFd fd_;
    std::string tmp_;
};

#endif
