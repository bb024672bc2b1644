// Characters that look like others, found in values for the checker and
// the setter.  Apart from the store's own format code, which needs none of
// it.

#include "vok_format.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The code point of the UTF-8 sequence at p (of at most n bytes), and its
// length in len; 0 for none that is well formed.
char32_t decode_utf8(const unsigned char *p, std::size_t n, std::size_t *len)
{
    unsigned char c = p[0];
    std::size_t need = c >= 0xf0 && c <= 0xf4 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
    if (c >= 0xf5 || need == 0 || need > n)
        return 0;
    char32_t code = c & (0x7f >> need);
    for (std::size_t i = 1; i < need; ++i) {
        if ((p[i] & 0xc0) != 0x80)
            return 0;
        code = code << 6 | (p[i] & 0x3f);
    }
    if ((need == 3 && code < 0x800) || (need == 4 && (code < 0x10000 || code > 0x10ffff)))
        return 0;
    *len = need;
    return code;
}

bool is_space_separator(char32_t c)
{
    return c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x202f || c == 0x205f || c == 0x3000;
}

bool is_format_character(char32_t c)
{
    return c == 0xad || (c >= 0x600 && c <= 0x605) || c == 0x61c || c == 0x6dd || c == 0x70f || c == 0x180e ||
           (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x206f) || c == 0xfeff || (c >= 0xfff9 && c <= 0xfffb) || c == 0xe0001 ||
           (c >= 0xe0020 && c <= 0xe007f);
}

bool is_typographic_quote(char32_t c) { return c == 0x2018 || c == 0x2019 || c == 0x201c || c == 0x201d; }

const char *lookalike_name(char32_t c)
{
    switch (c) {
    case 0xa0:
        return "a no-break space";
    case 0x200b:
        return "a zero-width space";
    case 0xfeff:
        return "a zero-width no-break space";
    case 0x2018:
    case 0x2019:
        return "a typographic single quote";
    case 0x201c:
    case 0x201d:
        return "a typographic double quote";
    default:
        return is_space_separator(c) ? "a space that is not the ASCII one" : "an invisible format character";
    }
}

} // namespace

bool vok_find_lookalike(const char *value, std::size_t len, VokLookalike *found)
{
    // Nearly every value is ASCII alone, which holds no look-alike: told
    // eight bytes at a time.
    std::uint64_t high = 0;
    std::size_t at = 0;
    for (; at + 8 <= len; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, value + at, 8);
        high |= word;
    }
    for (; at < len; ++at)
        high |= static_cast<unsigned char>(value[at]);
    if ((high & 0x8080808080808080u) == 0)
        return false;
    const unsigned char *v = reinterpret_cast<const unsigned char *>(value);
    for (std::size_t i = 0; i < len; ++i) {
        if (v[i] < 0x80)
            continue;
        std::size_t n = 0;
        char32_t c = decode_utf8(v + i, len - i, &n);
        if (c == 0)
            continue;
        bool at_an_end = i == 0 || i + n == len;
        if (is_format_character(c) || (at_an_end && (is_space_separator(c) || is_typographic_quote(c)))) {
            const char *seems = is_format_character(c)  ? "cannot be seen"
                                : is_space_separator(c) ? "looks like a blank the parser skips"
                                                        : "looks like a quote of the format";
            *found = {i, n, c, {}, lookalike_name(c), seems};
            std::snprintf(found->code_text, sizeof found->code_text, "U+%04X", static_cast<unsigned>(c));
            return true;
        }
        i += n - 1;
    }
    return false;
}
