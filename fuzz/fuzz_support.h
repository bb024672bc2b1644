// What the fuzz targets share: the end of a run whose invariant broke, and
// the one scratch file through which the store reads their bytes.
#ifndef VOK_FUZZ_SUPPORT_H
#define VOK_FUZZ_SUPPORT_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// A file under /tmp, made once per process.
inline const std::string &scratch_file()
{
    static std::string path = [] {
        char name[] = "/tmp/vok-fuzz-XXXXXX";
        int fd = mkstemp(name);
        require(fd >= 0, "temporary file");
        close(fd);
        return std::string(name);
    }();
    return path;
}

#endif
