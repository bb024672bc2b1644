// vokgetconf: prints settings of the vok configuration for shell scripts and
// people.  A thin front end over the store: it parses the command line,
// has the store read the file once, prints what the store returns and
// chooses the exit status.

#include "version.h"
#include "vok_conf.h"
#include "vok_format.h"
#include "vok_reader.h"
#include "vok_stdout.h"
#include "vok_store_call.h"

#include <getopt.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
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

// Where each setting of the file stands, for --show-origin: the line of
// each entry the store makes of it, in the order of the file, and its
// keyword's code.  The store does not keep lines; the file is read again,
// read by read as the store reads it, so that the entries are the same.
// (Memory from malloc: the tool uses nothing of the C++ runtime.)
class Origins {
public:
    Origins() = default;
    Origins(const Origins &) = delete;
    Origins &operator=(const Origins &) = delete;
    ~Origins() { std::free(entries_); }

    void read(const char *path)
    {
        path_ = path;
        VokFile fp(std::fopen(path, "r"));
        if (!fp)
            fail("Cannot open vok configuration file       \n");
        VokReader reader(fp.get());
        std::uint64_t line = 1;
        const char *text;
        while (std::size_t n = reader.next(text)) {
            VokLine parsed;
            if (parse_vok_line(text, n, &parsed, reader.may_hold_zero()))
                add(line, vok_key_code(parsed.key));
            line += text[n - 1] == '\n' ? 1 : 0;
        }
        if (reader.failed())
            fail("Cannot open vok configuration file       \n");
    }

    std::size_t count() const { return count_; }
    std::uint32_t code(std::size_t i) const { return entries_[i].code; }

    // "file:PATH:LINE" of entry i, and a tab, before a line of output.
    void put(std::size_t i) const
    {
        if (std::printf("file:%s:%" PRIu64 "\t", path_, entries_[i].line) < 0)
            vok_stdout_failed();
    }
    // The file's, for an entry beyond those read again (the file changed
    // in between).
    void put_file() const
    {
        if (std::printf("file:%s\t", path_) < 0)
            vok_stdout_failed();
    }

private:
    struct Entry {
        std::uint64_t line;
        std::uint32_t code;
    };
    void add(std::uint64_t line, std::uint32_t code)
    {
        if (count_ == capacity_) {
            std::size_t more = capacity_ == 0 ? 256 : 2 * capacity_;
            auto *grown = static_cast<Entry *>(std::realloc(entries_, more * sizeof(Entry)));
            if (grown == nullptr)
                fail("vokgetconf: out of memory\n");
            entries_ = grown;
            capacity_ = more;
        }
        entries_[count_++] = {line, code};
    }

    const char *path_ = "";
    Entry *entries_ = nullptr;
    std::size_t count_ = 0, capacity_ = 0;
};

// The lines of the file for --show-origin, and the origins of what is
// printed: those, or null without the option.
Origins origin_lines;
const Origins *origins = nullptr;

void list_lines(char *(*enumerate)(int))
{
    // The store lists the file's entries ("s ...") newest first, the last
    // line of the file first, then the defaults ("d ...").
    std::size_t shown = 0;
    while (Text line = from_store([&] { return enumerate(1); })) {
        if (origins != nullptr && std::strncmp(line.get(), "s ", 2) == 0) {
            if (shown < origins->count())
                origins->put(origins->count() - 1 - shown);
            else
                origins->put_file();
            ++shown;
        } else if (origins != nullptr) {
            vok_put_prefix("default");
        }
        vok_put_line(line.get());
    }
}

void answer(const char *key)
{
    Text ptr = from_store([&] { return find_vok_conf(key, 0); });
    bool from_file = static_cast<bool>(ptr);
    if (!ptr)
        ptr = from_store([&] { return def_vok_conf(key); });
    if (!ptr) {
        std::fprintf(stderr, "Unknown keyword %s\n", key);
        std::exit(1);
    }
    // The values come newest first: the entries of key from the end of
    // the file back.
    std::uint32_t code = vok_key_code(key);
    std::size_t at = origins != nullptr ? origins->count() : 0;
    do {
        if (origins != nullptr && !from_file) {
            vok_put_prefix("default");
        } else if (origins != nullptr) {
            while (at > 0 && origins->code(at - 1) != code)
                --at;
            if (at > 0)
                origins->put(--at);
            else
                origins->put_file();
        }
        vok_put_line(ptr.get());
    } while ((ptr = from_store([&] { return find_vok_conf(key, 1); })));
}

// What the command line asks for: a listing, or the values of keywords,
// in the order given.
struct Request {
    bool list_all = false;
    bool list_def = false;
    bool show_origin = false;
    std::unique_ptr<char *[], FreeDeleter> keys;
    int nkeys = 0;
};

Request parse_command_line(int ac, char **av)
{
    Request r;
    r.keys.reset(static_cast<char **>(std::malloc(sizeof(char *) * static_cast<std::size_t>(ac))));
    if (!r.keys)
        fail("vokgetconf: out of memory\n");
    enum { version_option = 256, show_origin_option };
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, version_option},
        {"show-origin", no_argument, nullptr, show_origin_option},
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
        case show_origin_option:
            r.show_origin = true;
            break;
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
    if (r.show_origin) {
        origin_lines.read(vok_conf_path(conffile));
        origins = &origin_lines;
    }

    if (r.list_all)
        list_lines(get_vok_all);
    else if (r.list_def)
        list_lines(get_vok_def);
    else
        for (int i = 0; i < r.nkeys; ++i)
            answer(r.keys[i]);
    return 0;
}
