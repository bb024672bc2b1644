// voksetconf: changes a setting of the vok configuration file from a script,
// the way the store reads it: KEY matches by its first four characters
// without regard to case, a value is written so that the store reads back
// exactly that value, and the file is replaced whole or not at all.  Every
// byte that the change does not touch stays as it was.

#include "version.h"
#include "vok_asked.h"
#include "vok_change.h"
#include "vok_conf.h"
#include "vok_format.h"
#include "vok_hand_edit.h"
#include "vok_keywords.h"
#include "vok_reader.h"
#include "vok_refused.h"
#include "vok_stdout.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const char usage_text[] =
    "usage: voksetconf [-f configfile] [-n] [-q] KEY VALUE\n"
    "       voksetconf [-f configfile] [-n] [-q] --add|--replace-all KEY VALUE\n"
    "       voksetconf [-f configfile] [-n] [-q] --set-all KEY VALUE...\n"
    "       voksetconf [-f configfile] [-n] [-q] --unset KEY [VALUE]...\n"
    "       voksetconf [-f configfile] [-n] [-q] --unset-all KEY\n"
    "       voksetconf [-f configfile] [-n] [-q] --batch < CHANGES\n"
    "       voksetconf [-f configfile] --edit\n"
    "Changes a setting of the vok configuration file ($VOKCONF or " VOK_DEFAULT_PATH ").\n"
    "  KEY VALUE      set KEY, which must have at most one line, to VALUE\n"
    "  --add          add VALUE as KEY's newest value\n"
    "  --replace-all  set KEY's newest line to VALUE and comment out the others\n"
    "  --set-all      set KEY to exactly the VALUEs, newest first as vokgetconf prints them\n"
    "  --unset        comment out KEY's line, or every line of KEY whose value is a VALUE\n"
    "  --unset-all    comment out every line of KEY\n"
    "  --batch        make the changes of standard input, in one replacement of the file: each\n"
    "                 an operation (set, add, replace-all, set-all, unset, unset-all), KEY, the\n"
    "                 count of VALUEs and the VALUEs, every field ended by a zero byte\n"
    "  --edit         edit the file in $VISUAL or $EDITOR, checked before it is saved\n"
    "  --unsafe-writes  where no rename can replace the file (a mount point, a directory\n"
    "                 no file can be made in), write it in place: not atomic\n"
    "  -f PATH        change PATH instead\n"
    "  -n             change nothing; print the change as a unified diff\n"
    "  -q             no warning about a keyword that is not built in\n"
    "  -h, --help     print this help\n"
    "  --version      print the version\n"
    "Options come before KEY. Exit status: 0 changed (or nothing to change), 1 refused or failed\n"
    "(nothing changed), 2 wrong command line, 3 changed, but what came after failed.\n";

// A keyword that is not built in is probably a typo and gets a warning.
void warn_of_key(const std::string &key, const VokBuiltIns &built_ins)
{
    if (built_ins.has(key))
        return;
    std::vector<std::string> close = built_ins.close_to(key, key);
    std::string stored = key.substr(0, vok_key_max);
    std::string hint = close.empty() ? "" : "; did you mean " + vok_either(close) + "?";
    std::string short_keyword = built_ins.short_keyword_in(key);
    if (close.empty() && !short_keyword.empty())
        hint =
            "; it is not \"" + short_keyword + "\", since a keyword of fewer than four characters matches only itself";
    if (key.size() > vok_key_max)
        hint = "; the store reads it as \"" + stored + "\"" + hint;
    std::fprintf(stderr, "voksetconf: warning: \"%s\" is not a built-in keyword%s\n", key.c_str(), hint.c_str());
}

// An option of this program among the operands after KEY, which was
// meant as one but is taken as a value; nullptr for none.
const char *option_after_key(int ac, char **av, int key_at)
{
    static const char *const options[] = {
        "-n",        "-q",      "-h",          "--help", "--version", "--add", "--replace-all",
        "--set-all", "--unset", "--unset-all", "--batch"};
    for (int i = key_at + 1; i < ac; ++i) {
        if (std::strncmp(av[i], "-f", 2) == 0)
            return av[i];
        for (const char *o : options)
            if (std::strcmp(av[i], o) == 0)
                return av[i];
    }
    return nullptr;
}

struct Command {
    std::string path;
    std::vector<VokAsked> changes; // one, but with --batch
    bool dry_run = false, quiet = false, batch = false, edit = false;
    bool unsafe_writes = false; // in place where no rename can replace the file
};

