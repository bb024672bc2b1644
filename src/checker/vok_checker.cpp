// The checker: one pass over the reads of a file, as the store makes them,
// each read's line parsed as the store parses it and put to the rules of
// its keyword and its value; what one line tells of the next (a value on
// the next line, a backslash meant to continue), the pieces of a line cut
// by the store, and the findings about the whole file at its end.

#include "vok_checker.h"

#include "vok_findings.h"
#include "vok_format.h"
#include "vok_keyword_rules.h"
#include "vok_keywords.h"
#include "vok_line_ends.h"
#include "vok_reader.h"
#include "vok_seen_keywords.h"
#include "vok_value_rules.h"
#include "vok_value_traps.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A line of the file that is longer than one read: the store reads each
// piece of it as a line of its own, which one finding at the end of the
// line says.
class CutLine {
public:
    // A line of more pieces than this (of a device or a stream without line
    // feeds) ends the check of the file.
    static constexpr VokCount max_pieces = 1000;

    // The first read of line; first_cut when it is a setting whose text
    // runs to the cut.
    void start(VokCount line, bool first_cut)
    {
        line_ = line;
        first_cut_ = first_cut;
    }
    VokCount line() const { return line_; }

    // A later piece, which begins after cut characters of the line and is
    // read as parsed where entry says it makes a setting.  Returns whether
    // the line may go on.
    bool add(std::size_t cut, bool entry, const VokLine &parsed)
    {
        settings_ += entry ? 1 : 0;
        if (cuts_.size() < vok_listed) {
            cuts_.push_back(cut);
            become_.push_back(entry ? vok_keyword_text(parsed.key) + " with value " +
                                          vok_quoted(parsed.value, parsed.value_len)
                                    : std::string("no setting"));
        }
        return ++count_ < max_pieces;
    }

    // One finding for the line, however many pieces it is read as, unless
    // it is one read or the cut changes nothing that the store reads:
    // blanks or a comment cut in two.
    void report(VokFindings &out) const
    {
        // Nearly every line is one read: the common case costs one test.
        if (count_ > 0)
            report_cut(out);
    }

private:
    void report_cut(VokFindings &out) const
    {
        if (settings_ == 0 && !first_cut_)
            return;
        std::string text = "the line is longer than " + std::to_string(vok_read_max) + " characters: it is cut ";
        if (count_ == 1) {
            text += "after character " + std::to_string(cuts_[0]) + ", and the rest ";
            text += settings_ > 0 ? "is read as " + become_[0] : std::string("makes no setting");
        } else {
            std::vector<std::string> at;
            for (std::size_t cut : cuts_)
                at.push_back(std::to_string(cut));
            text += "after characters " + vok_list_text(at, count_) +
                    ", and the pieces after the cuts are read as: " + vok_list_text(become_, count_);
        }
        out.warn(line_, text);
    }

    VokCount line_ = 0;
    bool first_cut_ = false;
    VokCount count_ = 0;              // pieces after the first
    std::vector<std::size_t> cuts_;   // where the first few later pieces begin
    std::vector<std::string> become_; // what they are read as
    VokCount settings_ = 0;           // later pieces that make a setting
};

// What a line says that the next line may show was meant otherwise: "="
// and no value, when the value stands on the next line; a bare value that
// ends with a backslash, which does not join the next line, or with a
// comma, after which an indented line seems to go on with it; a comment,
// after which an indented line seems to belong to the setting above.
class LineBefore {
public:
    // The findings about a setting that the line before it calls for;
    // then the line before is forgotten.
    void check(const char *b, VokCount line, const VokLine &parsed, const VokBuiltIns &built_ins, VokFindings &out)
    {
        // Nearly every line calls for nothing: the common case costs one
        // test.
        if (kind_ != nothing)
            check_after(b, line, parsed, built_ins, out);
        forget();
    }

    // A line that is no setting: a comment, or blank.
    void no_setting(bool comment) { kind_ = comment ? comment_line : nothing; }

    void forget() { kind_ = nothing; }

