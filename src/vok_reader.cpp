// The reader of the configuration file: which file, and the reads of at
// most vok_read_max bytes that it is cut into.

#include "vok_reader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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
    ++blocks_;
    if (fp_ == nullptr) {
        block_ = text_.data();
        end_ = text_.size();
        text_ = {};
    } else {
        end_ = std::fread(buf_, 1, sizeof buf_, fp_);
        if (end_ == 0 && std::ferror(fp_)) {
            failed_ = true;
            error_ = errno;
        }
    }
    // One search per block spares every line of a file without zero bytes
    // a search of its own.
    block_zero_ = end_ > 0 && std::memchr(block_, '\0', end_) != nullptr;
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
