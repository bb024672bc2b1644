// How the configuration file is read: the reader that cuts it into reads of
// at most vok_read_max bytes, and the parser that tells what one read says.
// The store, the checker and the setter all read the file through these, so
// that each sees exactly what the others see.

#include "vok_line.h"

#include <cerrno>
#include <cstdlib>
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

const char *vok_conf_path(const char *pathname)
{
    if (pathname != nullptr)
        return pathname;
    if (const char *env = std::getenv("VOKCONF"))
        return env;
    return VOK_DEFAULT_PATH;
}

bool VokReader::refill()
{
    pos_ = 0;
    end_ = std::fread(block_, 1, sizeof block_, fp_);
    if (end_ == 0 && std::ferror(fp_)) {
        failed_ = true;
        error_ = errno;
    }
    // One search per block spares every line of a file without zero bytes
    // a search of its own.
    block_zero_ = std::memchr(block_, '\0', end_) != nullptr;
    return end_ > 0;
}

std::size_t VokReader::next(const char *&text)
{
    if (pos_ == end_ && !refill())
        return 0;
    std::size_t avail = end_ - pos_;
    std::size_t want = avail < vok_read_max ? avail : vok_read_max;
    const char *start = block_ + pos_;
    const void *lf = std::memchr(start, '\n', want);
    if (lf == nullptr && want < vok_read_max)
        return gather(text);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - start) + 1 : want;
    pos_ += take;
    text = start;
    zero_ = block_zero_;
    return take;
}

// A read that runs over the end of the block is put together in line_.
std::size_t VokReader::gather(const char *&text)
{
    std::size_t n = 0;
    zero_ = false;
    while (n < vok_read_max) {
        if (pos_ == end_ && !refill())
            break;
        zero_ = zero_ || block_zero_;
        std::size_t avail = end_ - pos_;
        std::size_t want = vok_read_max - n < avail ? vok_read_max - n : avail;
        const void *lf = std::memchr(block_ + pos_, '\n', want);
        std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - (block_ + pos_)) + 1 : want;
        std::memcpy(line_ + n, block_ + pos_, take);
        n += take;
        pos_ += take;
        if (lf)
            break;
    }
    text = line_;
    return n;
}