    // What the setting parsed calls for on the next line.
    void remember(const VokLine &parsed)
    {
        if (parsed.equals == nullptr || parsed.quote != VokQuote::none)
            return;
        if (parsed.value_len == 0) {
            kind_ = empty_value;
        } else if (vok_ends_like_a_continuation(parsed.value, parsed.value_len)) {
            kind_ = continued;
            value_.assign(parsed.value, parsed.value_len);
        } else if (parsed.value[parsed.value_len - 1] == ',') {
            kind_ = comma;
        } else {
            return;
        }
        std::memcpy(key_, parsed.key, sizeof key_);
    }

private:
    void check_after(const char *b, VokCount line, const VokLine &parsed, const VokBuiltIns &built_ins,
                     VokFindings &out) const
    {
        bool alone = parsed.equals == nullptr;
        bool indented = vok_is_blank(static_cast<unsigned char>(b[0]));
        std::string read_as = vok_quoted(parsed.word, parsed.word_len) + " is read as " + vok_keyword_text(parsed.key) +
                              " with an empty value, not as ";
        // Not indented, a word alone that is no built-in keyword is a value
        // all the same.
        if (kind_ == empty_value && alone && (indented || !built_ins.has(parsed.key)))
            out.warn(line, read_as + "the value of keyword " + vok_quoted(key_) + " on line " +
                               std::to_string(line - 1) +
                               ", which is empty: a value stands on the line of its keyword");
        if (kind_ == comma && alone && indented)
            out.warn(line, read_as + "more of the value of keyword " + vok_quoted(key_) + " on line " +
                               std::to_string(line - 1) + ", which ends with \",\": a value stands on one line");
        if (kind_ == comment_line && alone && indented)
            out.warn(line, read_as + "part of a setting above the comment before it: a value stands on the line of "
                                     "its keyword");
        if (kind_ == continued)
            out.warn(line - 1, "the value of keyword " + vok_quoted(key_) +
                                   " ends with a backslash, which does not join the next line: the value is " +
                                   vok_quoted(value_) + ", and line " + std::to_string(line) + " is read as " +
                                   vok_keyword_text(parsed.key) + " of its own");
    }

    enum { nothing, empty_value, continued, comma, comment_line } kind_ = nothing;
    char key_[vok_key_max + 1] = {};
    std::string value_; // when continued
};

class Checker {
public:
    Checker(const std::string &path, bool quiet, const VokBuiltIns &built_ins)
        : out_(path, quiet), built_ins_(built_ins)
    {
    }

    // One read of the file: line is its line in the file, cut the characters
    // of that line before the read.
    void check_read(const char *b, std::size_t n, VokCount line, std::size_t cut)
    {
        ends_.count(b, n);
        if (cut == 0)
            check_first_piece(b, n, line);
        else
            check_later_piece(b, n, cut);
        ends_.after_checks(b, n, out_);
    }

    // At the start of a line: asks for the index slots of the keywords of
    // the lines after it, some lines ahead, as far as the reader holds
    // them, so that a file of distinct keywords does not wait for memory
    // at each line.  (The keyword is taken roughly: a wrong guess costs
    // only a fetch.)
    void look_ahead(const VokReader &reader)
    {
        std::size_t len = 0;
        const char *p = reader.ahead(len);
        if (reader.blocks() != ahead_block_ || ahead_ < p) {
            ahead_block_ = reader.blocks();
            ahead_ = p;
            ahead_lines_ = 0;
        } else if (ahead_lines_ > 0) {
            --ahead_lines_;
        }
        const char *end = p + len;
        while (ahead_lines_ < lines_ahead && ahead_ < end) {
            keywords_.prefetch(rough_key_code(ahead_, end));
            const void *lf = std::memchr(ahead_, '\n', static_cast<std::size_t>(end - ahead_));
            ahead_ = lf != nullptr ? static_cast<const char *>(lf) + 1 : end;
            ++ahead_lines_;
        }
    }

    // After the last read of a line of the file.
    void end_line()
    {
        cut_line_.report(out_);
        cut_line_ = CutLine{};
    }

    // The findings about the whole file, after the last read.
    void finish()
    {
        std::vector<VokFinding> at_end;
        ends_.report(at_end);
        keywords_.report(at_end);
        std::stable_sort(at_end.begin(), at_end.end(),
                         [](const VokFinding &a, const VokFinding &b) { return a.line < b.line; });
        for (const VokFinding &f : at_end)
            if (!out_.failed())
                out_.emit(f.line, f.warning, f.text);
    }

