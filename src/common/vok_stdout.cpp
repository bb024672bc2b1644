// Standard output of the programs, its write errors caught at exit.

#include "vok_stdout.h"

#include <stdio_ext.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Failed writes leave their first errno in out_errno; at exit close_stdout flushes what is left
// and, on any failure, reports that reason and replaces the exit status.
const char *program_name = "";
int failure_status = 1;
int out_errno = 0;

void close_stdout()
{
    bool failed = std::ferror(stdout) != 0;
    // Must be read before fclose ends the stream; unflushed bytes make even EBADF a failure.
    bool pending = __fpending(stdout) != 0;
    if (std::fclose(stdout) != 0 && (pending || errno != EBADF)) {
        failed = true;
        if (out_errno == 0)
            out_errno = errno;
    }
    if (failed) {
        std::fprintf(stderr, "%s: write error: %s\n", program_name, std::strerror(out_errno ? out_errno : EIO));
        // exit must not be called again from within an atexit handler.
        std::_Exit(failure_status);
    }
}

} // namespace

void vok_close_stdout_at_exit(const char *program, int status)
{
    // Keeps the pointer alone, so the string must last until exit.
    program_name = program;
    failure_status = status;
    std::atexit(close_stdout);
}

void vok_stdout_failure_status(int status) { failure_status = status; }

void vok_stdout_failed()
{
    if (out_errno == 0)
        out_errno = errno;
}

bool vok_stdout_has_failed() { return out_errno != 0 || std::ferror(stdout) != 0; }

void vok_put_line(const char *s)
{
    // A failed fputs_unlocked skips the line feed, so errno still holds its reason.
    if (fputs_unlocked(s, stdout) == EOF || putchar_unlocked('\n') == EOF)
        vok_stdout_failed();
}

void vok_put_prefix(const char *s)
{
    if (fputs_unlocked(s, stdout) == EOF || putchar_unlocked('\t') == EOF)
        vok_stdout_failed();
}
