// The change of the configuration file that the setter makes, planned on
// the file's bytes as the store reads them.

#include "vok_edit_plan.h"

#include "vok_draft.h"
#include "vok_format.h"
#include "vok_reader.h"
#include "vok_refused.h"
#include "vok_value_traps.h"

#include <algorithm>
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// A line that sets a key, as the store reads it: where its parts stand in
// the line, so that a million lines of a key take little room.
struct Match {
    std::uint32_t keep;                // bytes of the line kept before the new value
    std::uint32_t value_at, value_len; // what the store reads as its value
    std::uint32_t word_at, word_len;   // the keyword as written
    std::uint32_t after_quote;         // where what follows a closing quote begins, or 0
    bool equals;                       // the line has an "=" after the keyword
    bool split;                        // the line is longer than one read, and read in pieces
};

// What the store reads of read, parsed, as a line that sets its key; read
// starts from bytes after the start of its line.
Match match_of(const char *read, std::size_t from, const VokLine &parsed, bool split)
{
    auto at = [read, from](const char *p) {
        return static_cast<std::uint32_t>(from + static_cast<std::size_t>(p - read));
    };
    // The new value goes where the old one starts, its opening quote
    // included; after the keyword when the line has no "=".
    const char *value_start = parsed.quote != VokQuote::none ? parsed.value - 1 : parsed.value;
    const char *kept_to = parsed.equals != nullptr ? value_start : parsed.word + parsed.word_len;
    return Match{
        .keep = at(kept_to),
        .value_at = at(parsed.value),
        .value_len = static_cast<std::uint32_t>(parsed.value_len),
        .word_at = at(parsed.word),
        .word_len = static_cast<std::uint32_t>(parsed.word_len),
        .after_quote = parsed.quote == VokQuote::closed ? at(parsed.dropped) : 0,
        .equals = parsed.equals != nullptr,
        .split = split,
    };
}

// A line that a change wrote for its key, which fits one read.
Match written_match(std::string_view line)
{
    VokLine parsed;
    parse_vok_line(line.data(), std::min(line.size(), vok_read_max), &parsed);
    return match_of(line.data(), 0, parsed, false);
}

// A line of a key: one that sets it, or the last one that shows it
// commented out.
struct KeyLine {
    VokLineRef where;
    bool commented;
    Match m; // of what it sets, after the "#" of a commented line
};

std::string_view value_of(const VokDraft &d, const KeyLine &l)
{
    return d.line(l.where).substr(l.m.value_at, l.m.value_len);
}

std::string word_of(const VokDraft &d, const KeyLine &l)
{
    return std::string(d.line(l.where).substr(l.m.word_at, l.m.word_len));
}

// What the plan knows of a key asked: the lines that set it (every one,
// or only the newest when no change asked of it needs more) and the last
// line that shows it commented out, in the order of the text; and how
// many lines set it.
struct Key {
    bool every = false;
    std::size_t count = 0;
    std::list<KeyLine> lines;
    bool has_commented = false;
    std::list<KeyLine>::iterator commented; // when has_commented
};

// The keys asked, by the store's match of a keyword.
using Keys = std::unordered_map<std::uint32_t, Key>;

std::list<KeyLine>::iterator newest(Key &k)
{
    for (auto it = k.lines.end(); it != k.lines.begin();)
        if (!(--it)->commented)
            return it;
    return k.lines.end();
}

void record_match(Key &k, VokLineRef where, Match m)
{
    if (!k.every && k.count > 0)
        k.lines.erase(newest(k));
    k.lines.push_back({where, false, m});
    ++k.count;
}

void record_commented(Key &k, VokLineRef where, Match m)
{
    if (k.has_commented)
        k.lines.erase(k.commented);
    k.lines.push_back({where, true, m});
    k.commented = std::prev(k.lines.end());
    k.has_commented = true;
}

// After lines of a key were commented out: only the last line that shows
// it commented out is kept.
void keep_last_commented(Key &k)
{
    k.has_commented = false;
    for (auto it = k.lines.end(); it != k.lines.begin();) {
        if (!(--it)->commented)
            continue;
        if (!k.has_commented) {
            k.commented = it;
            k.has_commented = true;
        } else {
            it = k.lines.erase(it);
        }
    }
}

