// Characters that look like others, found in values for the checker and
// the setter, by Unicode's properties as libunistring keeps them.  Apart
// from the store's own format code, which needs none of it.

#include "vok_format.h"
#include "vok_value_traps.h"

#include <unictype.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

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

// A character of the value: its code point (0 for a byte that is no
// well-formed UTF-8), where it starts and its bytes.
struct Char {
    char32_t code;
    std::size_t at, len;
};

bool is_invisible(char32_t c)
{
    return c >= 0x80 && (uc_is_property_default_ignorable_code_point(c) || uc_is_general_category(c, UC_CATEGORY_Cf));
}

// The controls that change the order in which text is shown (embeddings,
// overrides, isolates), not the marks that only say a direction.
bool reorders(char32_t c) { return uc_is_property_bidi_control(c) && c != 0x200e && c != 0x200f && c != 0x61c; }

bool is_blank_like(char32_t c) { return c >= 0x80 && uc_is_property_white_space(c); }

bool is_quote_mark(char32_t c) { return c == '`' || (c != 0 && uc_is_property_quotation_mark(c)); }

// What is seen: neither invisible nor a blank of any kind.
// (A byte that is no well-formed UTF-8 shows as something.)
bool is_seen(char32_t c) { return c == 0 || (!is_invisible(c) && !uc_is_property_white_space(c)); }

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

const char *name_of(char32_t c)
{
    switch (c) {
    case 0xa0:
        return "a no-break space";
    case 0xad:
        return "a soft hyphen";
    case 0x85:
        return "a next-line control";
    case 0x200b:
        return "a zero-width space";
    case 0x200c:
        return "a zero-width non-joiner";
    case 0x200d:
        return "a zero-width joiner";
    case 0x2028:
        return "a line separator";
    case 0x2029:
        return "a paragraph separator";
    case 0xfeff:
        return "a zero-width no-break space";
    case 0x2011:
        return "a non-breaking hyphen";
    case 0x2212:
        return "a minus sign";
    case 0x2018:
    case 0x2019:
    case 0x201a:
    case 0x201b:
        return "a typographic single quote";
    case 0x201c:
    case 0x201d:
    case 0x201e:
    case 0x201f:
        return "a typographic double quote";
    case 0xab:
    case 0xbb:
    case 0x2039:
    case 0x203a:
        return "a guillemet";
    case 0xff02:
        return "a fullwidth double quote";
    case 0x300c:
    case 0x300d:
    case 0x300e:
    case 0x300f:
        return "a corner bracket";
    default:
        break;
    }
    if (is_quote_mark(c))
        return "a quotation mark";
    if (uc_is_property_dash(c))
        return "a dash that is not the ASCII hyphen-minus";
    if (is_blank_like(c))
        return "a space that is not the ASCII one";
    if (reorders(c))
        return "a direction control";
    return uc_is_general_category(c, UC_CATEGORY_Cf) ? "an invisible format character" : "an invisible character";
}

// An invisible character inside a value is part of its text where a
// language or an emoji needs it: a joiner, a direction mark, a variation
// selector or a tag beside a character of a script other than ASCII's, a
// soft hyphen between two letters.  Beside ASCII alone (a zero-width space
// inside a path) it hides something.
bool invisible_belongs(const std::vector<Char> &cs, std::size_t i)
{
    std::size_t before = i, after = i + 1;
    while (before > 0 && is_invisible(cs[before - 1].code))
        --before;
    while (after < cs.size() && is_invisible(cs[after].code))
        ++after;
    if (before == 0 || after == cs.size())
        return false;
    char32_t prev = cs[before - 1].code, next = cs[after].code;
    if (cs[i].code == 0xad)
        return uc_is_general_category(prev, UC_CATEGORY_L) && uc_is_general_category(next, UC_CATEGORY_L);
    return (prev >= 0x80 && is_seen(prev)) || (next >= 0x80 && is_seen(next));
}

// Why the character at i misleads, or nullptr.
const char *misleads(const std::vector<Char> &cs, std::size_t i)
{
    char32_t c = cs[i].code;
    bool at_an_end = i == 0 || i + 1 == cs.size();
    if (c == 0 || c < 0x80)
        return nullptr;
    if (reorders(c))
        return "cannot be seen and changes the order in which the text is shown";
    if (is_invisible(c))
        return at_an_end || !invisible_belongs(cs, i) ? "cannot be seen" : nullptr;
    if (is_blank_like(c))
        return at_an_end ? "looks like a blank the parser skips" : nullptr;
    // Inside a word of ASCII letters and digits, such as a callsign and
    // its SSID; a dash between words of prose is prose.
    if (uc_is_property_dash(c) && !at_an_end && is_ascii_alnum(cs[i - 1].code) && is_ascii_alnum(cs[i + 1].code))
        return "looks like the ASCII hyphen-minus";
    return nullptr;
}

// A value wholly inside quote marks other than the format's double quotes
// (at least one of them beyond ASCII: ASCII's own are the bare value's
// traps), which the store keeps as part of it.
bool wholly_quoted(const std::vector<Char> &cs)
{
    if (cs.size() < 2)
        return false;
    char32_t first = cs.front().code, last = cs.back().code;
    return (first >= 0x80 || last >= 0x80) && is_quote_mark(first) && is_quote_mark(last);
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
    std::vector<Char> cs;
    cs.reserve(len);
    for (std::size_t i = 0; i < len;) {
        std::size_t n = 1;
        char32_t c = v[i] < 0x80 ? v[i] : decode_utf8(v + i, len - i, &n);
        cs.push_back({c, i, n});
        i += n;
    }
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const char *seems = i == 0 && wholly_quoted(cs) ? "looks like a quote of the format" : misleads(cs, i);
        if (seems == nullptr)
            continue;
        *found = {cs[i].at, cs[i].len, cs[i].code, {}, name_of(cs[i].code), seems};
        std::snprintf(found->code_text, sizeof found->code_text, "U+%04X", static_cast<unsigned>(cs[i].code));
        return true;
    }
    return false;
}
