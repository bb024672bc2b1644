// The private copy, the editor and the question of an edit by hand.

#include "vok_hand_edit.h"

#include "vok_change.h"
#include "vok_checker.h"
#include "vok_keywords.h"
#include "vok_reader.h"
#include "vok_refused.h"
#include "vok_replaceable.h"
#include "vok_stale_temporaries.h"
#include "vok_stdout.h"

#include "vok_fd.h"
#include "vok_fd_io.h"
#include "vok_file_messages.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The copy's path for the signal handler, which may only unlink it: set
// before the handlers, cleared before the path goes.
char copy_path[4096];
// Tells the handler whether copy_path names a file to remove. It is set only once the path is
// whole, so the handler never unlinks half a name.
volatile sig_atomic_t copy_set = 0;

// One list for both uses: the signals whose handler removes the copy, and those the editor's
// process sets back to their defaults.
constexpr int cleaned_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_copy_and_die(int sig)
{
    if (copy_set)
        unlink(copy_path);
    // The signal is blocked while its own handler runs, so the raised one is delivered when the
    // handler returns. The default action then ends the process, and its parent sees a death by
    // that signal.
    signal(sig, SIG_DFL);
    raise(sig);
}

void handle_signals(void (*handler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    for (int sig : cleaned_signals)
        sigaction(sig, &sa, nullptr);
}

// The command the user chose to edit with.
std::string editor()
{
    // A variable set to nothing counts as unset, and the next choice is tried.
    for (const char *name : {"VISUAL", "EDITOR"})
        if (const char *e = std::getenv(name); e != nullptr && *e != '\0')
            return e;
    // Debian's choice of the user's editor (select-editor, alternatives).
    for (const char *dir : {"/usr/bin/", "/bin/"})
        if (access((std::string(dir) + "sensible-editor").c_str(), X_OK) == 0)
            return "sensible-editor";
    return "vi";
}

} // namespace

VokPrivateCopy::~VokPrivateCopy()
{
    if (path_.empty())
        return;
    // Cleared before the unlink, so that a signal from here on does not remove a path that may no
    // longer be this copy's.
    copy_set = 0;
    handle_signals(SIG_DFL);
    if (!kept_)
        unlink(path_.c_str());
}

bool VokPrivateCopy::create(const std::string &name, const std::string &text, std::string &why)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
    // Without a slash rfind gives npos, and npos + 1 is 0, so the whole name is taken;
    // "/etc/a.conf" gives "a.conf".
    std::string base = name.substr(name.rfind('/') + 1);
    std::vector<char> templ(dir.begin(), dir.end());
    for (char c : "/" + base + ".edit.XXXXXX")
        templ.push_back(c);
    templ.push_back('\0');
    // The size counts the closing NUL, so a path that passes fits copy_path whole, and the memcpy
    // below needs no check of its own.
    if (templ.size() > sizeof copy_path) {
        why = "the directory " + dir + " has too long a name for a private copy";
        return false;
    }
    // mkstemp makes it with mode 0600, for this user alone.
    VokFd fd(mkostemp(templ.data(), O_CLOEXEC));
    if (!fd.valid()) {
        why = "cannot make a private copy in " + dir + ": " + vok_errno_text();
        return false;
    }
    // From here the destructor owns the file: a failed write below returns false and leaves the
    // removal to it.
    path_ = templ.data();
    std::memcpy(copy_path, path_.c_str(), path_.size() + 1);
    copy_set = 1;
    handle_signals(remove_copy_and_die);
    if (!vok_write_all(fd.get(), text) || fsync(fd.get()) != 0) {
        why = "cannot write the private copy " + path_ + ": " + vok_errno_text();
        return false;
    }
    return true;
}

bool VokPrivateCopy::read_back(std::string &text, std::string &why) const
{
    // The editor may have put a new file in the copy's place: read by name.
    VokFd fd(open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!fd.valid() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why =
            "cannot read the edited copy " + path_ + (fd.valid() ? ": it is no regular file" : ": " + vok_errno_text());
        return false;
    }
    // vok_read_all appends, and the caller passes the same string after every round of editing;
    // without this the new text would follow the old.
    text.clear();
    if (vok_read_all(fd.get(), text))
        return true;
    why = "cannot read the edited copy " + path_ + ": " + vok_errno_text();
    return false;
}

void VokPrivateCopy::keep()
{
    // path_ stays set, so that messages can still name the copy and the destructor still resets
    // the signal handlers.
    kept_ = true;
    copy_set = 0;
}

