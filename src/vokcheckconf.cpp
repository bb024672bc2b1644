// vokcheckconf: reports, line by line, what vok configuration files really
// say where that may differ from what their writers meant: cut long lines,
// carriage returns and control bytes in values, comments and blanks that
// belong to a value, unknown or clashing keywords, quotes, zero bytes.  It
// reads each file through the store's own reader and line parser, so it
// sees exactly what vokgetconf and the installation's programs see.
//
// It reads a file once, writes the findings of a line as soon as the line
// has been read, and keeps only what later lines need, per keyword; the
// findings about the whole file come after those of the lines.

#include "version.h"
#include "vok_conf.h"
#include "vok_keywords.h"
#include "vok_line.h"
#include "vok_stdout.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

const char usage_text[] =
    "usage: vokcheckconf [-q] [-f configfile] [FILE]...\n"
    "Reports what vok configuration files say where it may not be what was meant.\n"
    "With no FILE, checks $VOKCONF or else /etc/ax25/vok.conf; - is standard input.\n"
    "  -f PATH    check PATH\n"
    "  -q         print nothing; only the exit status tells\n"
    "  -h, --help print this help\n"
    "  --version  print the version\n"
    "Exit status: 0 no warning, 1 warnings, 2 a file cannot be read or the run failed.\n";

// How many names or line numbers a finding lists before it counts the rest.
constexpr std::size_t listed = 5;

// A text of the file as C would write it, so that blanks at its end,
// carriage returns and bytes outside ASCII show.
std::string quoted(const char *p, std::size_t n)
{
    std::string s = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c == '\r') {
            s += "\\r";
        } else if (c == '\t') {
            s += "\\t";
        } else if (c >= 0x20 && c < 0x7f) {
            s += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return s + "\"";
}

std::string quoted(const std::string &s) { return quoted(s.data(), s.size()); }


bool is_blank_text(const char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!vok_is_space(static_cast<unsigned char>(p[i])))
            return false;
    return true;
}

// 1249997 as "1,249,997".
std::string count_text(long n)
{
    std::string digits = std::to_string(n), s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            s += ',';
        s += digits[i];
    }
    return s;
}

// "a, b and c", or "a, b, c and 12 more" when there were more than shown.
std::string list_text(const std::vector<std::string> &items, long total)
{
    std::string s;
    long rest = total - static_cast<long>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            s += i + 1 == items.size() && rest == 0 ? " and " : ", ";
        s += items[i];
    }
    if (rest > 0)
        s += " and " + count_text(rest) + " more";
    return s;
}

struct Finding {
    long line;
    bool warning;
    std::string text;
};

// What later lines need to know of one keyword.
struct KeyState {
    long count = 0;
    long newest[listed - 1] = {}; // the newest lines, newest at (count - 1) % (listed - 1)
    std::string newest_key;       // as stored on the newest line
    std::string last_word;        // as written on the newest line
    std::string last_spelling;    // last_word, case folded
    long last_line = 0;
    std::string other_word;       // the newest line spelt otherwise
    long other_line = 0;
    long first_line = 0;
    std::string first_key;        // as stored on the first line
    bool checked = false;         // built_in and close are known
    bool built_in = false;
    std::vector<std::string> close; // built-in keywords one edit away, in table order
    bool misread = false;         // a line was warned of as a short keyword's
};

// A setting whose value ends with a carriage return, for the findings
// about the file's line ends.
struct CarriageReturn {
    long line;
    std::string key;
};

class Checker {
public:
    Checker(const std::string &path, bool quiet, const std::vector<std::string> &table)
        : path_(path), quiet_(quiet), table_(table)
    {
    }

    // One read of the file: line is its physical line, cut the characters of
    // that line before it.
    void check_read(const char *b, std::size_t n, long line, std::size_t cut)
    {
        count_line_ends(b, n);
        check_piece(b, n, line, cut);
        // The first line feed tells that the carriage returns of the first
        // line are in it, not line ends of a file that has none.
        if (!seen_lf_ && b[n - 1] == '\n') {
            seen_lf_ = true;
            for (const Finding &f : first_line_crs_)
                emit(f.line, f.warning, f.text);
            first_line_crs_.clear();
        }
    }

    void check_piece(const char *b, std::size_t n, long line, std::size_t cut)
    {
        // A line of exactly 255 characters leaves its line feed to a read
        // of its own, which cuts nothing.
        if (cut > 0 && n == 1 && b[0] == '\n')
            return;
        VokLine parsed;
        bool entry = parse_vok_line(b, n, &parsed);
        std::size_t column = cut + parsed.text_len + 1;
        if (parsed.text_len < n)
            warn(line, "a zero byte at character " + std::to_string(column) +
                           " ends the line: the rest of it is ignored");
        if (cut > 0) {
            report_cut(line, cut, entry, parsed);
            if (entry)
                remember(line, parsed);
            return;
        }
        if (!entry)
            return;
        remember(line, parsed);
        if (parsed.key[0] == '\0') {
            report_empty_keyword(b, n, line, parsed);
            return;
        }
        check_keyword(line, parsed);
        check_value(b, line, cut, parsed);
    }

