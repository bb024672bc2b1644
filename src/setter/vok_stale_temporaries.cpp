// Removing what a killed run left beside the file: only regular files of
// the setter's temporary names for this file.

#include "vok_stale_temporaries.h"

#include "vok_side_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

struct CloseDir {
    void operator()(DIR *d) const { closedir(d); }
};

// The directory open for listing, closed on every way out.
std::unique_ptr<DIR, CloseDir> list_of(int dir)
{
    int fd = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    DIR *d = fdopendir(fd);
    if (d == nullptr)
        close(fd);
    return std::unique_ptr<DIR, CloseDir>(d);
}

} // namespace

void vok_remove_stale_temporaries(int dir, const std::string &name)
{
    auto listing = list_of(dir);
    if (!listing)
        return;
    while (const dirent *e = readdir(listing.get())) {
        struct stat st;
        if (vok_is_temporary_name(e->d_name, name) && fstatat(dir, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode))
            unlinkat(dir, e->d_name, 0);
    }
}
