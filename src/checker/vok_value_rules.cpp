// The rules of a line's value.

#include "vok_value_rules.h"

#include "vok_value_traps.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace {

// What a line that is a word alone looks like when it is a line of another
// format, or nullptr.
const char *other_format(const char *word, std::size_t len)
{
    std::string_view w(word, len);
    if (w.front() == '[')
        return "a section header of an INI file";
    if (w == "{" || w == "}" || w == "};")
        return "a brace that opens or closes a block";
    if (w.front() == '<' && w.back() == '>')
        return "a tag of XML";
    if (w == "---" || w == "...")
        return "a document marker of YAML";
    return nullptr;
}

// A setting without "=": its value is empty, whatever follows the keyword.
void check_missing_equals(const char *b, VokCount line, const VokLine &parsed, VokCount replaced, VokFindings &out)
{
    const char *rest = parsed.word + parsed.word_len;
    std::size_t len = static_cast<std::size_t>(b + parsed.text_len - rest);
    if (len > 0 && rest[len - 1] == '\n')
        --len;
    while (len > 0 && vok_is_space(static_cast<unsigned char>(*rest))) {
        ++rest;
        --len;
    }
    std::string shown = vok_keyword_text(parsed.key);
    if (const char *format = other_format(parsed.word, parsed.word_len))
        out.warn(line, vok_quoted(parsed.word, parsed.word_len) + " looks like " + format +
                           ", which this format does not have: the store reads it as " + shown +
                           " with an empty value");
    else if (len == 0 && replaced != 0)
        out.warn(line, shown + " has no \"=\": its value is empty, and newer than the value on line " +
                           std::to_string(replaced) + ", which a program that reads one value no longer takes");
    else if (len == 0)
        out.note(line, shown + " has no \"=\": its value is empty");
    else
        out.warn(line, "no \"=\" after " + shown + ": its value is empty and " + vok_quoted(rest, len) + " is ignored");
}

// Text between the keyword and the "=", which the store skips.
void check_before_equals(VokCount line, const VokLine &parsed, VokFindings &out)
{
    const char *p = parsed.word + parsed.word_len;
    const char *e = parsed.equals;
    if (vok_is_all_space(p, static_cast<std::size_t>(e - p)))
        return;
    while (vok_is_space(static_cast<unsigned char>(*p)))
        ++p;
    while (vok_is_space(static_cast<unsigned char>(e[-1])))
        --e;
    out.warn(line, vok_quoted(p, static_cast<std::size_t>(e - p)) + " between " + vok_keyword_text(parsed.key) +
                       " and \"=\" is ignored: the value is what follows the \"=\"");
}

// A character pasted from a document that looks like another one, found
// in the value as l.
void report_lookalike(VokCount line, const VokLine &parsed, const VokLookalike &l, VokFindings &out)
{
    const char *where = l.at == 0 ? "starts with " : l.at + l.len == parsed.value_len ? "ends with " : "holds ";
    out.warn(line, "the value of " + vok_keyword_text(parsed.key) + " " + where + l.what + " (" + l.code_text +
                       "), which " + l.seems +
                       " but is part of the value: " + vok_quoted(parsed.value, parsed.value_len));
}

// Control bytes reach a terminal raw when vokgetconf prints the value.
void check_control_bytes(VokCount line, const std::string &what, const char *v, std::size_t len, VokLineEnds &ends,
                         VokFindings &out)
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
    std::string byte = v[first] == '\r' ? "a carriage return" : "the control byte " + vok_quoted(v + first, 1);
    std::string more = count > 1 ? " (and " + vok_count_text(static_cast<VokCount>(count - 1)) + " more)" : "";
    ends.control_bytes(line,
                       what + " holds " + byte + more +
                           ": vokgetconf prints it raw, and on a terminal it can hide or rewrite what is shown",
                       carriage_return, out);
}

// The store takes a quoted value to the last double quote of the line.
void check_quoted_value(VokCount line, const std::string &what, const VokLine &parsed, VokFindings &out)
{
    // Blanks and a comment after the closing quote are dropped, as the
    // writer meant; other text is dropped too, which was hardly meant.
    const char *rest = parsed.dropped;
    std::size_t rest_len = parsed.dropped_len;
    while (rest_len > 0 && vok_is_space(static_cast<unsigned char>(*rest))) {
        ++rest;
        --rest_len;
    }
    // (A comment in the form of another format is dropped as well.)
    bool comment = rest_len > 0 && (*rest == '#' || *rest == ';' ||
                                    (rest_len > 1 && (rest[0] == '/' || rest[0] == '-') && rest[1] == rest[0]));
    if (rest_len > 0 && !comment)
        out.warn(line, "text after the closing quote of " + vok_keyword_text(parsed.key) +
                           " is dropped: " + vok_quoted(parsed.dropped, parsed.dropped_len));
    if (vok_quote_looks_escaped(parsed.value, parsed.value_len))
        out.warn(line, what +
                           " holds a backslash before a quote, which does not escape it: the format has no "
                           "escape character, and the value is " +
                           vok_quoted(parsed.value, parsed.value_len));
    if (vok_quote_inside_misleads(parsed.value, parsed.value_len))
        out.warn(line, what +
                           " runs to the last double quote of the line, not to the first one after it: "
                           "the value is " +
                           vok_quoted(parsed.value, parsed.value_len));
}