    // The findings about the whole file, after the last read.
    void finish()
    {
        report_line_ends();
        for (auto &[word, state] : keys_)
            report_keyword(state);
        std::stable_sort(at_end_.begin(), at_end_.end(),
                         [](const Finding &a, const Finding &b) { return a.line < b.line; });
        for (const Finding &f : at_end_)
            emit(f.line, f.warning, f.text);
    }

    bool warned() const { return warned_; }

private:
    void emit(long line, bool warning, const std::string &text)
    {
        warned_ |= warning;
        if (!quiet_ && std::printf("%s:%ld: %s: %s\n", path_.c_str(), line, warning ? "warning" : "note",
                                   text.c_str()) < 0)
            vok_stdout_failed();
    }
    void warn(long line, const std::string &text) { emit(line, true, text); }
    void note(long line, const std::string &text) { emit(line, false, text); }
    void warn_at_end(long line, std::string text) { at_end_.push_back({line, true, std::move(text)}); }
    void note_at_end(long line, std::string text) { at_end_.push_back({line, false, std::move(text)}); }

    static std::string shown(const VokLine &parsed) { return "keyword " + quoted(parsed.key); }

    void count_line_ends(const char *b, std::size_t n)
    {
        if (b[n - 1] == '\n') {
            if (n >= 2 && b[n - 2] == '\r')
                ++crlf_lines_;
            else
                ++lf_lines_;
        }
        for (std::size_t i = 0; i < n; ++i)
            if (b[i] == '\r' && (i + 1 == n || b[i + 1] != '\n'))
                ++bare_crs_;
    }

    void report_cut(long line, std::size_t cut, bool entry, const VokLine &parsed)
    {
        std::string text = "the line is longer than " + std::to_string(vok_read_max) +
                           " characters: it is cut after character " + std::to_string(cut) + ", and the rest ";
        if (entry)
            text += "is read as keyword " + quoted(parsed.key) + " with value " +
                    quoted(parsed.value, parsed.value_len);
        else
            text += "makes no setting";
        warn(line, text);
    }

    void report_empty_keyword(const char *b, std::size_t n, long line, const VokLine &parsed)
    {
        if (line == 1 && n >= 3 && std::memcmp(b, "\xef\xbb\xbf", 3) == 0)
            warn(line, "the file starts with a UTF-8 byte-order mark: the first line's keyword is read as the "
                       "empty keyword");
        else
            warn(line, "the line starts with the byte " + quoted(parsed.word, 1) +
                           ", which is not a graphic character: its keyword is empty");
    }

    // Keeps what the findings about repeated keywords need, and warns at
    // once when a spelling makes this line the same keyword as another.
    void remember(long line, const VokLine &parsed)
    {
        KeyState &k = keys_[vok_key_word(parsed.key)];
        std::string word(parsed.word, parsed.word_len);
        std::string spelling = vok_folded(word);
        if (k.count > 0 && k.last_spelling != spelling) {
            k.other_word = k.last_word;
            k.other_line = k.last_line;
        }
        if (k.other_line != 0)
            warn(line, quoted(word) + " is the same keyword " + quoted(parsed.key) + " as " + quoted(k.other_word) +
                           " on line " + std::to_string(k.other_line) +
                           ", since only four characters count: this line overrides it");
        if (k.count == 0) {
            k.first_line = line;
            k.first_key = parsed.key;
        }
        k.newest[k.count % (listed - 1)] = line;
        ++k.count;
        k.newest_key = parsed.key;
        k.last_word = std::move(word);
        k.last_spelling = std::move(spelling);
        k.last_line = line;
    }

    void check_keyword(long line, const VokLine &parsed)
    {
        KeyState &k = keys_[vok_key_word(parsed.key)];
        std::string key = parsed.key;
        if (!k.checked) {
            k.checked = true;
            k.built_in = vok_is_built_in(key);
            if (!k.built_in)
                k.close = vok_close_keywords(table_, key);
        }
        if (k.built_in)
            return;
        if (!k.close.empty()) {
            warn(line, "unknown keyword " + quoted(key) + ": did you mean " + vok_either(k.close) + "?");
            return;
        }
        // A keyword of fewer than four characters matches only itself, so a
        // longer word that begins with one is another keyword.
        std::string word = vok_folded(std::string(parsed.word, parsed.word_len));
        for (const std::string &known : table_)
            if (known.size() < vok_key_max && word.size() > known.size() && word.starts_with(known)) {
                warn(line, quoted(parsed.word, parsed.word_len) + " is read as keyword " + quoted(key) + ", not " +
                               quoted(known) + ": a keyword of fewer than four characters matches only itself");
                k.misread = true;
                return;
            }
    }

