// voksetconf: changes a setting of the vok configuration file from a script,
// the way the store reads it: KEY matches by its first four characters
// without regard to case, a value is written so that the store reads back
// exactly that value, and the file is replaced whole or not at all.  Every
// byte that the change does not touch stays as it was.

#include "version.h"
#include "vok_conf.h"
#include "vok_keywords.h"
#include "vok_format.h"
#include "vok_reader.h"
#include "vok_replace_file.h"
#include "vok_resolve_path.h"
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
#include <string_view>
#include <vector>

namespace {

const char usage_text[] =
    "usage: voksetconf [-f configfile] [-n] [-q] KEY VALUE\n"
    "       voksetconf [-f configfile] [-n] [-q] --add|--replace-all KEY VALUE\n"
    "       voksetconf [-f configfile] [-n] [-q] --set-all KEY VALUE...\n"
    "       voksetconf [-f configfile] [-n] [-q] --unset KEY [VALUE]...\n"
    "       voksetconf [-f configfile] [-n] [-q] --unset-all KEY\n"
    "       voksetconf [-f configfile] [-n] [-q] --batch < CHANGES\n"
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
    "  -f PATH        change PATH instead\n"
    "  -n             change nothing; print the change as a unified diff\n"
    "  -q             no warning about a keyword that is not built in\n"
    "  -h, --help     print this help\n"
    "  --version      print the version\n"
    "Options come before KEY. Exit status: 0 changed (or nothing to change), 1 refused or failed\n"
    "(nothing changed), 2 wrong command line, 3 changed, but what came after failed.\n";

enum class Op { set, add, replace_all, set_all, unset, unset_all };

// One change asked for.
struct Asked {
    Op op = Op::set;
    std::string key;
    std::vector<std::string> values; // newest first; one but for --set-all and --unset, which may have none
};

// How long a second voksetconf on the same file is waited for.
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


// Where each line of the file begins; a line runs to the next one's
// beginning, its line feed included.
class Lines {
public:
    explicit Lines(const std::string &text) : text_(text)
    {
        // Counted first, so that the index takes no more than it needs.
        std::size_t count = 0;
        for (std::size_t at = 0; at < text.size(); at = after_line(at))
            ++count;
        starts_.reserve(count);
        for (std::size_t at = 0; at < text.size(); at = after_line(at))
            starts_.push_back(at);
    }
    std::size_t count() const { return starts_.size(); }
    std::size_t begin(std::size_t i) const { return i < starts_.size() ? starts_[i] : text_.size(); }
    std::size_t end(std::size_t i) const { return begin(i + 1); }
    std::string_view line(std::size_t i) const { return std::string_view(text_).substr(begin(i), end(i) - begin(i)); }
    // The bytes of the line end: 2 for CR LF, 1 for LF, 0 for none.
    std::size_t end_len(std::size_t i) const
    {
        std::string_view l = line(i);
        if (l.empty() || l.back() != '\n')
            return 0;
        return l.size() > 1 && l[l.size() - 2] == '\r' ? 2 : 1;
    }
    std::string_view content(std::size_t i) const
    {
        std::string_view l = line(i);
        return l.substr(0, l.size() - end_len(i));
    }

private:
    std::size_t after_line(std::size_t at) const
    {
        std::size_t lf = text_.find('\n', at);
        return lf == std::string::npos ? text_.size() : lf + 1;
    }

