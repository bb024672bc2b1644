// The checker's rules: line by line, what a vok configuration file really
// says where that may differ from what its writer meant: cut long lines,
// carriage returns and control bytes in values, comments and blanks that
// belong to a value, unknown or clashing keywords, quotes, zero bytes,
// look-alike characters and the mistakes of hand editing.

#include "vok_checker.h"

#include "vok_conf.h"
#include "vok_format.h"
#include "vok_keywords.h"
#include "vok_reader.h"
#include "vok_stdout.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Line numbers and counts: 64 bits on every architecture, so that a file of
// more than 2^31 lines is counted right on a 32-bit one too.
using Count = std::int64_t;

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
std::string count_text(Count n)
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
std::string list_text(const std::vector<std::string> &items, Count total)
{
    std::string s;
    Count rest = total - static_cast<Count>(items.size());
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
    Count line;
    bool warning;
    std::string text;
};

// Where the findings go: written at once, and counted, so that a file that
// never ends (a device, a stream) cannot make them run forever, and a run
// whose output fails stops at once.
class Findings {
public:
    Findings(const std::string &path, bool quiet) : path_(path), quiet_(quiet) {}

    void emit(Count line, bool warning, const std::string &text)
    {
        warned_ |= warning;
        if (quiet_) {
            // The status is known with the first warning.
            stop_ |= warning;
            return;
        }
        if (std::printf("%s:%" PRId64 ": %s: %s\n", path_.c_str(), line, warning ? "warning" : "note", text.c_str()) < 0 ||
            std::ferror(stdout)) {
            vok_stdout_failed();
            failed_ = stop_ = true;
        }
    }

    // A finding of a line.  A file gets at most max_shown warnings and,
    // apart from them, max_shown notes, so that notes never take the room
    // of a warning; past max_noted notes, which only a file without end
    // gives, the check stops.
    void of_line(Count line, bool warning, const std::string &text)
    {
        if (stop_)
            return;
        if (warning) {
            emit(line, true, text);
            if (++warnings_ == max_shown)
                stop(line, "stopping after " + std::to_string(max_shown) + " warnings");
            return;
        }
        ++notes_;
        if (notes_ <= max_shown)
            emit(line, false, text);
        if (notes_ == max_shown)
            emit(line, false, "that makes " + std::to_string(max_shown) +
                                  " notes: the notes of later lines are not shown, their warnings are");
        if (notes_ == max_noted)
            stop(line, "stopping after " + count_text(max_noted) + " notes");
    }

    // Stops the check of the file, saying why.
    void stop(Count line, const std::string &why)
    {
        if (!stop_)
            emit(line, false, why + ": the rest of the file is not checked");
        stop_ = true;
    }

    bool stopped() const { return stop_; }
    bool failed() const { return failed_; }
    bool warned() const { return warned_; }

    static constexpr std::int64_t max_shown = 200;
    static constexpr std::int64_t max_noted = 1000000;

private:
    const std::string &path_;
    bool quiet_;
    bool warned_ = false, stop_ = false, failed_ = false;
    std::int64_t warnings_ = 0, notes_ = 0;
};

// Words longer than a stored keyword, kept for the findings that name them,
// in chunks that never move, so that growing costs no copy.  (A
// std::string for each would take 32 bytes besides the word, and a heap
// block of its own past 15 characters; a file of long distinct keywords
// keeps one word for each.)
class Words {
public:
    // A reference to a copy of the word; 0 stands for none.
    std::uint32_t keep(const char *word, std::size_t len)
    {
        len = std::min<std::size_t>(len, 255);
        if (chunks_.empty() || used_ + len + 1 > chunk_size) {
            chunks_.emplace_back(new char[chunk_size]);
            used_ = 0;
        }
        char *at = chunks_.back().get() + used_;
        at[0] = static_cast<char>(len);
        std::memcpy(at + 1, word, len);
        std::uint32_t ref = static_cast<std::uint32_t>((chunks_.size() - 1) * chunk_size + used_ + 1);
        used_ += len + 1;
        return ref;
    }
    std::string get(std::uint32_t ref) const
    {
        const char *at = chunks_[(ref - 1) / chunk_size].get() + (ref - 1) % chunk_size;
        return std::string(at + 1, static_cast<unsigned char>(at[0]));
    }

private:
    static constexpr std::size_t chunk_size = 65536;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = 0;
};

