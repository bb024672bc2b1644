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

// A file under $TMPDIR (else /tmp), made once per process and removed
// when it ends normally (libFuzzer ends with exit; a crash keeps it, beside
// the crash's own files).
inline const std::string &scratch_file()
{
    static std::string path = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string name = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/vok-fuzz-XXXXXX";
        int fd = mkstemp(name.data());
        require(fd >= 0, "temporary file");
        close(fd);
        return name;
    }();
    static const bool removed_at_exit = std::atexit([] { unlink(scratch_file().c_str()); }) == 0;
    (void)removed_at_exit;
    return path;
}

#endif
