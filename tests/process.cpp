#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// A wrapper such as valgrind, from the test environment, runs in front of
// the program when it is set.
std::vector<std::string> command_line(const std::string &program, const Invocation &how)
{
    std::vector<std::string> argv;
    if (const char *wrapper = std::getenv("VOK_TEST_WRAPPER")) {
        std::istringstream words(wrapper);
        for (std::string w; words >> w;)
            argv.push_back(w);
    }
    argv.push_back(program);
    argv.insert(argv.end(), how.args.begin(), how.args.end());
    return argv;
}

// Sanitizer settings of the test run reach the program too, and so does
// where qemu finds the libraries of a foreign architecture.
std::vector<std::string> environment(const Invocation &how)
{
    std::vector<std::string> env = how.env;
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "QEMU_LD_PREFIX"})
        if (const char *value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    return env;
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> p;
    p.reserve(strings.size() + 1);
    for (auto &s : strings)
        p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

std::string slurp(std::FILE *f)
{
    std::string s;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

} // namespace

Outcome run_program(const std::string &program, const Invocation &how)
{
    std::vector<std::string> argv = command_line(program, how);
    std::vector<std::string> envv = environment(how);
    std::vector<char *> argp = pointers(argv);
    std::vector<char *> envp = pointers(envv);

    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    if (out == nullptr || err == nullptr)
        throw std::runtime_error("cannot make temporary files");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, how.stdin_path.c_str(), O_RDONLY, 0);
    if (how.stdout_closed)
        posix_spawn_file_actions_addclose(&actions, 1);
    else if (how.stdout_path.empty())
        posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, how.stdout_path.c_str(), O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);

    // A session of its own, without a controlling terminal: a program that
    // would ask on /dev/tty finds none, whatever terminal runs the tests.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid;
    int rc = posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv[0]);

    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + argv[0] + ": " + std::strerror(errno));
    Outcome o;
    o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    o.out = slurp(out);
    o.err = slurp(err);
    return o;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}
