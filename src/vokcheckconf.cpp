// vokcheckconf: reports, line by line, what the vok configuration file
// really says where that may differ from what its writer meant: cut long
// lines, carriage returns in values, unknown or clashing keywords, quotes,
// zero bytes.  It reads the file through the store's own reader and line
// parser, so it sees exactly what vokgetconf and the installation's
// programs see.

#include "vok_conf.h"
#include "vok_line.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

const char usage_text[] = "usage: vokcheckconf [-q] [-f configfile]\n"
                          "Reports what the vok configuration file says where it may not be what was meant.\n"
                          "  -f PATH  check PATH instead of $VOKCONF or /etc/ax25/vok.conf\n"
                          "  -q       print nothing; only the exit status tells\n"
                          "  -h       print this help\n"
                          "Exit status: 0 no warning, 1 warnings, 2 the file cannot be read.\n";

// One read of the file, as the store makes it.
struct Piece {
    long line;        // physical line (line feeds before it, plus one)
    std::size_t cut;  // characters of the same physical line before it
    std::string bytes;
};

struct Entry {
    long line;
    std::string key;   // as stored
    std::string word;  // the keyword as written, whole
    std::string spelling; // word, case folded
};

struct Finding {
    long line;
    bool warning;
    std::string text;
};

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

std::string folded(const std::string &s)
{
    std::string f = s;
    for (char &c : f)
        c = static_cast<char>(vok_fold_case(static_cast<unsigned char>(c)));
    return f;
}

bool is_blank_text(const char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!vok_is_space(static_cast<unsigned char>(p[i])))
            return false;
    return true;
}

// Edit distance with transpositions (a swap of two neighbours is one edit)
// between two keywords as stored, of at most four characters each.
std::size_t edit_distance(const std::string &a, const std::string &b)
{
    std::size_t d[vok_key_max + 1][vok_key_max + 1];
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The built-in keywords, from the store's own table.
std::vector<std::string> table_keywords()
{
    std::vector<std::string> keys;
    for (char *row = get_vok_def(0); row != nullptr; row = get_vok_def(1)) {
        keys.emplace_back(row, std::strcspn(row, "\t"));
        std::free(row);
    }
    return keys;
}

std::string line_list(const std::vector<long> &lines)
{
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            s += i + 1 == lines.size() ? " and " : ", ";
        s += std::to_string(lines[i]);
    }
    return s;
}

class Checker {
public:
    explicit Checker(std::vector<Piece> pieces) : pieces_(std::move(pieces)), table_(table_keywords()) {}

    std::vector<Finding> run()
    {
        for (std::size_t i = 0; i < pieces_.size(); ++i)
            check_piece(i);
        report_carriage_returns();
        report_repeats();
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding &a, const Finding &b) { return a.line < b.line; });
        return findings_;
    }

