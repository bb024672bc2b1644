// voksetconf: changes a setting of the vok configuration file from a script,
// the way the store reads it: KEY matches by its first four characters
// without regard to case, a value is written so that the store reads back
// exactly that value, and the file is replaced whole or not at all.  Every
// byte that the change does not touch stays as it was.

#include "version.h"
#include "vok_conf.h"
#include "vok_keywords.h"
#include "vok_line.h"
#include "vok_replace_file.h"
#include "vok_stdout.h"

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
#include <string>
#include <vector>

namespace {

const char usage_text[] =
    "usage: voksetconf [-f configfile] [-n] [-q] KEY VALUE\n"
    "       voksetconf [-f configfile] [-n] [-q] --add|--replace-all KEY VALUE\n"
    "       voksetconf [-f configfile] [-n] [-q] --unset|--unset-all KEY\n"
    "Changes a setting of the vok configuration file ($VOKCONF or /etc/ax25/vok.conf).\n"
    "  KEY VALUE      set KEY, which must have at most one line, to VALUE\n"
    "  --add          add VALUE as KEY's newest value\n"
    "  --replace-all  set KEY's newest line to VALUE and comment out the others\n"
    "  --unset        comment out KEY's line\n"
    "  --unset-all    comment out every line of KEY\n"
    "  -f PATH        change PATH instead\n"
    "  -n             change nothing; print the change as a unified diff\n"
    "  -q             no warning about a keyword that is not built in\n"
    "  -h, --help     print this help\n"
    "  --version      print the version\n"
    "Options come before KEY. Exit status: 0 changed (or nothing to change), 1 refused or failed,\n"
    "2 wrong command line.\n";

enum class Op { set, add, replace_all, unset, unset_all };

// How long a second voksetconf on the same file is waited for.
constexpr int lock_seconds = 5;

struct Refused {
    std::string message;
};

[[noreturn]] void refuse(std::string message) { throw Refused{std::move(message)}; }

std::string errno_text() { return std::strerror(errno); }


// One line of the file: its bytes from begin, with end_len bytes of line
// end ("\n", "\r\n" or none) at its end.
struct Line {
    std::size_t begin;
    std::size_t size; // line end included
    std::size_t end_len;
    std::size_t content() const { return size - end_len; }
};

// A line that sets KEY, and where on it the value begins.
struct Match {
    std::size_t line;
    std::size_t keep; // bytes of the line kept before the new value
    bool equals;      // the line has an "=" after the keyword
    bool split;       // the line is longer than one read, and read in pieces
};

std::vector<Line> lines_of(const std::string &text)
{
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        std::size_t end_len = 0;
        if (lf != std::string::npos)
            end_len = lf > at && text[lf - 1] == '\r' ? 2 : 1;
        lines.push_back({at, end - at, end_len});
        at = end;
    }
    return lines;
}

// The lines that set key, as the store reads the file: through its reader,
// read by read.
std::vector<Match> matches_of(const std::string &text, const std::vector<Line> &lines, const std::string &key)
{
    std::vector<Match> found;
    if (text.empty())
        return found;
    std::FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (f == nullptr)
        throw std::bad_alloc();
    VokFile owner(f);
    VokReader reader(f);
    std::uint32_t wanted = vok_key_word(key.c_str());
    std::size_t at = 0, line = 0;
    const char *read;
    while (std::size_t n = reader.next(read)) {
        while (at >= lines[line].begin + lines[line].size)
            ++line;
        VokLine parsed;
        if (parse_vok_line(read, n, &parsed) && vok_key_word(parsed.key) == wanted) {
            const Line &l = lines[line];
            Match m{line, 0, parsed.equals != nullptr, l.content() > vok_read_max || at != l.begin};
            const char *value = parsed.quote != VokQuote::none ? parsed.value - 1 : parsed.value;
            m.keep = m.equals ? static_cast<std::size_t>(value - read)
                              : static_cast<std::size_t>(parsed.word + parsed.word_len - read);
            found.push_back(m);
        }
        at += n;
    }
    return found;
}