// What the checker keeps of a keyword it has seen once: no more than the
// store distinguishes (the four stored characters) and the first line.
// (Twenty bytes, of four-byte members: its line in two halves.)
struct FirstSight {
    char key[vok_key_max];  // the stored keyword as written, zero padded
    std::uint32_t word;     // the whole word when longer than the key, in Words
    std::uint32_t flags;
    std::uint32_t line_low, line_high;

    std::string stored() const { return std::string(key, strnlen(key, vok_key_max)); }
    std::uint64_t line() const { return std::uint64_t{line_high} << 32 | line_low; }
};

enum : std::uint32_t {
    built_in = 1,
    quoted_key = 2, // the word starts with a quote, which the keyword keeps
    has_close = 4,  // not built in, but one edit from built-in keywords
    misread = 8,    // a longer word that starts with a short built-in keyword
    said = quoted_key | has_close | misread, // its lines are warned of
};

// The first sights, kept in the order of the file in blocks that never
// move, their keywords' codes beside them in the same order, and an index
// of open addressing over the codes.  A probe reads the index and the
// codes, which are small and dense, and a record only for the keyword it
// finds.  The index is all that grows by doubling, at four bytes a slot.
class FirstSights {
public:
    FirstSight *find(std::uint32_t code)
    {
        if (slots_.empty())
            return nullptr;
        for (std::size_t i = home(code);; i = (i + 1) & mask_) {
            std::uint32_t record = slots_[i];
            if (record == 0)
                return nullptr;
            if (codes_[record - 1] == code)
                return &records_[record - 1];
        }
    }
    // Adds the first sight of a keyword that find did not find.
    FirstSight &add(std::uint32_t code, const FirstSight &f)
    {
        // At most four slots in five are used, so that probes stay short.
        if (5 * (records_.size() + 1) > 4 * slots_.size())
            grow();
        records_.push_back(f);
        codes_.push_back(code);
        place(code, static_cast<std::uint32_t>(records_.size()));
        return records_.back();
    }
    // Visits each keyword's code and first sight, in the order of the file.
    template <class Visit> void each(Visit visit) const
    {
        for (std::size_t i = 0; i < records_.size(); ++i)
            visit(codes_[i], records_[i]);
    }

private:
    // The high bits of a multiplicative hash: the low ones of a keyword's
    // code are its first character alone.
    std::size_t home(std::uint32_t code) const
    {
        return static_cast<std::size_t>((std::uint64_t{code} * 0x9e3779b97f4a7c15u) >> shift_);
    }
    void place(std::uint32_t code, std::uint32_t record)
    {
        std::size_t i = home(code);
        while (slots_[i] != 0)
            i = (i + 1) & mask_;
        slots_[i] = record;
    }
    void grow()
    {
        std::vector<std::uint32_t> old(slots_.empty() ? 64 : 2 * slots_.size(), 0);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        shift_ = 64;
        for (std::size_t n = slots_.size(); n > 1; n >>= 1)
            --shift_;
        for (std::uint32_t record : old)
            if (record != 0)
                place(codes_[record - 1], record);
    }

    std::deque<FirstSight> records_;
    std::deque<std::uint32_t> codes_;
    std::vector<std::uint32_t> slots_; // 1 + the place of a record, or 0 for none
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

// What the checker keeps of a keyword set on more than one line.
struct Repeat {
    std::uint64_t count = 0;
    std::uint64_t newest[listed - 1] = {}; // newest at (count - 1) % (listed - 1)
    char newest_key[vok_key_max + 1] = {};
    std::string last_word;
    Count last_line = 0;
};

// A setting whose value ends with a carriage return, for the findings
// about the file's line ends.
struct CarriageReturn {
    Count line;
    std::string key;
};

// The line ends of the file: CR LF, LF and carriage returns alone.
struct LineEnds {
    Count lf = 0, crlf = 0, bare_cr = 0;

