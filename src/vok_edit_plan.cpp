// The change of the configuration file that the setter makes, planned on
// the file's bytes as the store reads them.

#include "vok_edit_plan.h"

#include "vok_format.h"
#include "vok_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// A refusal, thrown by the planner's steps and answered by vok_plan.
struct Refused {
    std::string message;
};

[[noreturn]] void refuse(std::string message) { throw Refused{std::move(message)}; }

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
    std::vector<Match> matches; // every one, or only the newest when no more are needed
    std::size_t count = 0;      // of the lines that set key
    std::size_t commented = 0;  // 1 + that line, or 0 for none
};

bool sets_key(const char *text, std::size_t len, std::uint32_t wanted, VokLine &parsed)
{
    return parse_vok_line(text, len, &parsed) && vok_key_code(parsed.key) == wanted;
}

// Keeps only the newest match unless every is set, so that a change that
// needs no more (a set, an add) takes no memory for each line of the key.
Found find_key(const std::string &text, const VokLines &lines, const std::string &key, bool every)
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
            // The new value goes where the old one starts, its opening quote
            // included; after the keyword when the line has no "=".
            const char *value_start = parsed.quote != VokQuote::none ? parsed.value - 1 : parsed.value;
            const char *kept_to = parsed.equals != nullptr ? value_start : parsed.word + parsed.word_len;
            ++found.count;
            if (!every)
                found.matches.clear();
            found.matches.push_back(Match{
                .line = line,
                .keep = static_cast<std::size_t>(kept_to - read),
                .equals = parsed.equals != nullptr,
                .split = lines.content(line).size() > vok_read_max || !line_start,
                .value = std::string(parsed.value, parsed.value_len),
                .word = std::string(parsed.word, parsed.word_len),
                .after_quote =
                    parsed.quote == VokQuote::closed ? static_cast<std::size_t>(parsed.dropped - read) : 0,
            });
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


std::string set_line(const VokLines &lines, const Match &m, const std::string &key, const std::string &value)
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