// The value as it must stand after the "=" for the store to read back
// exactly value: bare where it can, else in double quotes, which the store
// strips (it takes the value to the last quote of the line, so quotes
// inside are kept).
std::string written(const std::string &value, bool crlf)
{
    bool quote = crlf; // else the carriage return of the line end joins the value
    if (!value.empty()) {
        unsigned char first = static_cast<unsigned char>(value[0]);
        unsigned char last = static_cast<unsigned char>(value.back());
        quote = quote || vok_is_space(first) || first == '"' || first == '\'' || vok_is_space(last);
    }
    for (std::size_t i = 0; i < value.size() && !quote; ++i)
        quote = vok_is_control(static_cast<unsigned char>(value[i])) ||
                (value[i] == '#' && i > 0 && vok_is_blank(static_cast<unsigned char>(value[i - 1])));
    return quote ? "\"" + value + "\"" : value;
}

void check_fits(const std::string &line_content, const std::string &key)
{
    if (line_content.size() > vok_read_max)
        refuse("the line for \"" + key + "\" would be " + std::to_string(line_content.size()) +
               " characters long; the store reads at most " + std::to_string(vok_read_max) +
               " as one line and would split it into two settings");
}

// The file after the change, as its lines: new_text[i] replaces line i
// (same text when untouched), and added lines follow the last one.
struct Change {
    std::vector<std::string> old_lines;
    std::vector<std::string> new_lines;
};

std::string line_text(const std::string &text, const Line &l) { return text.substr(l.begin, l.size); }

std::string set_line(const std::string &text, const Line &l, const Match &m, const std::string &key,
                     const std::string &value)
{
    std::string end = text.substr(l.begin + l.content(), l.end_len);
    // The blanks after the "=" that the parser skips may reach into a CR LF
    // line end; the line end stays the line's own.
    std::string keep = text.substr(l.begin, std::min(m.keep, l.content()));
    if (!m.equals)
        keep += " = ";
    std::string content = keep + written(value, end == "\r\n");
    check_fits(content, key);
    return content + end;
}

std::string commented(const std::string &text, const Line &l, const std::string &key)
{
    std::string content = "#";
    content.append(text, l.begin, l.content());
    check_fits(content, key);
    return content + text.substr(l.begin + l.content(), l.end_len);
}

Change plan(const std::string &text, Op op, const std::string &key, const std::string &value)
{
    std::vector<Line> lines = lines_of(text);
    std::vector<Match> found = matches_of(text, lines, key);
    Change c;
    for (const Line &l : lines)
        c.old_lines.push_back(line_text(text, l));
    c.new_lines = c.old_lines;

    bool several = found.size() > 1;
    if (several && (op == Op::set || op == Op::unset))
        refuse("\"" + key + "\" has " + std::to_string(found.size()) + " values; say which is meant: --replace-all " +
               "sets it to one value, " + (op == Op::set ? "--add adds one more" : "--unset-all removes them all"));
    if (found.empty() && (op == Op::unset || op == Op::unset_all))
        refuse("\"" + key + "\" is not set, so there is nothing to unset");

    if (op == Op::add || (found.empty() && (op == Op::set || op == Op::replace_all))) {
        // A new line ends as the file's last line does, so that a file of
        // CR LF lines stays one.
        std::string end = "\n";
        if (!lines.empty() && lines.back().end_len == 2)
            end = "\r\n";
        if (!lines.empty() && lines.back().end_len == 0)
            c.new_lines.back() += "\n";
        std::string content = key + " = " + written(value, end == "\r\n");
        check_fits(content, key);
        c.new_lines.push_back(content + end);
        return c;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Match &m = found[i];
        const Line &l = lines[m.line];
        // Changing a line that is read in pieces would cut its rest anew.
        if (m.split)
            refuse("\"" + key + "\" is set on line " + std::to_string(m.line + 1) + ", which is longer than " +
                   std::to_string(vok_read_max) + " characters and so read in pieces: change it by hand");
        bool newest = i + 1 == found.size();
        if ((op == Op::set || op == Op::replace_all) && newest)
            c.new_lines[m.line] = set_line(text, l, m, key, value);
        else
            c.new_lines[m.line] = commented(text, l, key);
    }
    return c;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines)
        s += l;
    return s;
}