    const std::string &text_;
    std::vector<std::size_t> starts_;
};

// A line that sets KEY, as the store reads it.
struct Match {
    std::size_t line;
    std::size_t keep;  // bytes of the line kept before the new value
    bool equals;       // the line has an "=" after the keyword
    bool split;        // the line is longer than one read, and read in pieces
    std::string value; // what the store reads as its value
    std::string word;  // the keyword as written
    std::size_t after_quote = 0; // where what follows a closing quote begins, or 0
};

// The lines that set key, as the store reads the file: through its reader,
// read by read; and the last line that shows key commented out.
struct Found {
    std::vector<Match> matches;
    std::size_t commented = 0; // 1 + that line, or 0 for none
};

bool sets_key(const char *text, std::size_t len, std::uint32_t wanted, VokLine &parsed)
{
    return parse_vok_line(text, len, &parsed) && vok_key_code(parsed.key) == wanted;
}

Found find_key(const std::string &text, const Lines &lines, const std::string &key)
{
    Found found;
    if (text.empty())
        return found;
    std::FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (f == nullptr)
        throw std::bad_alloc();
    VokFile owner(f);
    VokReader reader(f);
    std::uint32_t wanted = vok_key_code(key.c_str());
    std::size_t at = 0, line = 0;
    const char *read;
    while (std::size_t n = reader.next(read)) {
        while (at >= lines.end(line))
            ++line;
        VokLine parsed;
        bool line_start = at == lines.begin(line);
        if (sets_key(read, n, wanted, parsed)) {
            Match m{line, 0, parsed.equals != nullptr, lines.content(line).size() > vok_read_max || !line_start,
                    std::string(parsed.value, parsed.value_len), std::string(parsed.word, parsed.word_len)};
            const char *value = parsed.quote != VokQuote::none ? parsed.value - 1 : parsed.value;
            m.keep = m.equals ? static_cast<std::size_t>(value - read)
                              : static_cast<std::size_t>(parsed.word + parsed.word_len - read);
            if (parsed.quote == VokQuote::closed)
                m.after_quote = static_cast<std::size_t>(parsed.dropped - read);
            found.matches.push_back(std::move(m));
        } else if (line_start && n > 1 && read[0] == '#' && sets_key(read + 1, n - 1, wanted, parsed) &&
                   parsed.equals != nullptr) {
            found.commented = line + 1;
        }
        at += n;
    }
    return found;
}

// The value as it must stand after the "=" for the store to read back
// exactly value: bare where it can, else in double quotes, which the store
// strips (it takes the value to the last quote of the line, so quotes
// inside are kept).
std::string written(const std::string &value, bool crlf, bool text_follows = false)
{
    // On a CR LF line the carriage return of the line end would join it,
    // as would text that follows on the line.
    if (!crlf && !text_follows && vok_bare_value_traps(value.data(), value.size()) == 0)
        return value;
    // The format has no escape: a quote inside that looks like the closing
    // one would read back right but look like a value and a comment.
    if (vok_quote_inside_misleads(value.data(), value.size()))
        refuse("the value " + value + " must be written in double quotes, and a quote inside it followed by " +
               "blanks and \"#\" or another quote would look like the end of the value: write it by hand");
    if (vok_quote_looks_escaped(value.data(), value.size()))
        refuse("the value " + value + " must be written in double quotes, and a backslash before a quote in it " +
               "would look like an escape, which the format does not have: write it by hand");
    return "\"" + value + "\"";
}

// The store reads what stands before the line feed, the carriage return of
// a CR LF line included, in reads of vok_read_max bytes.
void check_fits(const std::string &content, bool crlf, const std::string &key)
{
    std::size_t read = content.size() + (crlf ? 1 : 0);
    if (read > vok_read_max)
        refuse("the line for \"" + key + "\" would be " + std::to_string(read) + " characters long" +
               (crlf ? " with its carriage return" : "") + "; the store reads at most " +
               std::to_string(vok_read_max) + " as one line and would split it into two settings");
}

// One change of the file: the old line at line replaced (or, when
// replaces is false, text put before it), text holding whole lines with
// their line ends.
struct Edit {
    std::size_t line;
    bool replaces;
    std::string text;
};

// The edits of a change, in the order of their lines.
using Change = std::vector<Edit>;

std::string set_line(const Lines &lines, const Match &m, const std::string &key, const std::string &value)
{
    std::string_view content = lines.content(m.line);
    std::string_view end = lines.line(m.line).substr(content.size());
    // The blanks after the "=" that the parser skips may reach into a CR LF
    // line end; the line end stays the line's own.
    std::string keep(content.substr(0, std::min(m.keep, content.size())));
    if (!m.equals)
        keep += " = ";
    // What follows a closing quote, a comment most often, stays; the value
    // then needs its quotes.
    std::string_view after = m.after_quote != 0 ? content.substr(std::min(m.after_quote, content.size())) : "";
    std::string text = keep + written(value, end == "\r\n", !after.empty());
    text.append(after);
    check_fits(text, end == "\r\n", key);
    return text.append(end);
}

std::string commented(const Lines &lines, std::size_t line, const std::string &key)
{
    std::string text = "#";
    text.append(lines.content(line));
    std::string_view end = lines.line(line).substr(lines.content(line).size());
    check_fits(text, end == "\r\n", key);
    return text.append(end);
}

// New lines for key, one for each value in this order, after line after
// (1 + its index, 0 for the top), ending as the file's last line does, so
// that a file of CR LF lines stays one.
void add_lines(Change &c, const Lines &lines, std::size_t after, const std::string &word,
               const std::vector<std::string> &values)
{
    std::size_t n = lines.count();
    bool crlf = n > 0 && lines.end_len(n - 1) == 2;
    std::string text;
    for (const std::string &value : values) {
        std::string line = word + " = " + written(value, crlf);
        check_fits(line, crlf, word);
        text += line + (crlf ? "\r\n" : "\n");
    }
    if (after == 0 || lines.end_len(after - 1) != 0)
        c.push_back({after, false, text});
    else if (!c.empty() && c.back().line == after - 1) // the last line, without a line feed, and changed
        c.back().text += "\n" + text;
    else
        c.push_back({after - 1, true, std::string(lines.line(after - 1)) + "\n" + text});
}

void add_line(Change &c, const Lines &lines, std::size_t after, const std::string &word, const std::string &value)
{
    add_lines(c, lines, after, word, {value});
}

void refuse_split(const std::string &key, const Match &m)
{
    // Changing a line that is read in pieces would cut its rest anew.
    refuse("\"" + key + "\" is set on line " + std::to_string(m.line + 1) + ", which is longer than " +
           std::to_string(vok_read_max) + " characters and so read in pieces: change it by hand");
}

// The key set to exactly values, newest first, as vokgetconf prints them:
// its lines, oldest first, take the oldest values in place; lines left
// over are commented out, and values left over are added after the last
// line of the key.
Change plan_set_all(const Lines &lines, const Found &f, const std::string &key, const std::vector<std::string> &values)
{
    const std::vector<Match> &found = f.matches;
    std::vector<std::string> oldest_first(values.rbegin(), values.rend());
    Change c;
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Match &m = found[i];
        if (i < oldest_first.size() && m.value == oldest_first[i] && !m.split)
            continue;
        if (m.split)
            refuse_split(key, m);
        c.push_back({m.line, true, i < oldest_first.size() ? set_line(lines, m, key, oldest_first[i])
                                                           : commented(lines, m.line, key)});
    }
    if (oldest_first.size() > found.size()) {
        std::vector<std::string> more(oldest_first.begin() + static_cast<long>(found.size()), oldest_first.end());
        std::size_t after = !found.empty() ? found.back().line + 1 : f.commented != 0 ? f.commented : lines.count();
        add_lines(c, lines, after, found.empty() ? key : found.back().word, more);
    }
    return c;
}