// The changes of the command, each found fit before any file is read; a
// keyword that is not built in is warned of once, however many changes of
// a batch name it.
VokChanges checked_changes(std::vector<VokAsked> asked, bool quiet)
{
    VokChanges changes;
    // The built-in keywords only where a keyword may be warned of.
    std::optional<VokBuiltIns> built_ins;
    if (!quiet)
        built_ins.emplace();
    std::unordered_set<std::string> warned;
    for (std::size_t n = 0; n < asked.size(); ++n) {
        std::string named = vok_change_named(n + 1, asked.size(), asked[n].key);
        std::string key = asked[n].key, why;
        VokChanges::Unfit unfit = changes.add(std::move(asked[n]), why);
        if (unfit == VokChanges::Unfit::key)
            vok_refuse(named + why);
        if (!quiet && warned.insert(key).second)
            warn_of_key(key, *built_ins);
        if (unfit == VokChanges::Unfit::value)
            vok_refuse(named + why);
    }
    return changes;
}

// Reads the command line into cmd; a status to end with when it is wrong
// or asked only for help or the version, else -1.
int parse_command_line(int ac, char **av, Command &cmd)
{
    const char *conffile = nullptr;
    enum { add = 256, replace_all, set_all, unset, unset_all, version, batch, edit, unsafe_writes };
    static const option long_options[] = {
        {"add", no_argument, nullptr, add},
        {"replace-all", no_argument, nullptr, replace_all},
        {"set-all", no_argument, nullptr, set_all},
        {"unset", no_argument, nullptr, unset},
        {"unset-all", no_argument, nullptr, unset_all},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, version},
        {"batch", no_argument, nullptr, batch},
        {"edit", no_argument, nullptr, edit},
        {"unsafe-writes", no_argument, nullptr, unsafe_writes},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    int modes = 0;
    VokOp op = VokOp::set;
    // Options come before KEY, so that a VALUE that begins with "-" needs
    // no "--".
    while ((c = getopt_long(ac, av, "+f:nqh", long_options, nullptr)) != -1) {
        switch (c) {
        case 'f':
            conffile = optarg;
            break;
        case 'n':
            cmd.dry_run = true;
            break;
        case 'q':
            cmd.quiet = true;
            break;
        case edit:
            cmd.edit = true;
            break;
        case unsafe_writes:
            cmd.unsafe_writes = true;
            break;
        case batch:
            cmd.batch = true;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            return 0;
        case version:
            std::puts("voksetconf " VOK_VERSION_STRING);
            return 0;
        case add:
        case replace_all:
        case set_all:
        case unset:
        case unset_all:
            op = c == add           ? VokOp::add
                 : c == replace_all ? VokOp::replace_all
                 : c == set_all     ? VokOp::set_all
                 : c == unset       ? VokOp::unset
                                    : VokOp::unset_all;
            ++modes;
            break;
        default:
            std::fputs(usage_text, stderr);
            return 2;
        }
    }
    int want = op == VokOp::unset || op == VokOp::unset_all ? 1 : 2;
    int given = ac - optind;
    bool whole = cmd.batch || cmd.edit; // no operation and no KEY
    bool wrong = whole                  ? given != 0 || (cmd.batch && cmd.edit) || (cmd.edit && cmd.dry_run)
                 : op == VokOp::set_all ? given < 2
                 : op == VokOp::unset   ? given < 1
                                        : given != want;
    if (wrong && !whole)
        if (const char *late = option_after_key(ac, av, optind)) {
            // Options end at KEY, so that a value may begin with "-".
            std::fprintf(stderr,
                         "voksetconf: options go before KEY: \"%s\" after it is taken as a value; "
                         "write voksetconf %s %s ...\nTry 'voksetconf --help' for more information.\n",
                         late, late, av[optind]);
            return 2;
        }
    if (modes > (whole ? 0 : 1) || wrong) {
        const char *what = cmd.edit && (cmd.batch || cmd.dry_run)
                               ? "--edit goes alone: give neither --batch nor -n with it"
                           : cmd.edit  ? "--edit edits the whole file: give no operation and no KEY"
                           : cmd.batch ? "--batch reads its changes from standard input: give no operation and no KEY"
                           : modes > 1 ? "give at most one of --add, --replace-all, --set-all, --unset and --unset-all"
                           : op == VokOp::set_all ? "give KEY and at least one VALUE"
                           : op == VokOp::unset   ? "give KEY, and the VALUEs to unset if not all"
                           : want == 1            ? "give KEY alone"
                                                  : "give KEY and VALUE";
        std::fprintf(stderr, "voksetconf: %s\n%s", what, usage_text);
        return 2;
    }
    // The other programs read "-" as standard input, which cannot be
    // replaced.
    if (conffile != nullptr && std::strcmp(conffile, "-") == 0) {
        std::fprintf(stderr, "voksetconf: cannot change standard input\n%s", usage_text);
        return 2;
    }
    if (!whole)
        cmd.changes.push_back({op, av[optind], std::vector<std::string>(av + optind + 1, av + ac)});
    cmd.path = vok_conf_path(conffile);
    return -1;
}