    bool stopped() const { return out_.stopped(); }
    bool failed() const { return out_.failed(); }
    bool warned() const { return out_.warned(); }
    const VokFindings &findings() const { return out_; }

private:
    // Remembers the setting's keyword; its first sight is classified, and
    // a new spelling of it warned of.
    const VokFirstSight &sighted(VokCount line, const VokLine &parsed, bool piece)
    {
        VokSighting s = keywords_.remember(line, parsed, piece);
        // (The empty keyword is told of by a finding of its own.)
        if (s.is_first && parsed.key[0] != '\0')
            vok_classify_keyword(parsed, built_ins_, *s.first);
        if (s.other_line != 0)
            vok_warn_of_other_spelling(line, parsed, *s.other_word, s.other_line, out_);
        return *s.first;
    }

    void check_first_piece(const char *b, std::size_t n, VokCount line)
    {
        VokLine parsed;
        bool entry = parse_vok_line(b, n, &parsed);
        // A zero byte in a comment changes no setting.
        if (parsed.text_len < n && (entry || vok_is_all_space(b, parsed.text_len)))
            out_.warn(line, "a zero byte at character " + std::to_string(parsed.text_len + 1) +
                                " ends the line: the rest of it is ignored");
        cut_line_.start(line, entry && n == vok_read_max && parsed.text_len == n && b[n - 1] != '\n');
        if (!entry) {
            before_.no_setting(!vok_is_all_space(b, parsed.text_len));
            return;
        }
        before_.check(b, line, parsed, built_ins_, out_);
        const VokFirstSight &k = sighted(line, parsed, false);
        if (parsed.key[0] == '\0') {
            vok_check_empty_keyword(b, n, line, parsed, out_);
            return;
        }
        if ((k.flags & (vok_built_in | vok_said)) != 0)
            vok_check_keyword(line, parsed, built_ins_, k, out_);
        vok_check_value(b, line, parsed, keywords_.replaced_value_line(), ends_, out_);
        before_.remember(parsed);
    }

    // A piece of a long line after the first: the store reads it as a line
    // of its own, a setting like any other, which the findings about
    // repeated keywords count.
    void check_later_piece(const char *b, std::size_t n, std::size_t cut)
    {
        // A line of exactly 255 characters leaves its line feed to a read
        // of its own, which cuts nothing.
        if (n == 1 && b[0] == '\n')
            return;
        VokLine parsed;
        bool entry = parse_vok_line(b, n, &parsed);
        VokCount line = cut_line_.line();
        if (entry)
            sighted(line, parsed, true);
        if (!cut_line_.add(cut, entry, parsed)) {
            end_line();
            out_.stop(line, "line " + std::to_string(line) + " is longer than " +
                                vok_count_text(CutLine::max_pieces * static_cast<VokCount>(vok_read_max)) +
                                " characters");
        }
    }

    static std::uint32_t rough_key_code(const char *p, const char *end)
    {
        while (p < end && vok_is_blank(static_cast<unsigned char>(*p)))
            ++p;
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < vok_key_max && p < end; ++i, ++p) {
            auto c = static_cast<unsigned char>(*p);
            if (!vok_is_graphic(c) || c == '=')
                break;
            code |= std::uint32_t{vok_fold_case(c)} << (8 * i);
        }
        return code;
    }

    static constexpr unsigned lines_ahead = 16;
    std::uint64_t ahead_block_ = 0;
    const char *ahead_ = nullptr; // the start of the first line not asked for yet
    unsigned ahead_lines_ = 0;    // lines asked for after the current one

    VokFindings out_;
    const VokBuiltIns &built_ins_;
    VokSeenKeywords keywords_;
    VokLineEnds ends_;
    CutLine cut_line_;
    LineBefore before_;
};

} // namespace

namespace {

VokChecked check_reads(VokReader &reader, const std::string &path, bool quiet, const VokBuiltIns &built_ins)
{
    VokChecked result;
    Checker checker(path, quiet, built_ins);
    const char *b;
    VokCount line = 1;
    std::size_t cut = 0;
    while (!checker.stopped()) {
        std::size_t n = reader.next(b);
        if (n == 0)
            break;
        if (cut == 0)
            checker.look_ahead(reader);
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
    result.warnings = checker.findings().warnings_written();
    result.first_warning = checker.findings().first_warning();
    return result;
}

} // namespace

VokChecked vok_check_file(std::FILE *in, const std::string &path, bool quiet, const VokBuiltIns &built_ins)
{
    VokReader reader(in);
    return check_reads(reader, path, quiet, built_ins);
}

VokChecked vok_check_text(std::string_view text, const std::string &path, bool quiet, const VokBuiltIns &built_ins)
{
    VokReader reader(text);
    return check_reads(reader, path, quiet, built_ins);
}