// The change as a unified diff with three lines of context.
void print_diff(const std::string &path, bool existed, const Change &c)
{
    constexpr std::size_t context = 3;
    std::size_t n_old = c.old_lines.size(), n_new = c.new_lines.size();
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < n_new; ++i)
        if (i >= n_old || c.old_lines[i] != c.new_lines[i])
            changed.push_back(i);

    std::string out = "--- " + (existed ? path : std::string("/dev/null")) + "\n+++ " + path + "\n";
    auto put = [&](char mark, const std::string &line) {
        out += mark;
        out += line;
        if (line.empty() || line.back() != '\n')
            out += "\n\\ No newline at end of file\n";
    };
    for (std::size_t h = 0; h < changed.size();) {
        // Changes whose contexts touch make one hunk.
        std::size_t last = h;
        while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * context)
            ++last;
        std::size_t from = changed[h] >= context ? changed[h] - context : 0;
        std::size_t to_new = std::min(changed[last] + 1 + context, n_new);
        std::size_t to_old = std::min(to_new, n_old);
        std::size_t old_count = to_old > from ? to_old - from : 0, new_count = to_new - from;
        out += "@@ -" + std::to_string(old_count ? from + 1 : from) + "," + std::to_string(old_count) + " +" +
               std::to_string(from + 1) + "," + std::to_string(new_count) + " @@\n";
        for (std::size_t k = from; k < to_new;) {
            if (k < n_old && c.old_lines[k] == c.new_lines[k]) {
                put(' ', c.old_lines[k++]);
                continue;
            }
            std::size_t run = k;
            while (run < to_new && (run >= n_old || c.old_lines[run] != c.new_lines[run]))
                ++run;
            for (std::size_t r = k; r < run && r < n_old; ++r)
                put('-', c.old_lines[r]);
            for (std::size_t r = k; r < run; ++r)
                put('+', c.new_lines[r]);
            k = run;
        }
        h = last + 1;
    }
    if (std::fputs(out.c_str(), stdout) == EOF)
        vok_stdout_failed();
}

// A keyword that the store would not read as written is refused; one that
// is not built in is probably a typo and gets a warning.
void check_key(const std::string &key, bool quiet)
{
    if (key.empty())
        refuse("the keyword is empty");
    for (char ch : key) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!vok_is_graphic(c) || c == '=')
            refuse("the keyword \"" + key + "\" holds a blank, an \"=\" or a byte that is not a graphic "
                   "character: the store would not read it as one keyword");
    }
    if (key[0] == '#')
        refuse("the keyword \"" + key + "\" starts with \"#\": the line would be a comment");
    if (quiet || vok_is_built_in(key))
        return;
    std::vector<std::string> table = vok_table_keywords();
    std::vector<std::string> close = vok_close_keywords(table, key);
    std::string stored = key.substr(0, vok_key_max);
    std::string hint = close.empty() ? "" : "; did you mean " + vok_either(close) + "?";
    for (const std::string &known : table)
        if (close.empty() && known.size() < vok_key_max && key.size() > known.size() &&
            vok_key_word(key.substr(0, known.size()).c_str()) == vok_key_word(known.c_str()))
            hint = "; it is not \"" + known + "\", since a keyword of fewer than four characters matches only itself";
    std::fprintf(stderr, "voksetconf: warning: \"%s\" is not a built-in keyword%s\n", stored.c_str(), hint.c_str());
}