    void check_value(const char *b, long line, std::size_t cut, const VokLine &parsed)
    {
        std::string what = "the value of " + shown(parsed);
        if (parsed.equals == nullptr) {
            const char *rest = parsed.word + parsed.word_len;
            std::size_t len = static_cast<std::size_t>(b + parsed.text_len - rest);
            if (len > 0 && rest[len - 1] == '\n')
                --len;
            while (len > 0 && vok_is_space(static_cast<unsigned char>(*rest))) {
                ++rest;
                --len;
            }
            if (len == 0)
                note(line, shown(parsed) + " has no \"=\": its value is empty");
            else
                warn(line, "no \"=\" after " + shown(parsed) + ": its value is empty and " + quoted(rest, len) +
                               " is ignored");
            return;
        }
        const char *between = parsed.word + parsed.word_len;
        if (!is_blank_text(between, static_cast<std::size_t>(parsed.equals - between))) {
            const char *p = between;
            const char *e = parsed.equals;
            while (vok_is_space(static_cast<unsigned char>(*p)))
                ++p;
            while (vok_is_space(static_cast<unsigned char>(e[-1])))
                --e;
            warn(line, quoted(p, static_cast<std::size_t>(e - p)) + " between " + shown(parsed) +
                           " and \"=\" is ignored: the value is what follows the \"=\"");
        }

        const char *v = parsed.value;
        std::size_t len = parsed.value_len;
        bool crlf = false;
        if (parsed.quote == VokQuote::none && len > 0 && v[len - 1] == '\r' && b[parsed.text_len - 1] == '\n') {
            crlf = true;
            if (early_crs_.size() < listed && lf_lines_ == 0)
                early_crs_.push_back({line, parsed.key});
            if (lf_lines_ == 0)
                ++early_cr_count_;
            else
                warn(line, what + " ends with a carriage return (the line ends with CR LF)");
        }
        check_control_bytes(line, what, v, crlf ? len - 1 : len);
        if (parsed.quote == VokQuote::unclosed)
            warn(line, "the quote that opens " + what + " is never closed: the value runs to the end of the line");
        if (parsed.quote == VokQuote::closed && !is_blank_text(parsed.dropped, parsed.dropped_len))
            warn(line, "text after the closing quote of " + shown(parsed) + " is dropped: " +
                           quoted(parsed.dropped, parsed.dropped_len));
        if (parsed.quote != VokQuote::none)
            return;
        // What an unquoted value keeps that its writer may not have meant.
        std::size_t end = crlf ? len - 1 : len;
        for (std::size_t i = 1; i < end; ++i)
            if (v[i] == '#' && vok_is_blank(static_cast<unsigned char>(v[i - 1]))) {
                warn(line, "the \"#\" at character " + std::to_string(cut + (v + i - b) + 1) +
                               " does not start a comment: " + quoted(v + i, end - i) + " is part of " + what);
                break;
            }
        std::size_t blanks = 0;
        while (blanks < end && vok_is_blank(static_cast<unsigned char>(v[end - 1 - blanks])))
            ++blanks;
        if (blanks > 0 && blanks < end)
            warn(line, what + " ends in " + std::to_string(blanks) + (blanks == 1 ? " blank" : " blanks") +
                           ", which belong to it: " + quoted(v, end) + "; quote the value to keep them on purpose");
        if (end > 0 && v[0] == '\'')
            warn(line, what + " starts with a single quote, which is kept: the value is " + quoted(v, end) +
                           "; only double quotes quote");
    }

    // Control bytes reach a terminal raw when vokgetconf prints the value.
    void check_control_bytes(long line, const std::string &what, const char *v, std::size_t len)
    {
        std::size_t first = len, count = 0;
        bool carriage_return = false;
        for (std::size_t i = 0; i < len; ++i) {
            unsigned char c = static_cast<unsigned char>(v[i]);
            if (vok_is_control(c)) {
                if (count++ == 0)
                    first = i;
                carriage_return |= c == '\r';
            }
        }
        if (count == 0)
            return;
        std::string byte = v[first] == '\r' ? "a carriage return" : "the control byte " + quoted(v + first, 1);
        std::string more = count > 1 ? " (and " + count_text(static_cast<long>(count - 1)) + " more)" : "";
        std::string text = what + " holds " + byte + more +
                           ": vokgetconf prints it raw, and on a terminal it can hide or rewrite what is shown";
        if (seen_lf_ || !carriage_return)
            warn(line, text);
        else if (first_line_crs_.size() < listed)
            first_line_crs_.push_back({line, true, std::move(text)});
        else
            warned_ = true;
    }

