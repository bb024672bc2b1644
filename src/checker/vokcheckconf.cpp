// vokcheckconf: reports, line by line, what vok configuration files really
// say where that may differ from what their writers meant (the checker is
// vok_checker); this is its command line and its exit status.

#include "version.h"
#include "vok_checker.h"
#include "vok_keywords.h"
#include "vok_reader.h"
#include "vok_stdout.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

const char usage_text[] = "usage: vokcheckconf [-q] [-f configfile] [FILE]...\n"
                          "Reports what vok configuration files say where it may not be what was meant.\n"
                          "With no FILE, checks $VOKCONF or else " VOK_DEFAULT_PATH "; - is standard input.\n"
                          "  -f PATH    check PATH\n"
                          "  -q         print nothing; only the exit status tells\n"
                          "  -h, --help print this help\n"
                          "  --version  print the version\n"
                          "Exit status: 0 no warning, 1 warnings, 2 a file cannot be read or the run failed.\n";

enum Status { clean = 0, warnings = 1, trouble = 2 };

// Checks one file; "-" is standard input.
Status check(const std::string &path, bool quiet, const VokBuiltIns &built_ins)
{
    VokFile owned;
    std::FILE *fp = stdin;
    if (path != "-") {
        owned.reset(std::fopen(path.c_str(), "r"));
        fp = owned.get();
    }
    if (fp == nullptr) {
        std::fprintf(stderr, "vokcheckconf: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return trouble;
    }
    VokChecked checked = vok_check_file(fp, path, quiet, built_ins);
    if (checked.read_error != 0) {
        std::fprintf(stderr, "vokcheckconf: cannot read %s: %s\n", path.c_str(), std::strerror(checked.read_error));
        return trouble;
    }
    if (checked.output_failed)
        return trouble;
    // One line on standard error as well, for who reads only that: a
    // validate step of a configuration tool shows it as the reason.
    // (After the findings it sums up, and only when they were written.)
    if (checked.warnings > 0) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            vok_stdout_failed();
            return trouble;
        }
        std::fprintf(stderr, "vokcheckconf: %s: %" PRId64 " warning%s, the first on %s\n", path.c_str(),
                     checked.warnings, checked.warnings == 1 ? "" : "s", checked.first_warning.c_str());
    }
    return checked.warned ? warnings : clean;
}

[[noreturn]] void usage_error()
{
    std::fputs(usage_text, stderr);
    std::exit(trouble);
}

int run(int ac, char **av)
{
    std::vector<std::string> files;
    bool quiet = false;
    static const option long_options[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    // The leading "-" keeps GNU ordering whatever the environment says, and
    // hands back the files in the order given, -f ones among them.
    while ((c = getopt_long(ac, av, "-f:qh", long_options, nullptr)) != -1) {
        switch (c) {
        case 1:
        case 'f':
            files.emplace_back(optarg);
            break;
        case 'q':
            quiet = true;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            return clean;
        case 'V':
            std::puts("vokcheckconf " VOK_VERSION_STRING);
            return clean;
        default:
            usage_error();
        }
    }
    for (; optind < ac; ++optind)
        files.emplace_back(av[optind]);
    if (files.empty())
        files.emplace_back(vok_conf_path(nullptr));

    const VokBuiltIns built_ins;
    Status status = clean;
    for (const std::string &path : files) {
        status = std::max(status, check(path, quiet, built_ins));
        // Output that cannot be written ends the run.
        if (vok_stdout_has_failed())
            break;
    }
    return status;
}

} // namespace

int main(int ac, char **av)
{
    vok_close_stdout_at_exit("vokcheckconf", trouble);
    try {
        return run(ac, av);
    } catch (const std::bad_alloc &) {
        std::fflush(stdout);
        std::fputs("vokcheckconf: out of memory\n", stderr);
        return trouble;
    }
}