// The lines of key whose value reads as one of values, commented out.
Change plan_unset_values(const Lines &lines, const Found &f, const std::string &key,
                         const std::vector<std::string> &values, bool quiet)
{
    Change c;
    for (const Match &m : f.matches) {
        if (std::find(values.begin(), values.end(), m.value) == values.end())
            continue;
        if (m.split)
            refuse_split(key, m);
        c.push_back({m.line, true, commented(lines, m.line, key)});
    }
    if (c.empty() && !quiet)
        std::fprintf(stderr, "voksetconf: \"%s\" has no %s; nothing to unset\n", key.c_str(),
                     values.size() == 1 ? ("value \"" + values[0] + "\"").c_str() : "value of those given");
    return c;
}

Change plan(const std::string &text, const Lines &lines, Op op, const std::string &key,
            const std::vector<std::string> &values, bool quiet)
{
    Found f = find_key(text, lines, key);
    if (op == Op::set_all)
        return plan_set_all(lines, f, key, values);
    const std::vector<Match> &found = f.matches;
    if (op == Op::unset && !values.empty())
        return plan_unset_values(lines, f, key, values, quiet);
    const std::string value = values.empty() ? "" : values[0];
    Change c;

    bool several = found.size() > 1;
    if (several && (op == Op::set || op == Op::unset))
        refuse("\"" + key + "\" has " + std::to_string(found.size()) + " values; say which is meant: --replace-all " +
               "sets it to one value, " +
               (op == Op::set ? "--add adds one more" : "--unset-all removes them all, --unset KEY VALUE those of VALUE"));
    if (found.empty() && (op == Op::unset || op == Op::unset_all)) {
        if (!quiet)
            std::fprintf(stderr, "voksetconf: \"%s\" is not set; nothing to unset\n", key.c_str());
        return c;
    }
    // A value that the store already reads as asked stays as it stands.
    if ((op == Op::set || op == Op::replace_all) && found.size() == 1 && found[0].value == value && !found[0].split)
        return c;

    if (op == Op::add) {
        // The newest value is the last line; the file's own spelling.
        add_line(c, lines, lines.count(), found.empty() ? key : found.back().word, value);
        return c;
    }
    if (found.empty()) {
        // Beside the line that shows the keyword commented out, as the
        // installed file shows every default.
        add_line(c, lines, f.commented != 0 ? f.commented : lines.count(), key, value);
        return c;
    }
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Match &m = found[i];
        if (m.split)
            refuse_split(key, m);
        bool newest = i + 1 == found.size();
        if ((op == Op::set || op == Op::replace_all) && newest)
            c.push_back({m.line, true, set_line(lines, m, key, value)});
        else
            c.push_back({m.line, true, commented(lines, m.line, key)});
    }
    return c;
}

