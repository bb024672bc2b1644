// voksetconf: changes a setting of the vok configuration file from a script,
// the way the store reads it: KEY matches by its first four characters
// without regard to case, a value is written so that the store reads back
// exactly that value, and the file is replaced whole or not at all.  Every
// byte that the change does not touch stays as it was.

#include "version.h"
#include "vok_conf.h"
#include "vok_checker.h"
#include "vok_edit_plan.h"
#include "vok_hand_edit.h"
#include "vok_format.h"
#include "vok_keywords.h"
#include "vok_lock.h"
#include "vok_reader.h"
#include "vok_replace_file.h"
#include "vok_replaceable.h"
#include "vok_stale_temporaries.h"
#include "vok_write_in_place.h"
#include "vok_resolve_path.h"
#include "vok_stdout.h"
#include "vok_unified_diff.h"

#include <fcntl.h>
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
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

// How long a second voksetconf on the same file, or another process's
// lease on the file or its lock, is waited for.
constexpr int lock_seconds = 5;

// How often the file is read again when another program changed it
// between the read and the replacement.
constexpr int max_attempts = 5;

// The status of a change that was made, when what came after it failed.
constexpr int changed_unconfirmed = 3;

struct Refused {
    std::string message;
};

[[noreturn]] void refuse(std::string message) { throw Refused{std::move(message)}; }


// A keyword that the store would not read as written is refused; one that
// is not built in is probably a typo and gets a warning.
void check_key(const std::string &key, const std::string &named, bool quiet)
{
    std::string why = vok_key_refusal(key);
    if (!why.empty())
        refuse(named + why);
    if (quiet || vok_is_built_in(key))
        return;
    std::vector<std::string> table = vok_table_keywords();
    std::vector<std::string> close = vok_close_keywords(table, key, key);
    std::string stored = key.substr(0, vok_key_max);
    std::string hint = close.empty() ? "" : "; did you mean " + vok_either(close) + "?";
    std::string short_keyword = vok_short_keyword_in(table, key);
    if (close.empty() && !short_keyword.empty())
        hint = "; it is not \"" + short_keyword +
               "\", since a keyword of fewer than four characters matches only itself";
    if (key.size() > vok_key_max)
        hint = "; the store reads it as \"" + stored + "\"" + hint;
    std::fprintf(stderr, "voksetconf: warning: \"%s\" is not a built-in keyword%s\n", key.c_str(), hint.c_str());
}

