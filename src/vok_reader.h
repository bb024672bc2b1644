// Internal to the vok configuration store and the programs built beside it:
// the reader of the configuration file, which chooses the file and cuts it
// into the reads that the parser of vok_format.h reads.  Not installed.
#ifndef VOK_READER_H
#define VOK_READER_H

#include "vok_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

// The installation's configuration file.
#define VOK_DEFAULT_PATH "/etc/ax25/vok.conf"

// The file that read_vok_conf(pathname) reads: pathname, else $VOKCONF,
// else VOK_DEFAULT_PATH.
const char *vok_conf_path(const char *pathname);

// An open configuration file, closed on every way out.
struct VokFileCloser {
    void operator()(std::FILE *fp) const { std::fclose(fp); }
};
using VokFile = std::unique_ptr<std::FILE, VokFileCloser>;

// Cuts a configuration file into reads of at most vok_read_max bytes, each
// ending after a line feed or when full: a loop over the bytes of a block,
// which is refilled from the file, or is the whole text when the text is
// in memory already.  A read error ends the file and is remembered, so
// that the caller can tell it from a clean end.
class VokReader {
public:
    explicit VokReader(std::FILE *fp) : fp_(fp) {}
    // The text, which must outlive the reader, is read as it stands.
    explicit VokReader(std::string_view text) : text_(text) {}
    VokReader(const VokReader &) = delete;
    VokReader &operator=(const VokReader &) = delete;

    // The next read: where it starts (valid until the next call) and its
    // length; 0 at the end of the file.
    std::size_t next(const char *&text);
    // False when the last read certainly holds no zero byte.
    bool may_hold_zero() const { return zero_; }
    bool failed() const { return failed_; }
    // The bytes read from the file but not yet returned, as far as the
    // current block holds them, and how many blocks were read so far (a
    // new block gives the same buffer new bytes): so that a caller may
    // look ahead, to prefetch what the lines to come will need.
    const char *ahead(std::size_t &len) const
    {
        len = end_ - pos_;
        return block_ + pos_;
    }
    std::uint64_t blocks() const { return blocks_; }
    int error() const { return error_; } // errno of the failed read

private:
    bool refill();
    std::size_t gather(const char *&text);

    std::FILE *fp_ = nullptr; // null for a text in memory
    std::string_view text_;   // the text in memory, until it is the block
    char buf_[16384];
    const char *block_ = buf_; // buf_, or the text in memory
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool block_zero_ = false; // a zero byte stands somewhere in block_
    bool zero_ = false;
    char line_[vok_read_max]; // a read that runs over the end of block_
    bool failed_ = false;
    int error_ = 0;
    std::uint64_t blocks_ = 0;
};

#endif