// The lines that set each key asked, as the store reads the text: through
// its reader, read by read; and the last line that shows each commented
// out.
void find_keys(const std::string &text, const VokLines &lines, Keys &keys)
{
    VokReader reader{std::string_view(text)};
    std::size_t at = 0, line = 0;
    const char *read;
    while (std::size_t n = reader.next(read)) {
        while (at >= lines.end(line))
            ++line;
        VokLine parsed;
        bool line_start = at == lines.begin(line);
        if (parse_vok_line(read, n, &parsed)) {
            if (auto k = keys.find(vok_key_code(parsed.key)); k != keys.end())
                record_match(k->second, {false, line},
                             match_of(read, at - lines.begin(line), parsed,
                                      lines.content(line).size() > vok_read_max || !line_start));
        } else if (line_start && n > 1 && read[0] == '#' && parse_vok_line(read + 1, n - 1, &parsed) &&
                   parsed.equals != nullptr) {
            if (auto k = keys.find(vok_key_code(parsed.key)); k != keys.end())
                record_commented(k->second, {false, line}, match_of(read + 1, 1, parsed, false));
        }
        at += n;
    }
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
        vok_refuse("the value " + value + " must be written in double quotes, and a quote inside it followed by " +
                   "blanks and \"#\" or another quote would look like the end of the value: write it by hand");
    if (vok_quote_looks_escaped(value.data(), value.size()))
        vok_refuse("the value " + value + " must be written in double quotes, and a backslash before a quote in it " +
                   "would look like an escape, which the format does not have: write it by hand");
    return "\"" + value + "\"";
}

// The store reads what stands before the line feed, the carriage return of
// a CR LF line included, in reads of vok_read_max bytes.
void check_fits(const std::string &content, bool crlf, const std::string &key)
{
    std::size_t read = content.size() + (crlf ? 1 : 0);
    if (read > vok_read_max)
        vok_refuse("the line for \"" + key + "\" would be " + std::to_string(read) + " characters long" +
                   (crlf ? " with its carriage return" : "") + "; the store reads at most " +
                   std::to_string(vok_read_max) + " as one line and would split it into two settings");
}

std::string_view content_of(std::string_view line) { return line.substr(0, line.size() - VokLines::end_len_of(line)); }

// A line of the key with the new value in place of its own: the line's text
// is kept from where its setting starts (its first byte, or the keyword of
// a line commented out) to the value, and after a closing quote.
void put_value(VokDraft &d, KeyLine &l, std::size_t from, const std::string &key, const std::string &value)
{
    std::string_view line = d.line(l.where);
    std::string_view content = content_of(line);
    std::string_view end = line.substr(content.size());
    // The blanks after the "=" that the parser skips may reach into a CR LF
    // line end; the line end stays the line's own.
    std::size_t kept = std::min<std::size_t>(l.m.keep, content.size());
    std::string text(content.substr(from, kept - std::min(from, kept)));
    if (!l.m.equals)
        text += " = ";
    else if (l.m.value_len == 0 && text.back() == '=')
        text += ' '; // "sysm =" of an empty value; "Data=/x" keeps its style
    // What follows a closing quote, a comment most often, stays; the value
    // then needs its quotes.
    std::string_view after =
        l.m.after_quote != 0 ? content.substr(std::min<std::size_t>(l.m.after_quote, content.size())) : "";
    text += written(value, end == "\r\n", !after.empty());
    text.append(after);
    check_fits(text, end == "\r\n", key);
    text.append(end);
    d.replace(l.where, text);
    l.m = written_match(text);
}

void set_line(VokDraft &d, KeyLine &l, const std::string &key, const std::string &value)
{
    put_value(d, l, 0, key, value);
}

// The last line that shows the key commented out, set to value in place:
// as an unset left it, or as the installed file shows every default, so
// that sets and unsets again and again leave one line; the "#" and the
// blanks before the keyword go.  False for a line longer than one read,
// which stays a comment (the new line goes after it).
bool uncomment_to(VokDraft &d, Key &k, const std::string &key, const std::string &value)
{
    if (!k.has_commented)
        return false;
    KeyLine &l = *k.commented;
    std::string_view line = d.line(l.where);
    std::string_view content = content_of(line);
    if (content.size() + (line.size() - content.size() == 2 ? 1 : 0) > vok_read_max)
        return false;
    put_value(d, l, l.m.word_at, key, value);
    l.commented = false;
    k.has_commented = false;
    ++k.count;
    return true;
}