// An option of this program among the operands after KEY, which was
// meant as one but is taken as a value; nullptr for none.
const char *option_after_key(int ac, char **av, int key_at)
{
    static const char *const options[] = {"-n",          "-q",        "-h",      "--help",      "--version",
                                          "--add",       "--replace-all", "--set-all", "--unset", "--unset-all",
                                          "--batch"};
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
            op = c == add               ? VokOp::add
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
    bool wrong = whole ? given != 0 || (cmd.batch && cmd.edit) || (cmd.edit && cmd.dry_run)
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
        const char *what = cmd.edit && (cmd.batch || cmd.dry_run) ? "--edit goes alone: give neither --batch nor -n with it"
                           : cmd.edit  ? "--edit edits the whole file: give no operation and no KEY"
                           : cmd.batch ? "--batch reads its changes from standard input: give no operation and no KEY"
                           : modes > 1 ? "give at most one of --add, --replace-all, --set-all, --unset and --unset-all"
                           : op == VokOp::set_all ? "give KEY and at least one VALUE"
                           : op == VokOp::unset   ? "give KEY, and the VALUEs to unset if not all"
                           : want == 1         ? "give KEY alone"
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
        refuse(std::string("cannot read the changes from standard input: ") + std::strerror(errno));
    if (!field.empty())
        refuse("the changes on standard input end in the middle of a field: each field ends with a zero byte");
    static const struct {
        const char *name;
        VokOp op;
    } ops[] = {{"set", VokOp::set},         {"add", VokOp::add},     {"replace-all", VokOp::replace_all},
               {"set-all", VokOp::set_all}, {"unset", VokOp::unset}, {"unset-all", VokOp::unset_all}};
    std::vector<VokAsked> changes;
    for (std::size_t at = 0; at < fields.size();) {
        std::size_t number = changes.size() + 1;
        auto bad = [number](const std::string &what) {
            refuse("change " + std::to_string(number) + " on standard input: " + what);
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
        bool fits = a.op == VokOp::set_all ? n >= 1 : a.op == VokOp::unset ? true : a.op == VokOp::unset_all ? n == 0 : n == 1;
        if (!fits || fields.size() - at - 3 < n)
            bad(std::to_string(n) + " values do not suit " + name + ", or fewer follow");
        a.values.assign(fields.begin() + static_cast<long>(at + 3), fields.begin() + static_cast<long>(at + 3 + n));
        at += 3 + n;
        changes.push_back(std::move(a));
    }
    if (changes.empty())
        refuse("no change on standard input");
    return changes;
}

void warn_of_other_names(const std::string &path, const VokOldFile &old)
{
    if (old.exists && old.st.st_nlink > 1)
        std::fprintf(stderr,
                     "voksetconf: warning: %s has %lu other names (hard links), which keep the old text\n",
                     path.c_str(), static_cast<unsigned long>(old.st.st_nlink - 1));
}

// The status of a replacement (refused where nothing was changed), or -1
// when another program changed the file meanwhile.  Once the file is
// replaced, no failure may say that nothing was done, and the lock file
// stays.
int outcome_of(const Command &cmd, VokReplaced replaced, const std::string &why, VokLock *lock)
{
    if (replaced == VokReplaced::done || replaced == VokReplaced::unconfirmed) {
        vok_stdout_failure_status(changed_unconfirmed);
        if (lock != nullptr)
            lock->keep();
    }
    switch (replaced) {
    case VokReplaced::done:
        return 0;
    case VokReplaced::failed:
        refuse("cannot write " + cmd.path + ": " + why + "; it was left as it was");
    case VokReplaced::unconfirmed:
        std::fprintf(stderr, "voksetconf: %s was changed, but %s\n", cmd.path.c_str(), why.c_str());
        return changed_unconfirmed;
    case VokReplaced::changed_meanwhile:
        break;
    }
    return -1;
}

// The order of the steps is what keeps the change safe: the path is
// resolved once and everything after works in the directory it reached;
// the directory is locked before the file is read, the change is planned
// from what was read, and the new file takes the old one's place only if
// the old one is still what was read, else all of it again from the read.
int change_file(const Command &cmd)
{
    VokResolved file;
    std::string why;
    if (!vok_resolve_path(cmd.path, file, why))
        refuse(why);
    // A dry run reads once and writes nothing, so it needs neither the lock
    // nor the right to write.
    std::optional<VokLock> lock;
    // Where no file can be made in the directory, --unsafe-writes writes
    // the file in place, under an flock of the file, for want of a lock
    // file.
    bool in_place = !vok_directory_allows_replacing(file, why);
    if (in_place && !cmd.unsafe_writes)
        refuse("cannot change " + cmd.path + ": " + why);
    if (!cmd.dry_run && !in_place) {
        lock.emplace(file);
        switch (lock->lock(lock_seconds, why)) {
        case VokLock::Result::locked:
            break;
        case VokLock::Result::held:
            refuse("cannot change " + cmd.path + ": its lock " + lock->shown() + " was held by another process for " +
                   std::to_string(lock_seconds) + " seconds; nothing was changed");
        case VokLock::Result::failed:
            refuse("cannot change " + cmd.path + ": " + why);
        }
        vok_remove_stale_temporaries(file.dir.get(), file.name);
    }
    for (int attempt = 1;; ++attempt) {
        VokOldFile old;
        if (!vok_read_old_file(file, old, lock_seconds, why))
            refuse(why);
        const VokAsked &first = cmd.changes.front();
        if (!old.exists && !cmd.batch && (first.op == VokOp::unset || first.op == VokOp::unset_all))
            refuse("cannot read " + cmd.path + ": " + std::strerror(ENOENT));
        VokLines lines(old.text);
        VokPlan plan = vok_plan(old.text, lines, cmd.changes);
        if (!plan.refusal.empty())
            refuse(plan.refusal);
        if (!cmd.quiet)
            for (const std::string &note : plan.notes)
                std::fprintf(stderr, "voksetconf: %s\n", note.c_str());
        const VokChange &change = plan.change;
        bool write_in_place = in_place || (cmd.unsafe_writes && vok_is_mount_point(file, old));
        if (in_place && !old.exists && !change.empty())
            refuse("cannot change " + cmd.path + ": it does not exist, and no file can be created in its directory");
        if (cmd.dry_run) {
            // What the change would be refused for, found without writing.
            if (!change.empty() && !write_in_place && !vok_replaceable(file, old, why))
                refuse("cannot write " + cmd.path + ": " + why + "; it was left as it was");
            std::string diff = change.empty() ? "" : vok_unified_diff(cmd.path, old.exists, lines, change);
            if (std::fwrite(diff.data(), 1, diff.size(), stdout) != diff.size())
                vok_stdout_failed();
            return 0;
        }
        if (change.empty())
            return 0;
        if (attempt == 1)
            warn_of_other_names(cmd.path, old);
        VokReplaced replaced = write_in_place
                                   ? vok_write_in_place(file, old, vok_pieces(old.text, lines, change), lock_seconds, why)
                                   : vok_replace_file(file, old, vok_pieces(old.text, lines, change), why);
        int status = outcome_of(cmd, replaced, why, lock ? &*lock : nullptr);
        if (status >= 0)
            return status;
        if (attempt == max_attempts)
            refuse("another program changed " + cmd.path + " each time it was read (" + std::to_string(max_attempts) +
                   " times); nothing was changed");
    }
}

// --edit: the file resolved and read once, with every refusal of a change,
// edited as a private copy, checked with the checker's rules, and, when
// the user saves it, put in the file's place as any change is (the lock
// only for the replacement), unless another program changed the file
// while it was edited.
int edit_file(const Command &cmd)
{
    VokResolved file;
    std::string why;
    if (!vok_resolve_path(cmd.path, file, why))
        refuse(why);
    if (!vok_directory_allows_replacing(file, why))
        refuse("cannot change " + cmd.path + ": " + why);
    VokOldFile old;
    if (!vok_read_old_file(file, old, lock_seconds, why))
        refuse(why);
    if (!vok_replaceable(file, old, why))
        refuse("cannot write " + cmd.path + ": " + why + "; it was left as it was");
    VokPrivateCopy copy;
    if (!copy.create(cmd.path, old.text, why))
        refuse(why + "; " + cmd.path + " was left as it was");
    const std::vector<std::string> table = vok_table_keywords();
    std::string text;
    for (;;) {
        if (!vok_run_editor(copy.path(), why) || !copy.read(text, why))
            refuse(why + "; nothing was saved");
        if (text == old.text) {
            std::fprintf(stderr, "voksetconf: %s is unchanged; nothing was written\n", cmd.path.c_str());
            return 0;
        }
        std::FILE *edited = std::fopen(copy.path().c_str(), "r");
        if (edited == nullptr)
            refuse("cannot read the edited copy " + copy.path() + ": " + std::strerror(errno) + "; nothing was saved");
        VokFile closer(edited);
        VokChecked checked = vok_check_file(edited, cmd.path, false, table);
        std::fflush(stdout);
        if (!checked.warned)
            break;
        char answer = vok_ask("voksetconf: the checker warns of what you wrote (see above). What now? (e)dit again, "
                              "e(x)it without saving, save (a)nyway: ",
                              "exa");
        if (answer == 'e')
            continue;
        if (answer == 'a')
            break;
        refuse(std::string("the checker warns of the edited file") +
               (answer == 0 ? ", and without a terminal to ask, nothing was saved" : "; nothing was saved"));
    }
    VokLock lock(file);
    switch (lock.lock(lock_seconds, why)) {
    case VokLock::Result::locked:
        break;
    case VokLock::Result::held:
        copy.keep();
        refuse("cannot change " + cmd.path + ": its lock " + lock.shown() + " was held by another process for " +
               std::to_string(lock_seconds) + " seconds; nothing was saved, and the edited copy is kept as " +
               copy.path());
    case VokLock::Result::failed:
        copy.keep();
        refuse("cannot change " + cmd.path + ": " + why + "; the edited copy is kept as " + copy.path());
    }
    vok_remove_stale_temporaries(file.dir.get(), file.name);
    VokOldFile now;
    int status = -1;
    if (vok_read_old_file(file, now, lock_seconds, why) && now.exists == old.exists && now.text == old.text) {
        warn_of_other_names(cmd.path, now);
        VokReplaced replaced = vok_replace_file(file, now, {std::string_view(text)}, why);
        status = outcome_of(cmd, replaced, why, &lock);
    }
    if (status < 0) {
        copy.keep();
        refuse("another program changed " + cmd.path + " while it was edited; it was not overwritten, and the "
               "edited copy is kept as " + copy.path());
    }
    return status;
}

int run(int ac, char **av)
{
    Command cmd;
    int status = parse_command_line(ac, av, cmd);
    if (status >= 0)
        return status;
    try {
        if (cmd.edit)
            return edit_file(cmd);
        if (cmd.batch)
            cmd.changes = read_batch(stdin);
        // A keyword that is not a built-in one is warned of once, however
        // many changes of a batch name it.
        std::unordered_set<std::string> warned;
        for (std::size_t n = 0; n < cmd.changes.size(); ++n) {
            const VokAsked &a = cmd.changes[n];
            std::string named = vok_change_named(n + 1, cmd.changes.size(), a.key);
            check_key(a.key, named, cmd.quiet || !warned.insert(a.key).second);
            for (const std::string &value : a.values)
                if (std::string why = vok_value_refusal(value); !why.empty())
                    refuse(named + why);
        }
        return change_file(cmd);
    } catch (const Refused &r) {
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
