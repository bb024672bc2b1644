// Internal to the programs: what a value says that a reader of the file
// may not take it for, by the format of vok_format.h: the traps of a value
// written bare, the quotes that do not do what they seem to, and the
// characters that look like others.  The checker warns of each, and the
// setter quotes a value or refuses it by the same rules, so that it never
// writes a line the checker warns of.  The store needs none of it.
#ifndef VOK_VALUE_TRAPS_H
#define VOK_VALUE_TRAPS_H

#include "vok_format.h"

#include <cstddef>

// Where a bare value holds what reads as the start of a comment but is
// part of the value, and its bytes in len; len when it holds none.  A "#"
// at the start or after a blank that is not plainly part of a word or a
// number ("#3", "#ff8800", "#vok" are); after a first word and blanks, the
// comment marks of other formats, ";", "//" and "--", before a blank or
// the end ("/srv/vok ; data directory").  Prose with a ";" after several
// words is prose.
constexpr std::size_t vok_comment_like_at(const char *value, std::size_t len, std::size_t *mark_len)
{
    auto word_byte = [](unsigned char c) {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c >= 0x80;
    };
    auto ends_mark = [value, len](std::size_t j) {
        return j == len || vok_is_blank(static_cast<unsigned char>(value[j]));
    };
    bool word = false, second = false; // a first word seen; a second one begun
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        bool after_blank = i == 0 || vok_is_blank(static_cast<unsigned char>(value[i - 1]));
        if (c == '#' && after_blank && !(i + 1 < len && word_byte(static_cast<unsigned char>(value[i + 1])))) {
            *mark_len = 1;
            return i;
        }
        if (vok_is_blank(c) || !after_blank)
            continue;
        if (!second) {
            bool doubled = (c == '/' || c == '-') && i + 1 < len && static_cast<unsigned char>(value[i + 1]) == c;
            std::size_t n = c == ';' ? 1 : doubled ? 2 : 0;
            if (n > 0 && ends_mark(i + n)) {
                *mark_len = n;
                return i;
            }
        }
        second = word;
        word = true;
    }
    return len;
}

// Whether a bare value is wholly inside ASCII quote marks that are not the
// format's: backticks, ``TeX'' quotes, or HTML's &quot; entities.
constexpr bool vok_wholly_in_other_ascii_quotes(const char *value, std::size_t len)
{
    auto starts = [value, len](const char *mark, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (i >= len || value[i] != mark[i])
                return false;
        return true;
    };
    auto ends = [value, len](const char *mark, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (n > len || value[len - n + i] != mark[i])
                return false;
        return true;
    };
    return (len >= 2 && value[0] == '`' && value[len - 1] == '`') || (len >= 4 && starts("``", 2) && ends("''", 2)) ||
           (len >= 12 && starts("&quot;", 6) && ends("&quot;", 6));
}

// What the store would make of a value written bare after the "=" other
// than the value itself, or what a reader of the file would likely take it
// for: a set of these bits, none when it reads as written and looks it.
// The setter quotes such a value; the checker reports each.
inline constexpr unsigned vok_trap_leading_space = 1u << 0;        // skipped by the parser
inline constexpr unsigned vok_trap_leading_quote = 1u << 1;        // the value would be read as quoted
inline constexpr unsigned vok_trap_leading_single_quote = 1u << 2; // kept: only double quotes quote
inline constexpr unsigned vok_trap_leading_hash = 1u << 3;         // looks like a comment, is the value
inline constexpr unsigned vok_trap_leading_equals = 1u << 4;       // looks like part of the "="
inline constexpr unsigned vok_trap_hash_after_blank = 1u << 5;     // looks like a comment, is part of the value
inline constexpr unsigned vok_trap_trailing_space = 1u << 6;       // kept, and unseen
inline constexpr unsigned vok_trap_control_byte = 1u << 7;         // printed raw to a terminal
inline constexpr unsigned vok_trap_comment_mark = 1u << 8;   // ";", "//", "--": a comment elsewhere, the value here
inline constexpr unsigned vok_trap_stray_quote = 1u << 9;    // the one quote, at the end: kept
inline constexpr unsigned vok_trap_escaped_quote = 1u << 10; // \" at the start: no escape, kept
inline constexpr unsigned vok_trap_other_quotes = 1u << 11;  // `...`, ``...'', &quot;...&quot;: kept