// What an unquoted value keeps that its writer may not have meant.  end is
// where the text of the value ends, read where the value as the store
// reads it ends (after the carriage return of a CR LF line).
void check_bare_value(const char *b, VokCount line, const std::string &what, const char *v, std::size_t end,
                      std::size_t read, VokFindings &out)
{
    unsigned traps = vok_bare_value_traps(v, end);
    if (traps & (vok_trap_leading_hash | vok_trap_hash_after_blank | vok_trap_comment_mark)) {
        std::size_t mark_len = 0;
        std::size_t i = vok_comment_like_at(v, end, &mark_len);
        out.warn(line, "the " + vok_quoted(v + i, mark_len) + " at character " + std::to_string((v + i - b) + 1) +
                           " does not start a comment: " + vok_quoted(v + i, read - i) +
                           (i == 0 ? " is " : " is part of ") + what);
    }
    if (traps & vok_trap_escaped_quote)
        out.warn(line, what +
                           " starts with a backslash before a quote, which does not escape it: the format has "
                           "no escape character, and the value is " +
                           vok_quoted(v, read));
    else if (traps & vok_trap_stray_quote)
        out.warn(line, what + " ends with a double quote that no quote opens, which is kept: the value is " +
                           vok_quoted(v, read));
    if (traps & vok_trap_other_quotes)
        out.warn(line, what + " is wholly inside " +
                           (v[0] == '`' && v[1] != '`' ? "backticks"
                            : v[0] == '`'              ? "`` and ''"
                                                       : "&quot; entities") +
                           ", which are kept: only double quotes quote, and the value is " + vok_quoted(v, read));
    if (traps & vok_trap_leading_equals)
        out.warn(line,
                 what + " starts with \"=\": only the first \"=\" separates, so the value is " + vok_quoted(v, read));
    std::size_t blanks = 0;
    while (blanks < end && vok_is_blank(static_cast<unsigned char>(v[end - 1 - blanks])))
        ++blanks;
    if ((traps & vok_trap_trailing_space) && blanks > 0 && blanks < end) {
        bool one = blanks == 1;
        out.warn(line, what + " ends in " + std::to_string(blanks) +
                           (one ? " blank, which belongs" : " blanks, which belong") + " to it: " +
                           vok_quoted(v, read) + "; quote the value to keep " + (one ? "it" : "them") + " on purpose");
    }
    if (traps & vok_trap_leading_single_quote)
        out.warn(line, what + " starts with a single quote, which is kept: the value is " + vok_quoted(v, read) +
                           "; only double quotes quote");
}

} // namespace

void vok_check_value(const char *b, VokCount line, const VokLine &parsed, VokCount replaced, VokLineEnds &ends,
                     VokFindings &out)
{
    if (parsed.equals == nullptr) {
        check_missing_equals(b, line, parsed, replaced, out);
        return;
    }
    check_before_equals(line, parsed, out);
    // "=>" and "=:" are the separators of other formats.
    if (parsed.quote == VokQuote::none && parsed.value == parsed.equals + 1 && parsed.value_len > 0 &&
        (parsed.value[0] == '>' || parsed.value[0] == ':'))
        out.warn(line, vok_quoted(parsed.equals, 2) + " is not the separator, only \"=\" is: the value of " +
                           vok_keyword_text(parsed.key) + " is " + vok_quoted(parsed.value, parsed.value_len));
    VokLookalike l;
    if (vok_find_lookalike(parsed.value, parsed.value_len, &l))
        report_lookalike(line, parsed, l, out);
    const char *v = parsed.value;
    std::size_t len = parsed.value_len;
    // Most values have nothing to say about them; their text is made only
    // for a finding.
    if (parsed.quote == VokQuote::none && vok_bare_value_traps(v, len) == 0)
        return;
    std::string what = "the value of " + vok_keyword_text(parsed.key);
    bool crlf = parsed.quote == VokQuote::none && len > 0 && v[len - 1] == '\r' && b[parsed.text_len - 1] == '\n';
    if (crlf)
        ends.value_ends_with_cr(line, parsed.key, what, out);
    check_control_bytes(line, what, v, crlf ? len - 1 : len, ends, out);
    switch (parsed.quote) {
    case VokQuote::unclosed:
        out.warn(line, "the quote that opens " + what + " is never closed: the value runs to the end of the line");
        break;
    case VokQuote::closed:
        check_quoted_value(line, what, parsed, out);
        break;
    case VokQuote::none:
        check_bare_value(b, line, what, v, crlf ? len - 1 : len, len, out);
        break;
    }
}