// The changes of --batch from standard input: each the operation's name,
// the key, the count of values and the values, each field ended by a zero
// byte (as printf '%s\0' writes them).
std::vector<VokAsked> read_batch(std::FILE *in)
{
    std::vector<std::string> fields;
    std::string field;
    for (int c; (c = std::getc(in)) != EOF;) {
        if (c != '\0') {
            field += static_cast<char>(c);
            continue;
        }
        fields.push_back(std::move(field));
        field.clear();
    }
    if (std::ferror(in))
        vok_refuse(std::string("cannot read the changes from standard input: ") + std::strerror(errno));
    if (!field.empty())
        vok_refuse("the changes on standard input end in the middle of a field: each field ends with a zero byte");
    static const struct {
        const char *name;
        VokOp op;
    } ops[] = {{"set", VokOp::set},         {"add", VokOp::add},     {"replace-all", VokOp::replace_all},
               {"set-all", VokOp::set_all}, {"unset", VokOp::unset}, {"unset-all", VokOp::unset_all}};
    std::vector<VokAsked> changes;
    for (std::size_t at = 0; at < fields.size();) {
        std::size_t number = changes.size() + 1;
        auto bad = [number](const std::string &what) {
            vok_refuse("change " + std::to_string(number) + " on standard input: " + what);
        };
        if (fields.size() - at < 3)
            bad("give the operation, the key and the count of values");
        VokAsked a;
        const std::string &name = fields[at];
        auto known = std::find_if(std::begin(ops), std::end(ops), [&name](const auto &o) { return name == o.name; });
        if (known == std::end(ops))
            bad("\"" + name + "\" is no operation: set, add, replace-all, set-all, unset or unset-all");
        a.op = known->op;
        a.key = fields[at + 1];
        const std::string &count = fields[at + 2];
        if (count.empty() || count.size() > 6 || count.find_first_not_of("0123456789") != std::string::npos)
            bad("\"" + count + "\" is no count of values");
        std::size_t n = std::stoul(count);
        bool fits = a.op == VokOp::set_all     ? n >= 1
                    : a.op == VokOp::unset     ? true
                    : a.op == VokOp::unset_all ? n == 0
                                               : n == 1;
        if (!fits || fields.size() - at - 3 < n)
            bad(std::to_string(n) + " values do not suit " + name + ", or fewer follow");
        a.values.assign(fields.begin() + static_cast<long>(at + 3), fields.begin() + static_cast<long>(at + 3 + n));
        at += 3 + n;
        changes.push_back(std::move(a));
    }
    if (changes.empty())
        vok_refuse("no change on standard input");
    return changes;
}

int run(int ac, char **av)
{
    Command cmd;
    int status = parse_command_line(ac, av, cmd);
    if (status >= 0)
        return status;
    try {
        if (cmd.edit)
            return vok_edit_by_hand(cmd.path);
        if (cmd.batch)
            cmd.changes = read_batch(stdin);
        VokChangeRequest request;
        request.path = cmd.path;
        request.changes = checked_changes(std::move(cmd.changes), cmd.quiet);
        request.batch = cmd.batch;
        request.dry_run = cmd.dry_run;
        request.quiet = cmd.quiet;
        request.unsafe_writes = cmd.unsafe_writes;
        return vok_change_file(request);
    } catch (const VokRefused &r) {
        std::fprintf(stderr, "voksetconf: %s\n", r.message.c_str());
        return 1;
    }
}

} // namespace

int main(int ac, char **av)
{
    vok_close_stdout_at_exit("voksetconf", 1);
    try {
        return run(ac, av);
    } catch (const std::bad_alloc &) {
        std::fputs("voksetconf: out of memory; nothing was changed\n", stderr);
        return 1;
    }
}