bool vok_run_editor(const std::string &path, std::string &why)
{
    std::string command = editor();
    // Output still buffered comes out before the editor takes the terminal.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        why = "cannot start the editor " + command + ": " + vok_errno_text();
        return false;
    }
    if (pid == 0) {
        // Until the exec the child has the parent's handlers, and one of them would remove the
        // copy that the parent still needs.
        for (int sig : cleaned_signals)
            signal(sig, SIG_DFL);
        // "$@" gives the path as one word, whatever it holds.
        std::string script = command + " \"$@\"";
        execl("/bin/sh", "sh", "-c", script.c_str(), "sh", path.c_str(), static_cast<char *>(nullptr));
        // Reached only when the shell could not be started; the parent then reports status 127.
        // _exit leaves the parent's exit handlers and stdio buffers alone.
        _exit(127);
    }
    struct sigaction ignore {};
    struct sigaction old_int {};
    struct sigaction old_quit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    int status = 0;
    pid_t got;
    // SIGTERM and SIGHUP are not ignored here; an interrupted wait is taken up again, so that the
    // child is still collected.
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    if (got < 0) {
        why = "cannot wait for the editor " + command + ": " + vok_errno_text();
        return false;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    why = "the editor " + command +
          (WIFEXITED(status) ? " ended with status " + std::to_string(WEXITSTATUS(status))
                             : " was killed by signal " + std::to_string(WTERMSIG(status)));
    return false;
}

char vok_ask(const char *question, const char *choices)
{
    VokFd tty(open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (!tty.valid())
        return 0;
    for (;;) {
        if (!vok_write_all(tty.get(), question))
            return 0;
        std::string answer;
        char c;
        ssize_t n;
        while ((n = ::read(tty.get(), &c, 1)) == 1 && c != '\n')
            answer += c;
        // A letter typed without a line feed before the end of input still counts as an answer. An
        // empty line, or more than one letter such as "ex", asks again.
        if (n <= 0 && answer.empty())
            return 0;
        if (answer.size() == 1 && std::strchr(choices, answer[0]) != nullptr)
            return answer[0];
    }
}

int vok_edit_by_hand(const std::string &path)
{
    VokResolved file = vok_resolved_or_refused(path);
    std::string why;
    if (!vok_directory_allows_replacing(file, why))
        vok_refuse("cannot change " + path + ": " + why);
    VokOldFile old = vok_old_file_or_refused(file);
    vok_check_replaceable(file, old, path);
    // Declared before anything that may refuse: vok_refuse throws, and the unwinding removes the
    // copy unless keep() was called.
    VokPrivateCopy copy;
    if (!copy.create(path, old.text, why))
        vok_refuse(why + "; " + path + " was left as it was");
    const VokBuiltIns built_ins;
    std::string text;
    for (;;) {
        if (!vok_run_editor(copy.path(), why) || !copy.read_back(text, why))
            vok_refuse(why + "; nothing was saved");
        if (text == old.text) {
            std::fprintf(stderr, "voksetconf: %s is unchanged; nothing was written\n", path.c_str());
            return 0;
        }
        // The text that is checked is the one that would be saved.
        VokChecked checked = vok_check_text(text, path, false, built_ins);
        // The question goes straight to the terminal, past stdio, so what stdout still holds must
        // come out first.
        std::fflush(stdout);
        if (!checked.warned)
            break;
        char answer = vok_ask("voksetconf: the checker warns of what you wrote (see above). What now? (e)dit again, "
                              "e(x)it without saving, save (a)nyway: ",
                              "exa");
        // The copy is not made anew, so the editor opens on what the user has written so far.
        if (answer == 'e')
            continue;
        if (answer == 'a')
            break;
        vok_refuse(std::string("the checker warns of the edited file") +
                   (answer == 0 ? ", and without a terminal to ask, nothing was saved" : "; nothing was saved"));
    }
    // Taken only now, so that no other process waits for the lock while the user edits. The file
    // may therefore have changed, and is read again below.
    VokLock lock(file);
    switch (lock.lock(vok_lock_seconds, why)) {
    case VokLock::Result::locked:
        break;
    case VokLock::Result::held:
        copy.keep();
        vok_refuse("cannot change " + path + ": its lock " + lock.shown() + " was held by another process for " +
                   std::to_string(vok_lock_seconds) + " seconds; nothing was saved, and the edited copy is kept as " +
                   copy.path());
    case VokLock::Result::failed:
        copy.keep();
        vok_refuse("cannot change " + path + ": " + why + "; the edited copy is kept as " + copy.path());
    }
    vok_remove_stale_temporaries(file.dir.get(), file.name);
    VokOldFile now;
    // Stays -1 when the file cannot be read again, or when its existence or text differs from what
    // the editing began with; nothing has been replaced then.
    int status = -1;
    if (vok_read_old_file(file, now, vok_lock_seconds, why) && now.exists == old.exists && now.text == old.text) {
        vok_warn_of_other_names(path, now);
        // Given the state just read under the lock, not the one from before the edit, whose owner
        // or mode may be out of date though the text is the same.
        VokReplaced replaced = vok_replace_file(file, now, {std::string_view(text)}, why);
        status = vok_replacement_status(path, replaced, why, &lock);
    }
    if (status < 0) {
        copy.keep();
        vok_refuse("another program changed " + path +
                   " while it was edited; it was not overwritten, and the "
                   "edited copy is kept as " +
                   copy.path());
    }
    return status;
}