void refuse_split(const std::string &key, const KeyLine &l)
{
    // Changing a line that is read in pieces would cut its rest anew.  (Only
    // a line of the text as read can be one.)
    vok_refuse("\"" + key + "\" is set on line " + std::to_string(l.where.at + 1) + ", which is longer than " +
               std::to_string(vok_read_max) + " characters and so read in pieces: change it by hand");
}

// A line of the key commented out, which then no longer sets it; the
// caller then keeps only the last commented line.
std::list<KeyLine>::iterator comment_out(VokDraft &d, Key &k, std::list<KeyLine>::iterator it, const std::string &key)
{
    if (it->m.split)
        refuse_split(key, *it);
    std::string_view line = d.line(it->where);
    std::string_view content = content_of(line);
    std::string text = "#";
    text.append(content);
    check_fits(text, line.size() - content.size() == 2, key);
    text.append(line.substr(content.size()));
    d.replace(it->where, text);
    --k.count;
    // A line without "=" does not read as the key commented out.
    if (!it->m.equals)
        return k.lines.erase(it);
    it->commented = true;
    // Its parts stand one character later, after the "#".
    for (std::uint32_t *at : {&it->m.keep, &it->m.value_at, &it->m.word_at})
        ++*at;
    if (it->m.after_quote != 0)
        ++it->m.after_quote;
    return std::next(it);
}

// New lines for the key, one for each value in this order, after a given
// line (at the end without one), ending as the last line of the text does,
// so that a file of CR LF lines stays one; among the key's lines, they go
// before the one given.  (The spelling is never taken from one of the
// key's lines by reference: word_of copies it, and the newest line may
// go.)
void add_lines(VokDraft &d, Key &k, std::optional<VokLineRef> after, std::list<KeyLine>::iterator before,
               const std::string &word, const std::vector<std::string> &values)
{
    bool crlf = d.ends_in_crlf();
    if (!k.every && k.count > 0)
        k.lines.erase(newest(k)); // the new line is the newest
    for (const std::string &value : values) {
        std::string line = word + " = " + written(value, crlf);
        check_fits(line, crlf, word);
        line += crlf ? "\r\n" : "\n";
        VokLineRef at = after ? d.put_after(after, line) : d.put_at_end(line);
        k.lines.insert(before, {at, false, written_match(line)});
        ++k.count;
        after = at;
    }
}

// The key set to exactly values, newest first, as vokgetconf prints them:
// its lines, oldest first, take the oldest values in place; lines left
// over are commented out, and values left over are added after the last
// line of the key.
void plan_set_all(VokDraft &d, Key &k, const std::string &key, const std::vector<std::string> &values)
{
    std::vector<std::string> oldest_first(values.rbegin(), values.rend());
    // With no line that sets the key, the oldest value goes in place of
    // the line that shows it commented out.
    if (k.count == 0 && uncomment_to(d, k, key, oldest_first.front())) {
        if (oldest_first.size() > 1)
            add_lines(d, k, k.lines.back().where, k.lines.end(), word_of(d, k.lines.back()),
                      {oldest_first.begin() + 1, oldest_first.end()});
        return;
    }
    std::size_t had = k.count;
    auto last = newest(k);
    std::optional<VokLineRef> after;
    if (had > 0)
        after = last->where;
    else if (k.has_commented)
        after = k.commented->where;
    std::string word = had > 0 ? word_of(d, *last) : key;
    auto before = had > 0 ? std::next(last) : k.lines.end();
    std::size_t i = 0; // of the lines that set the key
    for (auto it = k.lines.begin(); it != k.lines.end();) {
        if (it->commented) {
            ++it;
            continue;
        }
        std::size_t n = i++;
        if (n >= oldest_first.size()) {
            it = comment_out(d, k, it, key);
            continue;
        }
        if (value_of(d, *it) != oldest_first[n] || it->m.split) {
            if (it->m.split)
                refuse_split(key, *it);
            set_line(d, *it, key, oldest_first[n]);
        }
        ++it;
    }
    if (oldest_first.size() > had)
        add_lines(d, k, after, before, word, {oldest_first.begin() + static_cast<long>(had), oldest_first.end()});
    keep_last_commented(k);
}