std::string commented(const VokLines &lines, std::size_t line, const std::string &key)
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
void add_lines(VokChange &c, const VokLines &lines, std::size_t after, const std::string &word,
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

void add_line(VokChange &c, const VokLines &lines, std::size_t after, const std::string &word, const std::string &value)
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
VokChange plan_set_all(const VokLines &lines, const Found &f, const std::string &key, const std::vector<std::string> &values)
{
    const std::vector<Match> &found = f.matches;
    std::vector<std::string> oldest_first(values.rbegin(), values.rend());
    VokChange c;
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
VokChange plan_unset_values(const VokLines &lines, const Found &f, const std::string &key,
                            const std::vector<std::string> &values, std::vector<std::string> &notes)
{
    VokChange c;
    for (const Match &m : f.matches) {
        if (std::find(values.begin(), values.end(), m.value) == values.end())
            continue;
        if (m.split)
            refuse_split(key, m);
        c.push_back({m.line, true, commented(lines, m.line, key)});
    }
    if (c.empty())
        notes.push_back("\"" + key + "\" has no " +
                        (values.size() == 1 ? "value \"" + values[0] + "\"" : std::string("value of those given")) +
                        "; nothing to unset");
    return c;
}

VokChange plan(const std::string &text, const VokLines &lines, VokOp op, const std::string &key,
               const std::vector<std::string> &values, std::vector<std::string> &notes)
{
    // A set or an unset of one line, and an add, need only the newest line
    // of the key, and how many there are.
    bool every = op == VokOp::set_all || op == VokOp::replace_all || op == VokOp::unset_all ||
                 (op == VokOp::unset && !values.empty());
    Found f = find_key(text, lines, key, every);
    if (op == VokOp::set_all)
        return plan_set_all(lines, f, key, values);
    const std::vector<Match> &found = f.matches;
    if (op == VokOp::unset && !values.empty())
        return plan_unset_values(lines, f, key, values, notes);
    const std::string value = values.empty() ? "" : values[0];
    VokChange c;

    bool several = f.count > 1;
    if (several && (op == VokOp::set || op == VokOp::unset))
        refuse("\"" + key + "\" has " + std::to_string(f.count) + " values; say which is meant: --replace-all " +
               "sets it to one value, " +
               (op == VokOp::set ? "--add adds one more" : "--unset-all removes them all, --unset KEY VALUE those of VALUE"));
    if (found.empty() && (op == VokOp::unset || op == VokOp::unset_all)) {
        notes.push_back("\"" + key + "\" is not set; nothing to unset");
        return c;
    }
    // A value that the store already reads as asked stays as it stands.
    if ((op == VokOp::set || op == VokOp::replace_all) && found.size() == 1 && found[0].value == value && !found[0].split)
        return c;

    if (op == VokOp::add) {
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
        if ((op == VokOp::set || op == VokOp::replace_all) && newest)
            c.push_back({m.line, true, set_line(lines, m, key, value)});
        else
            c.push_back({m.line, true, commented(lines, m.line, key)});
    }
    return c;
}



// A text changed one change after another: its bytes, and for each of its
// lines the line of the text as read that it is, or -1 for a line that a
// change wrote.
struct Draft {
    std::string text;
    std::vector<long> origin;
};

// The draft after change c, planned on it (lines are the draft's).
void apply(Draft &d, const VokLines &lines, const VokChange &c)
{
    std::vector<std::string_view> pieces = vok_pieces(d.text, lines, c);
    std::vector<long> origin;
    origin.reserve(d.origin.size());
    std::size_t e = 0;
    for (std::size_t i = 0; i <= lines.count(); ++i) {
        bool replaced = false;
        for (; e < c.size() && c[e].line == i; ++e) {
            for (std::size_t n = vok_line_count(c[e].text); n > 0; --n)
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
VokChange against_the_text(const Draft &d, const VokLines &lines)
{
    VokChange c;
    VokLines now(d.text);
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

} // namespace

std::size_t vok_line_count(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
           (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The new file as pieces: the old text between the edits, and the edits.
std::vector<std::string_view> vok_pieces(const std::string &text, const VokLines &lines, const VokChange &c)
{
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    std::string_view all(text);
    for (const VokEdit &e : c) {
        pieces.push_back(all.substr(at, lines.begin(e.line) - at));
        pieces.push_back(e.text);
        at = e.replaces ? lines.end(e.line) : lines.begin(e.line);
    }
    pieces.push_back(all.substr(at));
    return pieces;
}

std::string vok_key_refusal(const std::string &key)
{
    if (key.empty())
        return "the keyword is empty";
    // The store's parser says what it would read of a line of key: the
    // whole key must be its keyword.
    std::string line = key + " = x\n";
    VokLine parsed;
    bool entry = parse_vok_line(line.data(), line.size(), &parsed);
    if (!entry && key[0] == '#')
        return "the keyword \"" + key + "\" starts with \"#\": the line would be a comment";
    if (!entry || parsed.word != line.data() || parsed.word_len != key.size() ||
        vok_key_code(parsed.key) != vok_key_code(key.c_str()))
        return "the keyword \"" + key + "\" holds a blank, an \"=\" or a byte that is not a graphic "
               "character: the store would not read it as one keyword";
    return "";
}

std::string vok_value_refusal(const std::string &value)
{
    if (value.find('\n') != std::string::npos)
        return "the value holds a line feed, which would end the line: a value is one line";
    // It would not show, and on a line of LF ends it would look like the
    // end of a CR LF line, which the checker warns of.
    if (value.find('\r') != std::string::npos)
        return "the value holds a carriage return, which would not show and would look like a line end: a value "
               "is one line";
    // (No command line holds one, but a caller of the plan may.)
    if (value.find('\0') != std::string::npos)
        return "the value holds a zero byte, which would end the line's text";
    // What the checker warns of in any writing of the value.
    if (vok_ends_like_a_continuation(value.data(), value.size()))
        return "the value ends with a backslash, which would look as if it continued the line: write it by hand";
    VokLookalike l;
    if (vok_find_lookalike(value.data(), value.size(), &l)) {
        return "the value holds " + std::string(l.what) + " (" + l.code_text + "), which " + l.seems +
               " but would be part of the value: write it by hand";
    }
    return "";
}

std::string vok_change_named(std::size_t number, std::size_t count, const std::string &key)
{
    return count > 1 ? "change " + std::to_string(number) + " (\"" + key + "\"): " : "";
}

VokPlan vok_plan(const std::string &text, const VokLines &lines, const std::vector<VokAsked> &asked)
{
    VokPlan p;
    for (std::size_t n = 0; n < asked.size(); ++n) {
        const VokAsked &a = asked[n];
        p.refusal = vok_key_refusal(a.key);
        for (std::size_t i = 0; p.refusal.empty() && i < a.values.size(); ++i)
            p.refusal = vok_value_refusal(a.values[i]);
        if (!p.refusal.empty()) {
            p.refusal = vok_change_named(n + 1, asked.size(), a.key) + p.refusal;
            return p;
        }
    }
    try {
        // One change is planned on the text as read, which it needs no
        // copy of; several, one after the other, on a draft of it.
        if (asked.size() == 1) {
            const VokAsked &a = asked.front();
            p.change = plan(text, lines, a.op, a.key, a.values, p.notes);
            return p;
        }
        Draft d;
        d.text = text;
        d.origin.resize(lines.count());
        for (std::size_t i = 0; i < lines.count(); ++i)
            d.origin[i] = static_cast<long>(i);
        for (std::size_t n = 0; n < asked.size(); ++n) {
            const VokAsked &a = asked[n];
            VokLines now(d.text);
            VokChange c;
            try {
                c = plan(d.text, now, a.op, a.key, a.values, p.notes);
            } catch (const Refused &r) {
                refuse(vok_change_named(n + 1, asked.size(), a.key) + r.message);
            }
            if (!c.empty())
                apply(d, now, c);
        }
        p.change = against_the_text(d, lines);
    } catch (const Refused &r) {
        p.refusal = r.message;
        p.change.clear();
    }
    return p;
}