    void count(const char *b, std::size_t n)
    {
        if (b[n - 1] == '\n') {
            if (n >= 2 && b[n - 2] == '\r')
                ++crlf;
            else
                ++lf;
        }
        const char *end = b + n;
        for (const char *p = b; (p = static_cast<const char *>(std::memchr(p, '\r', static_cast<std::size_t>(end - p))));
             ++p)
            if (p + 1 == end || p[1] != '\n')
                ++bare_cr;
    }
};

// The pieces of one line of the file that is longer than one read: the
// store reads each piece as a line of its own.
struct Pieces {
    Count line = 0;
    bool first_cut = false;             // the first piece is a setting whose text runs to the cut
    Count count = 0;                     // pieces after the first
    std::vector<std::size_t> cuts;      // where the first few later pieces begin
    std::vector<std::string> become;    // what they are read as
    Count settings = 0;                  // later pieces that make a setting

    void clear() { *this = Pieces{}; }
};

// What the checker keeps of the keywords of a file: no more than the store
// distinguishes of each, the first line, and more only for a keyword set on
// several lines; and the notes about them at the end, bounded.
class Keywords {
public:
    // Keeps what later lines and the findings about repeated keywords need,
    // and warns once for each pair of spellings that make one keyword.
    FirstSight &remember(Count line, const VokLine &parsed, Findings &out)
    {
        std::uint32_t code = vok_key_code(parsed.key);
        FirstSight *f = firsts_.find(code);
        if (f == nullptr) {
            FirstSight fresh{{}, 0, 0, static_cast<std::uint32_t>(line),
                             static_cast<std::uint32_t>(static_cast<std::uint64_t>(line) >> 32)};
            std::memcpy(fresh.key, parsed.key, strnlen(parsed.key, vok_key_max));
            if (parsed.word_len > vok_key_max)
                fresh.word = words_.keep(parsed.word, parsed.word_len);
            return firsts_.add(code, fresh);
        }
        Repeat &r = repeats_[code];
        if (r.count == 0) {
            r.count = 1;
            r.newest[0] = f->line();
            std::memcpy(r.newest_key, f->key, vok_key_max);
            r.last_word = f->word != 0 ? words_.get(f->word) : f->stored();
            r.last_line = static_cast<Count>(f->line());
        }
        std::string_view word(parsed.word, parsed.word_len);
        // (The pieces of one cut line are told of by the finding about the
        // cut.)
        if (line != r.last_line && !same_spelling(word, r.last_word) &&
            pairs_.insert(spelling_pair(vok_folded(std::string(word)), vok_folded(r.last_word))).second)
            out.of_line(line, true, quoted(word.data(), word.size()) + " is the same keyword " + quoted(parsed.key) + " as " + quoted(r.last_word) +
                           " on line " + std::to_string(r.last_line) +
                           ", since only four characters count: both lines set it, a program that reads one value "
                           "takes this line's, and vokgetconf prints both");
        // The pieces of a long line are settings of one line: counted once.
        if (line != r.last_line) {
            r.newest[r.count % (listed - 1)] = static_cast<std::uint64_t>(line);
            ++r.count;
        }
        std::memcpy(r.newest_key, parsed.key, vok_key_max + 1);
        r.last_word.assign(word);
        r.last_line = line;
        return *f;
    }

    // The notes about keywords: not built in, and set on several lines.
    // Only the first max_keyword_notes of each kind, by line, are kept; the
    // rest are counted in one note.
    void report(std::vector<Finding> &at_end) const
    {
        // The first sights come in the order of the file: the first of them
        // are those of the smallest lines.
        std::vector<Finding> unknown;
        std::uint64_t unknown_count = 0;
        firsts_.each([&](std::uint32_t code, const FirstSight &f) {
            if ((f.flags & (built_in | said)) != 0 || f.key[0] == '\0')
                return;
            if (++unknown_count > max_keyword_notes)
                return;
            std::string text = "keyword " + quoted(f.stored()) + " is not a built-in keyword";
            auto r = repeats_.find(code);
            if (r != repeats_.end() && r->second.count >= 2)
                text += " (set on " + count_text(static_cast<Count>(r->second.count - 1)) +
                        (r->second.count == 2 ? " more line)" : " more lines)");
            unknown.push_back({static_cast<Count>(f.line()), false, std::move(text)});
        });
        at_end.insert(at_end.end(), unknown.begin(), unknown.end());
        if (unknown_count > unknown.size())
            at_end.push_back({unknown.back().line, false,
                              "and " + count_text(static_cast<Count>(unknown_count - unknown.size())) +
                                  " more keywords that are not built-in keywords"});

        std::vector<std::pair<std::uint64_t, const Repeat *>> repeated;
        std::uint64_t repeated_count = 0;
        for (const auto &[code, r] : repeats_) {
            if (r.count < 2)
                continue;
            ++repeated_count;
            keep_first(repeated, {static_cast<std::uint64_t>(r.last_line), &r});
        }
        std::sort(repeated.begin(), repeated.end());
        for (const auto &[line, r] : repeated)
            report_repeat(*r, at_end);
        if (repeated_count > repeated.size())
            at_end.push_back({repeated.back().second->last_line, false,
                              "and " + count_text(static_cast<Count>(repeated_count - repeated.size())) +
                                  " more keywords set on several lines"});
    }

