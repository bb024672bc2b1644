// The format of the configuration file: the parser that tells what one
// read says.  The store, the checker and the setter all parse the file with
// it, so that each sees exactly what the others see.

#include "vok_format.h"

#include <cstring>

namespace {

const char *find_last(const char *begin, const char *end, char c)
{
    while (end > begin)
        if (*--end == c)
            return end;
    return nullptr;
}

} // namespace

bool parse_vok_line(const char *text, std::size_t len, VokLine *out, bool may_hold_zero)
{
    if (const void *zero = may_hold_zero ? std::memchr(text, '\0', len) : nullptr)
        len = static_cast<std::size_t>(static_cast<const char *>(zero) - text);
    out->text_len = len;
    const char *p = text;
    const char *end = text + len;

    while (p < end && vok_is_space(static_cast<unsigned char>(*p)))
        ++p;
    if (p == end || *p == '#')
        return false;
    // Only the line feed goes; a carriage return before it stays in the text.
    if (end[-1] == '\n')
        --end;

    // An "=" ends the keyword only after its first character, so a line may
    // begin with "=" as a keyword.
    out->word = p;
    std::size_t stored = 0;
    while (p < end && vok_is_graphic(static_cast<unsigned char>(*p))) {
        if (stored < vok_key_max)
            out->key[stored++] = *p;
        ++p;
        if (p < end && *p == '=')
            break;
    }
    out->key[stored] = '\0';
    out->word_len = static_cast<std::size_t>(p - out->word);
    out->quote = VokQuote::none;
    out->dropped = end;
    out->dropped_len = 0;

    out->equals = static_cast<const char *>(std::memchr(p, '=', static_cast<std::size_t>(end - p)));
    if (out->equals == nullptr) {
        out->value = end;
        out->value_len = 0;
        return true;
    }
    p = out->equals + 1;
    while (p < end && vok_is_space(static_cast<unsigned char>(*p)))
        ++p;
    if (p < end && *p == '"') {
        ++p;
        out->quote = VokQuote::unclosed;
        if (const char *close = find_last(p, end, '"')) {
            out->quote = VokQuote::closed;
            out->dropped = close + 1;
            out->dropped_len = static_cast<std::size_t>(end - close - 1);
            end = close;
        }
    }
    out->value = p;
    out->value_len = static_cast<std::size_t>(end - p);
    return true;
}