// The new file as pieces: the old text between the edits, and the edits.
std::vector<std::string_view> pieces_of(const std::string &text, const Lines &lines, const Change &c)
{
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    std::string_view all(text);
    for (const Edit &e : c) {
        pieces.push_back(all.substr(at, lines.begin(e.line) - at));
        pieces.push_back(e.text);
        at = e.replaces ? lines.end(e.line) : lines.begin(e.line);
    }
    pieces.push_back(all.substr(at));
    return pieces;
}

std::size_t line_count(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
           (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// A text changed one change after another: its bytes, and for each of its
// lines the line of the text as read that it is, or -1 for a line that a
// change wrote.
struct Draft {
    std::string text;
    std::vector<long> origin;
};

// The draft after change c, planned on it (lines are the draft's).
void apply(Draft &d, const Lines &lines, const Change &c)
{
    std::vector<std::string_view> pieces = pieces_of(d.text, lines, c);
    std::vector<long> origin;
    origin.reserve(d.origin.size());
    std::size_t e = 0;
    for (std::size_t i = 0; i <= lines.count(); ++i) {
        bool replaced = false;
        for (; e < c.size() && c[e].line == i; ++e) {
            for (std::size_t n = line_count(c[e].text); n > 0; --n)
                origin.push_back(-1);
            replaced = replaced || c[e].replaces;
        }
        if (i < lines.count() && !replaced)
            origin.push_back(d.origin[i]);
    }
    std::string text;
    for (std::string_view p : pieces)
        text.append(p);
    d.text = std::move(text);
    d.origin = std::move(origin);
}

// The draft as a change of the text as read, whose lines are lines: each
// run of lines it lost, and the lines written in their place or before the
// next line it kept.
Change against_the_text(const Draft &d, const Lines &lines)
{
    Change c;
    Lines now(d.text);
    std::size_t next = 0;
    std::string written;
    auto flush = [&](std::size_t upto) {
        if (upto > next) {
            c.push_back({next, true, std::move(written)});
            for (std::size_t k = next + 1; k < upto; ++k)
                c.push_back({k, true, ""});
        } else if (!written.empty()) {
            c.push_back({next, false, std::move(written)});
        }
        written.clear();
    };
    for (std::size_t j = 0; j < now.count(); ++j) {
        if (d.origin[j] < 0) {
            written.append(now.line(j));
            continue;
        }
        flush(static_cast<std::size_t>(d.origin[j]));
        next = static_cast<std::size_t>(d.origin[j]) + 1;
    }
    flush(lines.count());
    return c;
}

// Every change, one after the other, on a draft of the text; the whole as
// one change of the text as read.
Change plan_all(const std::string &text, const Lines &lines, const std::vector<Asked> &changes, bool quiet,
                Draft &d)
{
    d.text = text;
    d.origin.resize(lines.count());
    for (std::size_t i = 0; i < lines.count(); ++i)
        d.origin[i] = static_cast<long>(i);
    for (const Asked &a : changes) {
        Lines now(d.text);
        Change c = plan(d.text, now, a.op, a.key, a.values, quiet);
        if (!c.empty())
            apply(d, now, c);
    }
    return against_the_text(d, lines);
}


// diff -u's range: "START,COUNT", or "START" alone for one line; an empty
// range starts at the line before it.
std::string range(std::size_t from, std::size_t count)
{
    if (count == 1)
        return std::to_string(from + 1);
    return std::to_string(count == 0 ? from : from + 1) + "," + std::to_string(count);
}

void put_line(std::string &out, char mark, std::string_view line)
{
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

void put_lines(std::string &out, char mark, std::string_view text)
{
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::size_t len = lf == std::string_view::npos ? text.size() : lf + 1;
        put_line(out, mark, text.substr(0, len));
        text.remove_prefix(len);
    }
}

// The change as a unified diff with three lines of context, as diff -u
// writes it: changes with at most twice the context between them share a
// hunk.
void print_diff(const std::string &path, bool existed, const Lines &lines, const Change &c)
{
    constexpr std::size_t context = 3;
    std::size_t n = lines.count();
    std::string out = "--- " + (existed ? path : std::string("/dev/null")) + "\n+++ " + path + "\n";
    long shift = 0; // lines added before the hunk
    for (std::size_t h = 0; h < c.size();) {
        std::size_t last = h;
        auto end_of = [&c](std::size_t i) { return c[i].line + (c[i].replaces ? 1 : 0); };
        while (last + 1 < c.size() && c[last + 1].line - end_of(last) <= 2 * context)
            ++last;
        std::size_t from = c[h].line >= context ? c[h].line - context : 0;
        std::size_t to = std::min(end_of(last) + context, n);
        long added = 0;
        for (std::size_t e = h; e <= last; ++e)
            added += static_cast<long>(line_count(c[e].text)) - (c[e].replaces ? 1 : 0);
        std::size_t old_count = to - from;
        std::size_t new_count = static_cast<std::size_t>(static_cast<long>(old_count) + added);
        out += "@@ -" + range(from, old_count) + " +" +
               range(static_cast<std::size_t>(static_cast<long>(from) + shift), new_count) + " @@\n";
        std::size_t at = from;
        for (std::size_t e = h; e <= last;) {
            for (; at < c[e].line; ++at)
                put_line(out, ' ', lines.line(at));
            // Edits that follow each other make one run: its old lines,
            // then its new ones.
            std::size_t run = e;
            while (run < last && c[run + 1].line == end_of(run))
                ++run;
            for (std::size_t r = e; r <= run; ++r)
                if (c[r].replaces)
                    put_line(out, '-', lines.line(at++));
            for (std::size_t r = e; r <= run; ++r)
                put_lines(out, '+', c[r].text);
            e = run + 1;
        }
        for (; at < to; ++at)
            put_line(out, ' ', lines.line(at));
        shift += added;
        h = last + 1;
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size())
        vok_stdout_failed();
}

// A keyword that the store would not read as written is refused; one that
// is not built in is probably a typo and gets a warning.
void check_key(const std::string &key, bool quiet)
{
    if (key.empty())
        refuse("the keyword is empty");
    // The store's parser says what it would read of a line of key: the
    // whole key must be its keyword.
    std::string line = key + " = x\n";
    VokLine parsed;
    bool entry = parse_vok_line(line.data(), line.size(), &parsed);
    if (!entry && key[0] == '#')
        refuse("the keyword \"" + key + "\" starts with \"#\": the line would be a comment");
    if (!entry || parsed.word != line.data() || parsed.word_len != key.size() ||
        vok_key_code(parsed.key) != vok_key_code(key.c_str()))
        refuse("the keyword \"" + key + "\" holds a blank, an \"=\" or a byte that is not a graphic "
               "character: the store would not read it as one keyword");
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

void check_value(const std::string &value)
{
    if (value.find('\n') != std::string::npos)
        refuse("the value holds a line feed, which would end the line: a value is one line");
    // What the checker warns of in any writing of the value.
    if (vok_ends_like_a_continuation(value.data(), value.size()))
        refuse("the value ends with a backslash, which would look as if it continued the line: write it by hand");
    VokLookalike l;
    if (vok_find_lookalike(value.data(), value.size(), &l)) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(l.code));
        refuse("the value holds " + std::string(l.what) + " (" + code + "), which " + l.seems +
               " but would be part of the value: write it by hand");
    }
}

struct Command {
    std::string path;
    std::vector<Asked> changes; // one, but with --batch
    bool dry_run = false, quiet = false, batch = false;
};

// Reads the command line into cmd; a status to end with when it is wrong
// or asked only for help or the version, else -1.
int parse_command_line(int ac, char **av, Command &cmd)
{
    const char *conffile = nullptr;
    enum { add = 256, replace_all, set_all, unset, unset_all, version, batch };
    static const option long_options[] = {
        {"add", no_argument, nullptr, add},
        {"replace-all", no_argument, nullptr, replace_all},
        {"set-all", no_argument, nullptr, set_all},
        {"unset", no_argument, nullptr, unset},
        {"unset-all", no_argument, nullptr, unset_all},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, version},
        {"batch", no_argument, nullptr, batch},
        {nullptr, 0, nullptr, 0},
    };
    int c;
    int modes = 0;
    Op op = Op::set;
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
            op = c == add               ? Op::add
                     : c == replace_all ? Op::replace_all
                     : c == set_all     ? Op::set_all
                     : c == unset       ? Op::unset
                                        : Op::unset_all;
            ++modes;
            break;
        default:
            std::fputs(usage_text, stderr);
            return 2;
        }
    }
    int want = op == Op::unset || op == Op::unset_all ? 1 : 2;
    int given = ac - optind;
    bool wrong = cmd.batch ? given != 0 : op == Op::set_all ? given < 2 : op == Op::unset ? given < 1 : given != want;
    if (modes > (cmd.batch ? 0 : 1) || wrong) {
        const char *what = cmd.batch   ? "--batch reads its changes from standard input: give no operation and no KEY"
                           : modes > 1 ? "give at most one of --add, --replace-all, --set-all, --unset and --unset-all"
                           : op == Op::set_all ? "give KEY and at least one VALUE"
                           : op == Op::unset   ? "give KEY, and the VALUEs to unset if not all"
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
    if (!cmd.batch)
        cmd.changes.push_back({op, av[optind], std::vector<std::string>(av + optind + 1, av + ac)});
    cmd.path = vok_conf_path(conffile);
    return -1;
}

