// Internal to the programs: standard output whose write errors are caught
// once, at exit, also those that show only when the last buffer is flushed.
#ifndef VOK_STDOUT_H
#define VOK_STDOUT_H

// Closes standard output when the program ends; a write that failed makes
// it write "PROGRAM: write error: REASON" to standard error and end with
// status.  A standard output that was closed before the start is no failure
// as long as nothing was to be written to it.
void vok_close_stdout_at_exit(const char *program, int status);

// The status to end with from now on when standard output fails, for a
// program that has done what cannot be undone.
void vok_stdout_failure_status(int status);

// Remembers errno as the reason of a failed write to standard output; the
// first reason is the one reported.
void vok_stdout_failed();

// Whether a write to standard output has failed so far.
bool vok_stdout_has_failed();

// Writes s and a line feed to standard output, which the program does not
// share with another thread.
void vok_put_line(const char *s);

// Writes s and a tab: the prefix of a line.
void vok_put_prefix(const char *s);

#endif