    void report_line_ends()
    {
        bool cr_alone = lf_lines_ == 0 && crlf_lines_ == 0 && bare_crs_ > 0;
        for (const Finding &f : first_line_crs_)
            if (!cr_alone)
                warn_at_end(f.line, f.text);
        if (cr_alone) {
            warn_at_end(1, "the file has no line feed but " + count_text(bare_crs_) +
                               (bare_crs_ == 1 ? " carriage return" : " carriage returns") +
                               ": lines that end with CR alone are one line to the store");
            return;
        }
        if (early_cr_count_ == 0)
            return;
        std::vector<std::string> names;
        for (const CarriageReturn &c : early_crs_)
            names.push_back("keyword " + quoted(c.key) + " (line " + std::to_string(c.line) + ")");
        std::string values = early_cr_count_ == 1 ? "the value of " : "the values of ";
        values += list_text(names, early_cr_count_);
        values += early_cr_count_ == 1 ? " ends" : " end";
        if (lf_lines_ == 0 && crlf_lines_ >= 2)
            warn_at_end(1, "every line ends with CR LF (" + count_text(crlf_lines_) + " lines): " + values +
                               " with a carriage return");
        else
            warn_at_end(early_crs_.front().line, values + " with a carriage return (the line ends with CR LF)");
    }

    void report_keyword(const KeyState &k)
    {
        // Said once for the keyword, however many lines set it.
        if (k.checked && !k.built_in && k.close.empty() && !k.misread) {
            std::string text = "keyword " + quoted(k.first_key) + " is not a built-in keyword";
            if (k.count > 1)
                text += " (set on " + count_text(k.count - 1) + (k.count == 2 ? " more line)" : " more lines)");
            note_at_end(k.first_line, text);
        }
        if (k.count < 2)
            return;
        // The newest lines, newest first; with more lines than can be shown,
        // one less and how many more.
        long shown_lines = k.count <= static_cast<long>(listed - 1) ? k.count : static_cast<long>(listed - 2);
        std::vector<std::string> lines;
        for (long i = 0; i < shown_lines; ++i)
            lines.push_back(std::to_string(k.newest[(k.count - 1 - i) % (listed - 1)]));
        note_at_end(k.last_line, "keyword " + quoted(k.newest_key) + " is set on lines " + list_text(lines, k.count) +
                                     " (newest first): vokgetconf prints every value, and a program that reads "
                                     "one value takes line " +
                                     std::to_string(k.last_line) + "'s");
    }

    const std::string &path_;
    bool quiet_;
    const std::vector<std::string> &table_;
    bool warned_ = false;
    std::unordered_map<std::uint32_t, KeyState> keys_;
    std::vector<Finding> at_end_;
    long lf_lines_ = 0, crlf_lines_ = 0, bare_crs_ = 0;
    bool seen_lf_ = false;
    std::vector<Finding> first_line_crs_; // findings of carriage returns before the first line feed
    std::vector<CarriageReturn> early_crs_;
    long early_cr_count_ = 0;
};

enum Status { clean = 0, warnings = 1, trouble = 2 };

// Checks one file; "-" is standard input.
Status check(const std::string &path, bool quiet, const std::vector<std::string> &table)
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
    Checker checker(path, quiet, table);
    VokReader reader(fp);
    const char *b;
    long line = 1;
    std::size_t cut = 0;
    while (std::size_t n = reader.next(b)) {
        checker.check_read(b, n, line, cut);
        if (b[n - 1] == '\n') {
            ++line;
            cut = 0;
        } else {
            cut += n;
        }
    }
    if (reader.failed()) {
        std::fprintf(stderr, "vokcheckconf: cannot read %s: %s\n", path.c_str(), std::strerror(reader.error()));
        return trouble;
    }
    checker.finish();
    return checker.warned() ? warnings : clean;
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
            std::printf("vokcheckconf %d.%02d%c\n", VOK_VERSION_MAJOR, VOK_VERSION_MINOR, VOK_VERSION_RELEASE);
            return clean;
        default:
            usage_error();
        }
    }
    for (; optind < ac; ++optind)
        files.emplace_back(av[optind]);
    if (files.empty())
        files.emplace_back(vok_conf_path(nullptr));

    std::vector<std::string> table = vok_table_keywords();
    Status status = clean;
    for (const std::string &path : files)
        status = std::max(status, check(path, quiet, table));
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