private:
    void warn(long line, std::string text) { findings_.push_back({line, true, std::move(text)}); }
    void note(long line, std::string text) { findings_.push_back({line, false, std::move(text)}); }

    void check_piece(std::size_t i)
    {
        const Piece &piece = pieces_[i];
        const std::string &b = piece.bytes;
        // A line of exactly 255 characters leaves its line feed to a read
        // of its own, which cuts nothing.
        if (piece.cut > 0 && b == "\n")
            return;

        VokLine line;
        bool entry = parse_vok_line(b.data(), b.size(), &line);
        std::size_t column = piece.cut + line.text_len + 1;
        if (line.text_len < b.size())
            warn(piece.line, "a zero byte at character " + std::to_string(column) +
                                 " ends the line: the rest of it is ignored");
        if (piece.cut > 0)
            report_cut(piece, entry, line);
        if (!entry)
            return;

        std::string key = line.key;
        std::string value(line.value, line.value_len);
        std::string shown = "keyword " + quoted(key);
        std::string word(line.word, line.word_len);
        entries_.push_back({piece.line, key, word, folded(word)});

        if (key.empty()) {
            if (i == 0 && b.compare(0, 3, "\xef\xbb\xbf") == 0)
                warn(piece.line, "the file starts with a UTF-8 byte-order mark: the first line's keyword is read as "
                                 "the empty keyword");
            else
                warn(piece.line, "the line starts with the byte " + quoted(line.word, 1) +
                                     ", which is not a graphic character: its keyword is empty");
        } else {
            check_keyword(piece.line, key);
        }

        if (line.equals == nullptr) {
            const char *rest = line.word + line.word_len;
            std::size_t n = static_cast<std::size_t>(b.data() + line.text_len - rest);
            if (n > 0 && rest[n - 1] == '\n')
                --n;
            while (n > 0 && vok_is_space(static_cast<unsigned char>(*rest))) {
                ++rest;
                --n;
            }
            if (n == 0)
                note(piece.line, shown + " has no \"=\": its value is empty");
            else
                warn(piece.line, "no \"=\" after " + shown + ": its value is empty and " + quoted(rest, n) +
                                     " is ignored");
        }
        if (line.quote == VokQuote::unclosed)
            warn(piece.line, "the quote that opens the value of " + shown +
                                 " is never closed: the value runs to the end of the line");
        if (line.quote == VokQuote::closed && !is_blank_text(line.dropped, line.dropped_len))
            warn(piece.line, "text after the closing quote of " + shown + " is dropped: " +
                                 quoted(line.dropped, line.dropped_len));
        if (line.quote == VokQuote::none && !value.empty() && value.back() == '\r')
            carriage_returns_.push_back({piece.line, false, "the value of " + shown +
                                                                " ends with a carriage return (the line ends with "
                                                                "CR LF)"});
    }

    void report_cut(const Piece &piece, bool entry, const VokLine &line)
    {
        std::string text = "the line is longer than " + std::to_string(vok_read_max) +
                           " characters: it is cut after character " + std::to_string(piece.cut) + ", and the rest ";
        if (entry)
            text += "is read as keyword " + quoted(line.key) + " with value " + quoted(line.value, line.value_len);
        else
            text += "makes no setting";
        warn(piece.line, text);
    }

    void check_keyword(long line, const std::string &key)
    {
        char *def = def_vok_conf(key.c_str());
        if (def != nullptr) {
            std::free(def);
            return;
        }
        std::string f = folded(key);
        for (const std::string &known : table_)
            if (edit_distance(f, known) == 1) {
                warn(line, "unknown keyword " + quoted(key) + ": did you mean " + quoted(known) + "?");
                return;
            }
        note(line, "keyword " + quoted(key) + " is not a built-in keyword");
    }

    // One finding for the file when every line ends with CR LF, else one
    // for each value that keeps a carriage return.
    void report_carriage_returns()
    {
        if (carriage_returns_.empty())
            return;
        long lines = 0, crlf = 0;
        for (const Piece &p : pieces_) {
            const std::string &b = p.bytes;
            if (!b.empty() && b.back() == '\n') {
                ++lines;
                crlf += b.size() >= 2 && b[b.size() - 2] == '\r';
            }
        }
        if (lines >= 2 && crlf == lines) {
            std::size_t n = carriage_returns_.size();
            warn(1, "every line ends with CR LF (" + std::to_string(lines) + " lines): " +
                        (n == 1 ? std::string("the value of 1 setting ends") :
                                  "the values of " + std::to_string(n) + " settings end") +
                        " with a carriage return");
            return;
        }
        for (Finding &f : carriage_returns_) {
            f.warning = true;
            findings_.push_back(f);
        }
    }

    void report_repeats()
    {
        std::map<std::string, std::vector<const Entry *>> groups;
        for (const Entry &e : entries_)
            groups[folded(e.key)].push_back(&e);
        for (const auto &[stored, group] : groups) {
            if (group.size() < 2)
                continue;
            // Spellings that only the four-character rule makes one keyword:
            // each line is set against the newest earlier line spelt
            // otherwise.  That is the line before it, or, when the two are
            // spelt alike, the one the line before it was set against.
            const Entry *other = nullptr;
            for (std::size_t j = 1; j < group.size(); ++j) {
                const Entry &e = *group[j];
                if (group[j - 1]->spelling != e.spelling)
                    other = group[j - 1];
                if (other != nullptr)
                    warn(e.line, quoted(e.word) + " is the same keyword " + quoted(e.key) + " as " +
                                     quoted(other->word) + " on line " + std::to_string(other->line) +
                                     ", since only four characters count: this line overrides it");
            }
            std::vector<long> lines;
            for (std::size_t j = group.size(); j-- > 0;)
                lines.push_back(group[j]->line);
            const Entry &newest = *group.back();
            note(newest.line, "keyword " + quoted(newest.key) + " is set on lines " + line_list(lines) +
                                  " (newest first): vokgetconf prints every value, and a program that reads one "
                                  "value takes line " +
                                  std::to_string(newest.line) + "'s");
        }
    }

    std::vector<Piece> pieces_;
    std::vector<std::string> table_;
    std::vector<Entry> entries_;
    std::vector<Finding> findings_;
    std::vector<Finding> carriage_returns_;
};

// Reads the file as the store does; false when it cannot be read.
bool read_pieces(const char *path, std::vector<Piece> &pieces)
{
    VokFile fp(std::fopen(path, "r"));
    if (!fp)
        return false;
    VokReader reader(fp.get());
    const char *buf;
    long line = 1;
    std::size_t cut = 0;
    while (std::size_t n = reader.next(buf)) {
        pieces.push_back({line, cut, std::string(buf, n)});
        if (buf[n - 1] == '\n') {
            ++line;
            cut = 0;
        } else {
            cut += n;
        }
    }
    if (reader.failed()) {
        errno = reader.error();
        return false;
    }
    return true;
}

int check(const char *path, bool quiet)
{
    std::vector<Piece> pieces;
    if (!read_pieces(path, pieces)) {
        std::fprintf(stderr, "vokcheckconf: cannot read %s: %s\n", path, std::strerror(errno));
        return 2;
    }
    bool warned = false;
    for (const Finding &f : Checker(std::move(pieces)).run()) {
        warned |= f.warning;
        if (!quiet)
            std::printf("%s:%ld: %s: %s\n", path, f.line, f.warning ? "warning" : "note", f.text.c_str());
    }
    return warned ? 1 : 0;
}

} // namespace

int main(int ac, char **av)
{
    const char *conffile = nullptr;
    bool quiet = false;
    int c;
    // The leading "-" keeps GNU ordering whatever the environment says;
    // there are no operands, so one is an error.
    while ((c = getopt(ac, av, "-f:qh")) != -1) {
        switch (c) {
        case 'f':
            conffile = optarg;
            break;
        case 'q':
            quiet = true;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
        case 1:
            std::fprintf(stderr, "vokcheckconf: unexpected argument %s\n", optarg);
            [[fallthrough]];
        default:
            std::fputs(usage_text, stderr);
            return 2;
        }
    }
    if (optind < ac) {
        std::fprintf(stderr, "vokcheckconf: unexpected argument %s\n", av[optind]);
        std::fputs(usage_text, stderr);
        return 2;
    }

    try {
        int status = check(vok_conf_path(conffile), quiet);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "vokcheckconf: write error: %s\n", std::strerror(errno));
            return 2;
        }
        return status;
    } catch (const std::bad_alloc &) {
        std::fputs("vokcheckconf: out of memory\n", stderr);
        return 2;
    }
}