void check_value(const std::string &value)
{
    if (value.find('\n') != std::string::npos)
        refuse("the value holds a line feed, which would end the line: a value is one line");
}

struct Contents {
    bool existed = false;
    struct stat st {};
    std::string text;
};

Contents read_target(const std::string &target)
{
    Contents c;
    int fd = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return c;
        refuse("cannot read " + target + ": " + errno_text());
    }
    c.existed = true;
    char buf[65536];
    ssize_t n;
    bool ok = fstat(fd, &c.st) == 0;
    if (ok && !S_ISREG(c.st.st_mode)) {
        close(fd);
        refuse(target + " is not a regular file");
    }
    while (ok && (n = read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        c.text.append(buf, static_cast<std::size_t>(n));
    }
    int saved = errno;
    close(fd);
    errno = saved;
    if (!ok)
        refuse("cannot read " + target + ": " + errno_text());
    return c;
}

int run(int ac, char **av)
{
    const char *conffile = nullptr;
    bool dry_run = false, quiet = false;
    Op op = Op::set;
    enum { add = 256, replace_all, unset, unset_all, version };
    static const option long_options[] = {
        {"add", no_argument, nullptr, add},
        {"replace-all", no_argument, nullptr, replace_all},
        {"unset", no_argument, nullptr, unset},
        {"unset-all", no_argument, nullptr, unset_all},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    int modes = 0;
    // Options come before KEY, so that a VALUE that begins with "-" needs
    // no "--".
    while ((c = getopt_long(ac, av, "+f:nqh", long_options, nullptr)) != -1) {
        switch (c) {
        case 'f':
            conffile = optarg;
            break;
        case 'n':
            dry_run = true;
            break;
        case 'q':
            quiet = true;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            return 0;
        case version:
            std::printf("voksetconf %d.%02d%c\n", VOK_VERSION_MAJOR, VOK_VERSION_MINOR, VOK_VERSION_RELEASE);
            return 0;
        case add:
        case replace_all:
        case unset:
        case unset_all:
            op = c == add ? Op::add : c == replace_all ? Op::replace_all : c == unset ? Op::unset : Op::unset_all;
            ++modes;
            break;
        default:
            std::fputs(usage_text, stderr);
            return 2;
        }
    }
    int want = op == Op::unset || op == Op::unset_all ? 1 : 2;
    if (modes > 1 || ac - optind != want) {
        std::fprintf(stderr, "voksetconf: %s\n%s",
                     modes > 1 ? "give at most one of --add, --replace-all, --unset and --unset-all"
                               : want == 1 ? "give KEY alone" : "give KEY and VALUE",
                     usage_text);
        return 2;
    }
    std::string key = av[optind];
    std::string value = want == 2 ? av[optind + 1] : "";

    std::string path = vok_conf_path(conffile);
    try {
        check_key(key, quiet);
        check_value(value);
        std::string target;
        if (!vok_resolve_target(path, target))
            refuse("cannot resolve " + path + ": " + errno_text());
        VokDirLock lock;
        if (!lock.lock(target, lock_seconds))
            refuse(errno == EWOULDBLOCK ? "another voksetconf kept " + path + " locked for " +
                                              std::to_string(lock_seconds) + " seconds; nothing was changed"
                                        : "cannot lock " + path + ": " + errno_text());
        Contents old = read_target(target);
        if (!old.existed && op != Op::set && op != Op::add)
            refuse("cannot read " + path + ": " + std::strerror(ENOENT));
        Change change = plan(old.text, op, key, value);
        if (dry_run) {
            if (change.new_lines != change.old_lines)
                print_diff(path, old.existed, change);
            return 0;
        }
        std::string text = joined(change.new_lines);
        if (old.existed && text == old.text)
            return 0;
        if (!vok_replace_file(target, text, old.existed ? &old.st : nullptr))
            refuse("cannot write " + path + ": " + errno_text() + "; it was left as it was");
        return 0;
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