    // Keeps in list the max_keyword_notes items of the smallest lines.
    template <class Item> static void keep_first(std::vector<Item> &list, Item item)
    {
        auto later = [](const Item &a, const Item &b) { return a.first < b.first; };
        if (list.size() < max_keyword_notes) {
            list.push_back(item);
            std::push_heap(list.begin(), list.end(), later);
        } else if (item.first < list.front().first) {
            std::pop_heap(list.begin(), list.end(), later);
            list.back() = item;
            std::push_heap(list.begin(), list.end(), later);
        }
    }

    static void report_repeat(const Repeat &r, std::vector<Finding> &at_end)
    {
        // The newest lines, newest first; with more lines than can be shown,
        // one less and how many more.
        Count count = static_cast<Count>(r.count);
        Count shown_lines = count <= static_cast<Count>(listed - 1) ? count : static_cast<Count>(listed - 2);
        std::vector<std::string> lines;
        for (Count i = 0; i < shown_lines; ++i)
            lines.push_back(std::to_string(r.newest[static_cast<std::size_t>(count - 1 - i) % (listed - 1)]));
        at_end.push_back({r.last_line, false,
                          "keyword " + quoted(r.newest_key) + " is set on lines " + list_text(lines, count) +
                              " (newest first): vokgetconf prints every value, and a program that reads one value "
                              "takes line " +
                              std::to_string(r.last_line) + "'s"});
    }

private:
    // At most this many notes of each kind about the keywords of a file
    // come at its end; the rest are counted.
    static constexpr std::size_t max_keyword_notes = 100;

    FirstSights firsts_;
    Words words_;
    std::unordered_map<std::uint32_t, Repeat> repeats_;
    std::unordered_set<std::string> pairs_; // pairs of spellings already warned of