// The lines of the key whose value reads as one of values, commented out.
void plan_unset_values(VokDraft &d, Key &k, const std::string &key, const std::vector<std::string> &values,
                       std::vector<std::string> &notes)
{
    bool any = false;
    for (auto it = k.lines.begin(); it != k.lines.end();) {
        if (it->commented || std::find(values.begin(), values.end(), value_of(d, *it)) == values.end()) {
            ++it;
            continue;
        }
        it = comment_out(d, k, it, key);
        any = true;
    }
    if (!any)
        notes.push_back("\"" + key + "\" has no " +
                        (values.size() == 1 ? "value \"" + values[0] + "\"" : std::string("value of those given")) +
                        "; nothing to unset");
    keep_last_commented(k);
}

// Whether the change needs every line of its key, not only the newest.
bool needs_every(const VokAsked &a)
{
    return a.op == VokOp::set_all || a.op == VokOp::replace_all || a.op == VokOp::unset_all ||
           (a.op == VokOp::unset && !a.values.empty());
}

void plan(VokDraft &d, Key &k, const VokAsked &a, std::vector<std::string> &notes)
{
    const std::string &key = a.key;
    const VokOp op = a.op;
    if (op == VokOp::set_all)
        return plan_set_all(d, k, key, a.values);
    if (op == VokOp::unset && !a.values.empty())
        return plan_unset_values(d, k, key, a.values, notes);
    const std::string value = a.values.empty() ? "" : a.values[0];

    if (k.count > 1 && (op == VokOp::set || op == VokOp::unset))
        vok_refuse("\"" + key + "\" has " + std::to_string(k.count) + " values; say which is meant: --replace-all " +
                   "sets it to one value, " +
                   (op == VokOp::set ? "--add adds one more"
                                     : "--unset-all removes them all, --unset KEY VALUE those of VALUE"));
    if (k.count == 0 && (op == VokOp::unset || op == VokOp::unset_all)) {
        notes.push_back("\"" + key + "\" is not set; nothing to unset");
        return;
    }
    auto last = newest(k);
    // A value that the store already reads as asked stays as it stands.
    if ((op == VokOp::set || op == VokOp::replace_all) && k.count == 1 && value_of(d, *last) == value && !last->m.split)
        return;

    if (op == VokOp::add) {
        // Right after the newest line of the key, where it is the newest and
        // beside the others, in the file's own spelling; at the end for a
        // key that the file does not set.
        if (k.count == 0) {
            add_lines(d, k, std::nullopt, k.lines.end(), key, {value});
            return;
        }
        add_lines(d, k, last->where, std::next(last), word_of(d, *last), {value});
        return;
    }
    if (k.count == 0) {
        // In place of the line that shows the keyword commented out, else
        // after it.
        if (uncomment_to(d, k, key, value))
            return;
        std::optional<VokLineRef> after;
        if (k.has_commented)
            after = k.commented->where;
        add_lines(d, k, after, k.lines.end(), key, {value});
        return;
    }
    for (auto it = k.lines.begin(); it != k.lines.end();) {
        if (it->commented) {
            ++it;
        } else if (it == last && (op == VokOp::set || op == VokOp::replace_all)) {
            if (it->m.split)
                refuse_split(key, *it);
            set_line(d, *it, key, value);
            ++it;
        } else {
            it = comment_out(d, k, it, key);
        }
    }
    keep_last_commented(k);
}

} // namespace

VokPlan vok_plan(const std::string &text, const VokLines &lines, const VokChanges &changes)
{
    VokPlan p;
    const std::vector<VokAsked> &asked = changes.list();
    try {
        Keys keys;
        for (const VokAsked &a : asked) {
            Key &k = keys[vok_key_code(a.key.c_str())];
            k.every = k.every || needs_every(a);
        }
        find_keys(text, lines, keys);
        VokDraft d(lines);
        for (std::size_t n = 0; n < asked.size(); ++n) {
            const VokAsked &a = asked[n];
            try {
                plan(d, keys.at(vok_key_code(a.key.c_str())), a, p.notes);
            } catch (const VokRefused &r) {
                vok_refuse(vok_change_named(n + 1, asked.size(), a.key) + r.message);
            }
        }
        p.change = d.take_change();
    } catch (const VokRefused &r) {
        p.refusal = r.message;
        p.change.clear();
    }
    return p;
}
