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
    void operator()(void *p) const { std::free(p); }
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

// What the command line asks for: a listing, or the values of keywords,
// in the order given.
struct Request {
    bool list_all = false;
    bool list_def = false;
    std::unique_ptr<char *[], FreeDeleter> keys;
    int nkeys = 0;
};

Request parse_command_line(int ac, char **av)
{
    Request r;
    r.keys.reset(static_cast<char **>(std::malloc(sizeof(char *) * static_cast<std::size_t>(ac))));
    if (!r.keys)
        fail("vokgetconf: out of memory\n");
    enum { version_option = 256 };
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, version_option},
        {nullptr, 0, nullptr, 0},
    };
    // The leading "-" keeps GNU ordering even under POSIXLY_CORRECT: each
    // operand comes back as option 1, in command-line order.
    int c;
    while ((c = getopt_long(ac, av, "-adhf:", long_options, nullptr)) != -1) {
        switch (c) {
        case 1:
            r.keys[r.nkeys++] = optarg;
            break;
        case 'a':
            r.list_all = true;
            break;
        case 'd':
            r.list_def = true;
            break;
        case 'f':
            conffile = optarg;
            break;
        case 'h':
            usage(0);
        case version_option:
            version();
        default:
            usage(1);
        }
    }
    // After "--" getopt stops; the rest are operands too.
    while (optind < ac)
        r.keys[r.nkeys++] = av[optind++];
    return r;
}

} // namespace

int main(int ac, char **av)
{
    vok_close_stdout_at_exit("vokgetconf", 1);
    Request r = parse_command_line(ac, av);

    if (read_vok_conf(conffile) > 0)
        fail("Cannot open vok configuration file       \n");

    if (r.list_all)
        list_lines(get_vok_all);
    else if (r.list_def)
        list_lines(get_vok_def);
    else
        for (int i = 0; i < r.nkeys; ++i)
            answer(r.keys[i]);
    return 0;
}