    // Whether two words are one spelling, without regard to case.
    static bool same_spelling(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        // Most often a keyword is spelt the same way each time.
        if (std::memcmp(a.data(), b.data(), a.size()) == 0)
            return true;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (vok_fold_case(static_cast<unsigned char>(a[i])) != vok_fold_case(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }

    // Two spellings, case folded, in one order, as one text.
    static std::string spelling_pair(const std::string &a, const std::string &b)
    {
        const std::string &low = std::min(a, b), &high = std::max(a, b);
        std::string pair = low;
        pair += '\0';
        pair += high;
        return pair;
    }
};

class Checker {
public:
    Checker(const std::string &path, bool quiet, const std::vector<std::string> &table)
        : out_(path, quiet), table_(table)
    {
    }

    // One read of the file: line is its line in the file, cut the characters
    // of that line before the read.
    void check_read(const char *b, std::size_t n, Count line, std::size_t cut)
    {
        ends_.count(b, n);
        if (cut == 0)
            check_first_piece(b, n, line);
        else
            check_later_piece(b, n, cut);
        // The first line feed tells that the carriage returns of the first
        // line are in it, not line ends of a file that has none.
        if (!seen_lf_ && b[n - 1] == '\n') {
            seen_lf_ = true;
            for (const Finding &f : first_line_crs_)
                out_.of_line(f.line, f.warning, f.text);
            first_line_crs_.clear();
        }
    }

    // After the last read of a line of the file.
    void end_line()
    {
        if (pieces_.count > 0)
            report_pieces();
        pieces_.clear();
    }

    // The findings about the whole file, after the last read.
    void finish()
    {
        report_line_ends();
        keywords_.report(at_end_);
        std::stable_sort(at_end_.begin(), at_end_.end(),
                         [](const Finding &a, const Finding &b) { return a.line < b.line; });
        for (const Finding &f : at_end_)
            if (!out_.failed())
                out_.emit(f.line, f.warning, f.text);
    }

    bool stopped() const { return out_.stopped(); }
    bool failed() const { return out_.failed(); }
    bool warned() const { return out_.warned(); }

private:
    // A line of more pieces than this (of a device or a stream without line
    // feeds) ends the check of the file.
    static constexpr Count max_pieces = 1000;

    void warn(Count line, const std::string &text) { out_.of_line(line, true, text); }
    void note(Count line, const std::string &text) { out_.of_line(line, false, text); }

    static std::string shown(const VokLine &parsed) { return "keyword " + quoted(parsed.key); }

    void check_first_piece(const char *b, std::size_t n, Count line)
    {
        VokLine parsed;
        bool entry = parse_vok_line(b, n, &parsed);
        pieces_.line = line;
        // A zero byte in a comment changes no setting.
        if (parsed.text_len < n && (entry || is_blank_text(b, parsed.text_len)))
            warn(line, "a zero byte at character " + std::to_string(parsed.text_len + 1) +
                           " ends the line: the rest of it is ignored");
        pieces_.first_cut = entry && n == vok_read_max && parsed.text_len == n && b[n - 1] != '\n';
        Before before = before_;
        before_.kind = Before::nothing;
        if (!entry)
            return;
        if (before.kind == Before::empty_value && parsed.equals == nullptr &&
            vok_is_blank(static_cast<unsigned char>(b[0])))
            warn(line, quoted(parsed.word, parsed.word_len) + " is read as " + shown(parsed) +
                           " with an empty value, not as the value of keyword " + quoted(before.key) + " on line " +
                           std::to_string(line - 1) + ", which is empty: a value stands on the line of its keyword");
        if (before.kind == Before::continued)
            warn(line - 1, "the value of keyword " + quoted(before.key) +
                               " ends with a backslash, which does not join the next line: the value is " +
                               quoted(continued_value_) + ", and line " + std::to_string(line) + " is read as " +
                               shown(parsed) + " of its own");
        FirstSight &k = keywords_.remember(line, parsed, out_);
        if (parsed.key[0] == '\0') {
            report_empty_keyword(b, n, line, parsed);
            return;
        }
        check_keyword(line, parsed, k);
        check_value(b, line, parsed, k);
        if (parsed.equals != nullptr && parsed.quote == VokQuote::none) {
            if (parsed.value_len == 0) {
                before_.kind = Before::empty_value;
            } else if (vok_ends_like_a_continuation(parsed.value, parsed.value_len)) {
                before_.kind = Before::continued;
                continued_value_.assign(parsed.value, parsed.value_len);
            }
            std::memcpy(before_.key, parsed.key, sizeof before_.key);
        }
    }

    // A piece of a long line after the first: the store reads it as a line
    // of its own, which the finding about the cut names.
    void check_later_piece(const char *b, std::size_t n, std::size_t cut)
    {
        // A line of exactly 255 characters leaves its line feed to a read
        // of its own, which cuts nothing.
        if (n == 1 && b[0] == '\n')
            return;
        VokLine parsed;
        bool entry = parse_vok_line(b, n, &parsed);
        // The store reads the piece as a setting like any other, which the
        // findings about repeated keywords count.
        if (entry) {
            ++pieces_.settings;
            FirstSight &k = keywords_.remember(pieces_.line, parsed, out_);
            if (k.line() == static_cast<std::uint64_t>(pieces_.line) && k.flags == 0)
                classify(parsed, k);
        }
        if (pieces_.cuts.size() < listed) {
            pieces_.cuts.push_back(cut);
            pieces_.become.push_back(entry ? "keyword " + quoted(parsed.key) + " with value " +
                                                 quoted(parsed.value, parsed.value_len)
                                           : std::string("no setting"));
        }
        if (++pieces_.count == max_pieces) {
            Count line = pieces_.line;
            end_line();
            out_.stop(line, "line " + std::to_string(line) + " is longer than " +
                                count_text(static_cast<Count>(max_pieces * vok_read_max)) + " characters");
        }
    }

    // One finding for the line, however many pieces it is read as, unless
    // the cut changes nothing that the store reads: blanks or a comment
    // cut in two.
    void report_pieces()
    {
        const Pieces &p = pieces_;
        if (p.settings == 0 && !p.first_cut)
            return;
        std::string text = "the line is longer than " + std::to_string(vok_read_max) + " characters: it is cut ";
        Count count = p.count;
        if (count == 1) {
            text += "after character " + std::to_string(p.cuts[0]) + ", and the rest ";
            text += p.settings > 0 ? "is read as " + p.become[0] : std::string("makes no setting");
        } else {
            std::vector<std::string> at;
            for (std::size_t i = 0; i < p.cuts.size() && i < listed; ++i)
                at.push_back(std::to_string(p.cuts[i]));
            text += "after characters " + list_text(at, count) + ", and the pieces after the cuts are read as: " +
                    list_text(p.become, count);
        }
        warn(p.line, text);
    }

    void report_empty_keyword(const char *b, std::size_t n, Count line, const VokLine &parsed)
    {
        if (line == 1 && n >= 3 && std::memcmp(b, "\xef\xbb\xbf", 3) == 0)
            warn(line, "the file starts with a UTF-8 byte-order mark: the first line's keyword is read as the "
                       "empty keyword");
        else
            warn(line, "the line starts with the byte " + quoted(parsed.word, 1) +
                           ", which is not a graphic character: its keyword is empty");
    }

    // What is wrong with a keyword, if anything, worked out on its first
    // line and kept in its flags.
    void classify(const VokLine &parsed, FirstSight &k)
    {
        char first = parsed.word[0];
        std::string key = parsed.key;
        if (first == '"' || first == '\'') {
            k.flags |= quoted_key;
        } else if (vok_is_built_in(parsed.key)) {
            k.flags |= built_in;
        } else if (!vok_close_keywords(table_, key, std::string_view(parsed.word, parsed.word_len)).empty()) {
            k.flags |= has_close;
        } else if (!vok_short_keyword_in(table_, std::string_view(parsed.word, parsed.word_len)).empty()) {
            k.flags |= misread;
        }
    }

    void check_keyword(Count line, const VokLine &parsed, FirstSight &k)
    {
        bool first_line = line == static_cast<Count>(k.line());
        if (first_line)
            classify(parsed, k);
        if ((k.flags & (built_in | quoted_key | has_close | misread)) == 0)
            return;
        std::string key = parsed.key;
        std::string word(parsed.word, parsed.word_len);
        if (k.flags & built_in) {
            // A longer word whose first four characters are a built-in
            // keyword sets that keyword, whatever the rest says.  Said on
            // the keyword's first line; a later spelling draws the warning
            // about spellings of one keyword.
            if (word.size() > vok_key_max && first_line)
                note(line, quoted(word) + " sets keyword " + quoted(key) +
                               ": only the first four characters of a keyword count");
            return;
        }
        if (k.flags & quoted_key) {
            char quote = word[0];
            std::size_t close = word.find(quote, 1);
            std::string bare = word.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            std::string text = quoted(word) + " is read as keyword " + quoted(key) + ": a quote does not quote a " +
                               "keyword";
            if (!bare.empty() && vok_is_built_in(bare))
                text += ", and " + quoted(bare) + " keeps its default";
            warn(line, text);
        } else if (k.flags & has_close) {
            std::vector<std::string> close = vok_close_keywords(table_, key, word);
            std::string written = word.size() > key.size() ? " (written " + quoted(word) + ")" : "";
            warn(line, "unknown keyword " + quoted(key) + written + ": did you mean " + vok_either(close) + "?");
        } else {
            warn(line, quoted(word) + " is read as keyword " + quoted(key) + ", not " +
                           quoted(vok_short_keyword_in(table_, word)) +
                           ": a keyword of fewer than four characters matches only itself");
        }
    }

    void check_value(const char *b, Count line, const VokLine &parsed, const FirstSight &k)
    {
        if (parsed.equals == nullptr) {
            const char *rest = parsed.word + parsed.word_len;
            std::size_t len = static_cast<std::size_t>(b + parsed.text_len - rest);
            if (len > 0 && rest[len - 1] == '\n')
                --len;
            while (len > 0 && vok_is_space(static_cast<unsigned char>(*rest))) {
                ++rest;
                --len;
            }
            if (len == 0 && line != static_cast<Count>(k.line()))
                warn(line, shown(parsed) + " has no \"=\": its value is empty, and newer than the value on line " +
                               std::to_string(k.line()) + ", which a program that reads one value no longer takes");
            else if (len == 0)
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
        check_lookalike(line, parsed);
        // Most values have nothing to say about them; their text is made
        // only for a finding.
        if (parsed.quote == VokQuote::none && vok_bare_value_traps(v, len) == 0)
            return;
        std::string what = "the value of " + shown(parsed);
        bool crlf = false;
        if (parsed.quote == VokQuote::none && len > 0 && v[len - 1] == '\r' && b[parsed.text_len - 1] == '\n') {
            crlf = true;
            if (early_crs_.size() < listed && ends_.lf == 0)
                early_crs_.push_back({line, parsed.key});
            if (ends_.lf == 0)
                ++early_cr_count_;
            else
                warn(line, what + " ends with a carriage return (the line ends with CR LF)");
        }
        check_control_bytes(line, what, v, crlf ? len - 1 : len);
        if (parsed.quote == VokQuote::unclosed)
            warn(line, "the quote that opens " + what + " is never closed: the value runs to the end of the line");
        if (parsed.quote == VokQuote::closed) {
            check_quoted_value(line, what, parsed);
            return;
        }
        if (parsed.quote != VokQuote::none)
            return;
        check_bare_value(b, line, what, v, crlf ? len - 1 : len, len);
    }

    // A character pasted from a document that looks like another one.
    void check_lookalike(Count line, const VokLine &parsed)
    {
        VokLookalike l;
        if (!vok_find_lookalike(parsed.value, parsed.value_len, &l))
            return;
        const char *where = l.at == 0 ? "starts with " : l.at + l.len == parsed.value_len ? "ends with " : "holds ";
        warn(line, "the value of " + shown(parsed) + " " + where + l.what + " (" + l.code_text + "), which " + l.seems +
                       " but is part of the value: " + quoted(parsed.value, parsed.value_len));
    }

    // The store takes a quoted value to the last double quote of the line.
    void check_quoted_value(Count line, const std::string &what, const VokLine &parsed)
    {
        // Blanks and a comment after the closing quote are dropped, as the
        // writer meant; other text is dropped too, which was hardly meant.
        const char *rest = parsed.dropped;
        std::size_t rest_len = parsed.dropped_len;
        while (rest_len > 0 && vok_is_space(static_cast<unsigned char>(*rest))) {
            ++rest;
            --rest_len;
        }
        if (rest_len > 0 && *rest != '#')
            warn(line, "text after the closing quote of " + shown(parsed) + " is dropped: " +
                           quoted(parsed.dropped, parsed.dropped_len));
        if (vok_quote_looks_escaped(parsed.value, parsed.value_len))
            warn(line, what + " holds a backslash before a quote, which does not escape it: the format has no "
                              "escape character, and the value is " +
                           quoted(parsed.value, parsed.value_len));
        if (vok_quote_inside_misleads(parsed.value, parsed.value_len))
            warn(line, what + " runs to the last double quote of the line, not to the first one after it: "
                              "the value is " +
                           quoted(parsed.value, parsed.value_len));
    }

    // What an unquoted value keeps that its writer may not have meant.
    // end is where the text of the value ends, read where the value as the
    // store reads it ends (after the carriage return of a CR LF line).
    void check_bare_value(const char *b, Count line, const std::string &what, const char *v, std::size_t end,
                          std::size_t read)
    {
        unsigned traps = vok_bare_value_traps(v, end);
        if (traps & (vok_trap_leading_hash | vok_trap_hash_after_blank)) {
            std::size_t i = 0;
            while (!(v[i] == '#' && (i == 0 || vok_is_blank(static_cast<unsigned char>(v[i - 1])))))
                ++i;
            warn(line, "the \"#\" at character " + std::to_string((v + i - b) + 1) +
                           " does not start a comment: " + quoted(v + i, read - i) + (i == 0 ? " is " : " is part of ") +
                           what);
        }
        if (traps & vok_trap_leading_equals)
            warn(line, what + " starts with \"=\": only the first \"=\" separates, so the value is " +
                           quoted(v, read));
        std::size_t blanks = 0;
        while (blanks < end && vok_is_blank(static_cast<unsigned char>(v[end - 1 - blanks])))
            ++blanks;
        if ((traps & vok_trap_trailing_space) && blanks > 0 && blanks < end)
            warn(line, what + " ends in " + std::to_string(blanks) + (blanks == 1 ? " blank" : " blanks") +
                           ", which belong to it: " + quoted(v, read) + "; quote the value to keep them on purpose");
        if (traps & vok_trap_leading_single_quote)
            warn(line, what + " starts with a single quote, which is kept: the value is " + quoted(v, read) +
                           "; only double quotes quote");
    }

    // Control bytes reach a terminal raw when vokgetconf prints the value.
    void check_control_bytes(Count line, const std::string &what, const char *v, std::size_t len)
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
        std::string more = count > 1 ? " (and " + count_text(static_cast<Count>(count - 1)) + " more)" : "";
        std::string text = what + " holds " + byte + more +
                           ": vokgetconf prints it raw, and on a terminal it can hide or rewrite what is shown";
        if (seen_lf_ || !carriage_return)
            warn(line, text);
        else if (first_line_crs_.size() < listed)
            first_line_crs_.push_back({line, true, std::move(text)});
    }

    void warn_at_end(Count line, std::string text) { at_end_.push_back({line, true, std::move(text)}); }
    void note_at_end(Count line, std::string text) { at_end_.push_back({line, false, std::move(text)}); }

    void report_line_ends()
    {
        bool cr_alone = ends_.lf == 0 && ends_.crlf == 0 && ends_.bare_cr > 0;
        for (const Finding &f : first_line_crs_)
            if (!cr_alone)
                warn_at_end(f.line, f.text);
        if (cr_alone) {
            warn_at_end(1, "the file has no line feed but " + count_text(ends_.bare_cr) +
                               (ends_.bare_cr == 1 ? " carriage return" : " carriage returns") +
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
        if (ends_.lf == 0 && ends_.crlf >= 2)
            warn_at_end(1, "every line ends with CR LF (" + count_text(ends_.crlf) + " lines): " + values +
                               " with a carriage return");
        else
            warn_at_end(early_crs_.front().line, values + " with a carriage return (the line ends with CR LF)");
    }

    Findings out_;
    const std::vector<std::string> &table_;
    Keywords keywords_;
    std::vector<Finding> at_end_;
    LineEnds ends_;
    bool seen_lf_ = false;
    std::vector<Finding> first_line_crs_; // findings of carriage returns before the first line feed
    std::vector<CarriageReturn> early_crs_;
    Count early_cr_count_ = 0;
    Pieces pieces_;

    // What the line before says that the next one may show was meant
    // otherwise: a setting with "=" and no value, or a bare value that
    // ends with a backslash, and its keyword.
    struct Before {
        enum { nothing, empty_value, continued } kind = nothing;
        char key[vok_key_max + 1] = {};
    };
    Before before_;
    std::string continued_value_;
};

} // namespace

VokChecked vok_check_file(std::FILE *in, const std::string &path, bool quiet, const std::vector<std::string> &table)
{
    VokChecked result;
    Checker checker(path, quiet, table);
    VokReader reader(in);
    const char *b;
    Count line = 1;
    std::size_t cut = 0;
    while (!checker.stopped()) {
        std::size_t n = reader.next(b);
        if (n == 0)
            break;
        checker.check_read(b, n, line, cut);
        if (b[n - 1] == '\n') {
            checker.end_line();
            ++line;
            cut = 0;
        } else {
            cut += n;
        }
    }
    if (!checker.failed()) {
        checker.end_line();
        if (reader.failed()) {
            result.read_error = reader.error();
            return result;
        }
        checker.finish();
    }
    result.output_failed = checker.failed();
    result.warned = checker.warned();
    return result;
}
