// Internal to the vok configuration store and the programs built beside it:
// the format of the configuration file, what one read of it says.  Its
// limits, the character classes of the POSIX locale, the line parser and
// the keyword match as one code.  Not installed; other programs use
// vok_conf.h.
#ifndef VOK_FORMAT_H
#define VOK_FORMAT_H

#include <cstddef>
#include <cstdint>

// At most this many bytes make one read of the file; a longer line is split
// and its rest read as lines of their own.
inline constexpr std::size_t vok_read_max = 255;

// Bytes of the keyword that are stored and compared.
inline constexpr std::size_t vok_key_max = 4;

enum class VokQuote { none, closed, unclosed };

// What one line of the file says.  Pointers point into the parsed bytes.
struct VokLine {
    char key[vok_key_max + 1]; // what the store keeps of the keyword
    const char *value;
    std::size_t value_len;

    // How the line came to say it, for the checker of configuration files;
    // the store needs none of it.
    std::size_t text_len; // bytes before a zero byte, or all of them
    const char *word;     // the keyword as written, whole
    std::size_t word_len;
    const char *equals; // the "=" before the value, or null
    VokQuote quote;
    const char *dropped; // what follows the closing quote
    std::size_t dropped_len;
};

// Parses the len bytes of one read (a zero byte ends the line's text; a
// caller that knows the bytes hold none says so with may_hold_zero false).
// Returns false for a blank or comment line, which makes no entry; only
// text_len is set then.
bool parse_vok_line(const char *text, std::size_t len, VokLine *out, bool may_hold_zero = true);

// ASCII case folding of one byte, as the keyword match does it.
constexpr unsigned char vok_fold_case(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// The keyword match as one number: the first four bytes of a keyword, ASCII
// case folded, the bytes after an early end left zero.  Two keywords match
// exactly when their numbers are equal.
constexpr std::uint32_t vok_key_code(const char *key)
{
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < vok_key_max && key[i] != '\0'; ++i)
        w |= std::uint32_t{vok_fold_case(static_cast<unsigned char>(key[i]))} << (8 * i);
    return w;
}

// Character classes of the POSIX locale, whatever locale the program that
// links the store has set: white space as the parser skips it, the graphic
// characters a keyword is made of, the blanks (space and tab) that a value
// may end in, and the control bytes that a terminal acts on.
constexpr bool vok_is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool vok_is_graphic(unsigned char c) { return c >= 0x21 && c <= 0x7e; }
constexpr bool vok_is_blank(unsigned char c) { return c == ' ' || c == '\t'; }
constexpr bool vok_is_control(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

// Whether the n bytes at p are white space alone (or none).
constexpr bool vok_is_all_space(const char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (!vok_is_space(static_cast<unsigned char>(p[i])))
            return false;
    return true;
}

#endif