constexpr unsigned vok_bare_value_traps(const char *value, std::size_t len)
{
    if (len == 0)
        return 0;
    unsigned traps = 0;
    unsigned char first = static_cast<unsigned char>(value[0]);
    traps |= vok_is_space(first) ? vok_trap_leading_space : 0;
    traps |= first == '"' ? vok_trap_leading_quote : 0;
    traps |= first == '\'' ? vok_trap_leading_single_quote : 0;
    traps |= first == '=' ? vok_trap_leading_equals : 0;
    traps |= vok_is_space(static_cast<unsigned char>(value[len - 1])) ? vok_trap_trailing_space : 0;
    // One pass, which the compiler may vectorize, for the bytes that may
    // matter and most values have none of: control bytes, quotes and the
    // comment marks; then, where there are, one that looks at them.
    bool any = false;
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        any |= (c < 0x20) | (c == 0x7f) | (c == '"') | (c == '#') | (c == '-') | (c == '/') | (c == ';');
    }
    if (!any)
        return traps;
    std::size_t quotes = 0;
    bool marks = false;
    for (std::size_t i = 0; i < len; ++i) {
        unsigned char c = static_cast<unsigned char>(value[i]);
        if (c > '-' && c != '/' && c != ';' && c != 0x7f)
            continue;
        traps |= vok_is_control(c) ? vok_trap_control_byte : 0;
        quotes += c == '"' ? 1 : 0;
        marks = marks || ((c == '#' || c == ';' || c == '/' || c == '-') &&
                          (i == 0 || vok_is_blank(static_cast<unsigned char>(value[i - 1]))));
    }
    // (A quoted word inside, say "hi", is text.)
    traps |= quotes == 1 && value[len - 1] == '"' ? vok_trap_stray_quote : 0;
    traps |= len >= 2 && first == '\\' && value[1] == '"' ? vok_trap_escaped_quote : 0;
    traps |= (first == '`' || first == '&') && vok_wholly_in_other_ascii_quotes(value, len) ? vok_trap_other_quotes : 0;
    std::size_t mark_len = 0;
    std::size_t mark = marks ? vok_comment_like_at(value, len, &mark_len) : len;
    if (mark < len)
        traps |= value[mark] != '#' ? vok_trap_comment_mark
                 : mark == 0        ? vok_trap_leading_hash
                                    : vok_trap_hash_after_blank;
    return traps;
}

// Whether a quoted value, as the store reads it (from after the opening
// quote to the last quote of the line), holds a quote that looks like the
// closing one: followed by blanks and then a "#" or another quote, as in
// "/var/x" # the "main", or by blanks and words and then a quote after a
// blank that looks like the opening one of a second string, as in
// "/srv/vok" or "/var/vok"; or followed at once by another quote, or by
// one of , ; / | # and then (after blanks) a quote, as in "/a", "/b".
constexpr bool vok_quote_inside_misleads(const char *value, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i) {
        if (value[i] != '"')
            continue;
        // "/a", "/b" and "/a";"/b": two values, to a reader.
        std::size_t after = i + 1;
        if (after < len && (value[after] == ',' || value[after] == ';' || value[after] == '/' || value[after] == '|' ||
                            value[after] == '#'))
            ++after;
        while (after < len && vok_is_blank(static_cast<unsigned char>(value[after])))
            ++after;
        if (after < len && value[after] == '"' && after > i + 1 &&
            !vok_is_blank(static_cast<unsigned char>(value[i + 1])))
            return true;
        if (i + 1 < len && value[i + 1] == '"')
            return true;
        std::size_t j = i + 1;
        while (j < len && vok_is_blank(static_cast<unsigned char>(value[j])))
            ++j;
        if (j == i + 1 || j == len)
            continue;
        if (value[j] == '#' || value[j] == '"')
            return true;
        for (std::size_t k = j + 1; k < len; ++k)
            if (value[k] == '"' && vok_is_blank(static_cast<unsigned char>(value[k - 1])))
                return true;
    }
    return false;
}

// Whether a quoted value holds a quote that a backslash before it seems to
// escape, \" as in "say \"hi\"", or ends with a backslash, which makes its
// closing quote look escaped: the format has no escape character, and the
// backslashes and the quotes are all part of the value.
constexpr bool vok_quote_looks_escaped(const char *value, std::size_t len)
{
    if (len > 0 && value[len - 1] == '\\')
        return true;
    for (std::size_t i = 1; i < len; ++i)
        if (value[i] == '"' && value[i - 1] == '\\')
            return true;
    return false;
}

// Whether a bare value ends with a backslash, which in many formats
// continues the line; here it is part of the value, and the next line is a
// line of its own.
constexpr bool vok_ends_like_a_continuation(const char *value, std::size_t len)
{
    return len > 0 && value[len - 1] == '\\';
}

// A character of UTF-8 in a value that looks like something it is not:
// a space other than the ASCII one (Unicode's space separators, such as
// the no-break space) at either end of the value, which looks like a blank
// the parser would skip; an invisible format character (Unicode's format
// class, such as the zero-width space) anywhere; a typographic quote as
// the first or last character, which looks like the quotes of the format.
// Copying text from a document or a web page brings them.
struct VokLookalike {
    std::size_t at;     // where it starts in the value
    std::size_t len;    // its bytes
    char32_t code;      // its code point
    char code_text[12]; // "U+00A0", for messages
    const char *what;   // "a no-break space", ...
    const char *seems;  // "looks like a blank", ...
};

// The first look-alike of the value; false when it has none (in
// vok_lookalike.cpp, by libunistring's properties).
bool vok_find_lookalike(const char *value, std::size_t len, VokLookalike *found);

#endif
