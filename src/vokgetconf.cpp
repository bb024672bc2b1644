// vokgetconf: prints settings of the vok configuration for shell scripts and
// people.  A thin front end over the store: it parses the command line,
// has the store read the file once, prints what the store returns and
// chooses the exit status.

#include "version.h"
#include "vok_conf.h"
#include "vok_stdout.h"
#include "vok_store_call.h"

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// The path given with -f, or null to let the store choose the file.
char *conffile = nullptr;

namespace {

struct FreeDeleter {
    void operator()(char *p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeDeleter>;

[[noreturn]] void usage(int status)
{
    std::fputs("\nvokgetconf V " VOK_VERSION_STRING "\n", stderr);
    std::fputs("format  : vokgetconf [-a] [-d] [-h] [-l] [-f configfile] [key] [key] ...\n", stderr);
    std::exit(status);
}

[[noreturn]] void version()
{
    std::puts("vokgetconf " VOK_VERSION_STRING);
    std::exit(0);
}

// The two long options of GNU tools, taken only as whole arguments where
// an option may stand; every other argument that starts with "--" goes to
// getopt as before.
void long_option(int ac, char **av)
{
    if (optind >= ac)
        return;
    if (std::strcmp(av[optind], "--help") == 0)
        usage(0);
    if (std::strcmp(av[optind], "--version") == 0)
        version();
}

[[noreturn]] void fail(const char *message)
{
    std::fputs(message, stderr);
    std::exit(1);
}

// A copy that the store could not make ends the run.
template <class Call> Text from_store(Call call)
{
    return Text(vok_from_store(call, [] { fail("vokgetconf: out of memory\n"); }));
}

void list_lines(char *(*enumerate)(int))
{
    while (Text line = from_store([&] { return enumerate(1); }))
        vok_put_line(line.get());
}

void answer(const char *key)
{
    Text ptr = from_store([&] { return find_vok_conf(key, 0); });
    if (!ptr)
        ptr = from_store([&] { return def_vok_conf(key); });
    if (!ptr) {
        std::fprintf(stderr, "Unknown keyword %s\n", key);
        std::exit(1);
    }
    do
        vok_put_line(ptr.get());
    while ((ptr = from_store([&] { return find_vok_conf(key, 1); })));
}

} // namespace

int main(int ac, char **av)
{
    vok_close_stdout_at_exit("vokgetconf", 1);

    int list_all = 0;
    int list_def = 0;
    // The leading "-" keeps GNU ordering even under POSIXLY_CORRECT: each
    // operand comes back as option 1, in command-line order.  Operands are
    // gathered behind av[0] (which getopt's messages use), over arguments
    // already parsed.
    char **keys = av + 1;
    int nkeys = 0;
    int c;
    // getopt has taken every argument before av[optind] and is not inside
    // a group of letters when av[optind] is a whole "--help".
    while ((long_option(ac, av), c = getopt(ac, av, "-adhf:")) != -1) {
        switch (c) {
        case 1:
            keys[nkeys++] = optarg;
            break;
        case 'a':
            list_all = 1;
            break;
        case 'd':
            list_def = 1;
            break;
        case 'f':
            conffile = optarg;
            break;
        case 'h':
            usage(0);
        default:
            usage(1);
        }
    }
    // After "--" getopt stops; the rest are operands too.
    while (optind < ac)
        keys[nkeys++] = av[optind++];

    if (read_vok_conf(conffile) > 0)
        fail("Cannot open vok configuration file       \n");

    if (list_all)
        list_lines(get_vok_all);
    else if (list_def)
        list_lines(get_vok_def);
    else
        for (int i = 0; i < nkeys; ++i)
            answer(keys[i]);
    return 0;
}