// The changes of --batch from standard input: each the operation's name,
// the key, the count of values and the values, each field ended by a zero
// byte (as printf '%s\0' writes them).
std::vector<Asked> read_batch(std::FILE *in)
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
        Op op;
    } ops[] = {{"set", Op::set},         {"add", Op::add},     {"replace-all", Op::replace_all},
               {"set-all", Op::set_all}, {"unset", Op::unset}, {"unset-all", Op::unset_all}};
    std::vector<Asked> changes;
    for (std::size_t at = 0; at < fields.size();) {
        std::size_t number = changes.size() + 1;
        auto bad = [number](const std::string &what) {
            refuse("change " + std::to_string(number) + " on standard input: " + what);
        };
        if (fields.size() - at < 3)
            bad("give the operation, the key and the count of values");
        Asked a;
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
        bool fits = a.op == Op::set_all ? n >= 1 : a.op == Op::unset ? true : a.op == Op::unset_all ? n == 0 : n == 1;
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
    VokLock lock;
    if (!cmd.dry_run) {
        if (!vok_directory_allows_replacing(file, why))
            refuse("cannot change " + cmd.path + ": " + why);
        switch (lock.lock(file, lock_seconds, why)) {
        case VokLock::Result::locked:
            break;
        case VokLock::Result::held:
            refuse("cannot change " + cmd.path + ": its lock " + lock.shown() + " was held by another process for " +
                   std::to_string(lock_seconds) + " seconds; nothing was changed");
        case VokLock::Result::failed:
            refuse("cannot change " + cmd.path + ": " + why);
        }
        vok_remove_stale_temporaries(file.dir.get(), file.name);
    }
    for (int attempt = 1;; ++attempt) {
        VokOldFile old;
        if (!vok_read_old_file(file, old, why))
            refuse(why);
        const Asked &first = cmd.changes.front();
        if (!old.exists && !cmd.batch && (first.op == Op::unset || first.op == Op::unset_all))
            refuse("cannot read " + cmd.path + ": " + std::strerror(ENOENT));
        Lines lines(old.text);
        // Several changes are made one after the other to a draft of the
        // text, and written in one replacement; one is planned on the text
        // as read, which it needs no copy of.
        Draft draft;
        Change change = cmd.changes.size() == 1
                            ? plan(old.text, lines, first.op, first.key, first.values, cmd.quiet)
                            : plan_all(old.text, lines, cmd.changes, cmd.quiet, draft);
        if (cmd.dry_run) {
            if (!change.empty())
                print_diff(cmd.path, old.exists, lines, change);
            return 0;
        }
        if (change.empty())
            return 0;
        if (attempt == 1)
            warn_of_other_names(cmd.path, old);
        std::vector<std::string_view> pieces =
            cmd.changes.size() == 1 ? pieces_of(old.text, lines, change) : std::vector<std::string_view>{draft.text};
        VokReplaced replaced = vok_replace_file(file, old, pieces, why);
        // Once the file is replaced, no failure may say that nothing was
        // done.
        if (replaced == VokReplaced::done || replaced == VokReplaced::unconfirmed)
            vok_stdout_failure_status(changed_unconfirmed);
        switch (replaced) {
        case VokReplaced::done:
            return 0;
        case VokReplaced::failed:
            refuse("cannot write " + cmd.path + ": " + why + "; it was left as it was");
        case VokReplaced::unconfirmed:
            std::fprintf(stderr, "voksetconf: %s was changed, but %s\n", cmd.path.c_str(), why.c_str());
            return changed_unconfirmed;
        case VokReplaced::changed_meanwhile:
            if (attempt == max_attempts)
                refuse("another program changed " + cmd.path + " each time it was read (" +
                       std::to_string(max_attempts) + " times); nothing was changed");
            break;
        }
    }
}

int run(int ac, char **av)
{
    Command cmd;
    int status = parse_command_line(ac, av, cmd);
    if (status >= 0)
        return status;
    try {
        if (cmd.batch)
            cmd.changes = read_batch(stdin);
        for (const Asked &a : cmd.changes) {
            check_key(a.key, cmd.quiet);
            for (const std::string &value : a.values)
                check_value(value);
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
