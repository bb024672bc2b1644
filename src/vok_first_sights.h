// Internal to the checker: the containers of what it keeps of the keywords
// of a file, sized for files of hundreds of thousands of distinct keywords:
// a first sight of each, its long words, and an index over them.
#ifndef VOK_FIRST_SIGHTS_H
#define VOK_FIRST_SIGHTS_H

#include "vok_format.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Words longer than a stored keyword, kept for the findings that name them,
// in chunks that never move, so that growing costs no copy.  (A
// std::string for each would take 32 bytes besides the word, and a heap
// block of its own past 15 characters; a file of long distinct keywords
// keeps one word for each.)
class VokWords {
public:
    // A reference to a copy of the word; 0 stands for none.
    std::uint32_t keep(const char *word, std::size_t len)
    {
        len = std::min<std::size_t>(len, 255);
        if (chunks_.empty() || used_ + len + 1 > chunk_size) {
            chunks_.emplace_back(new char[chunk_size]);
            used_ = 0;
        }
        char *at = chunks_.back().get() + used_;
        at[0] = static_cast<char>(len);
        std::memcpy(at + 1, word, len);
        std::uint32_t ref = static_cast<std::uint32_t>((chunks_.size() - 1) * chunk_size + used_ + 1);
        used_ += len + 1;
        return ref;
    }
    std::string get(std::uint32_t ref) const
    {
        const char *at = chunks_[(ref - 1) / chunk_size].get() + (ref - 1) % chunk_size;
        return std::string(at + 1, static_cast<unsigned char>(at[0]));
    }

private:
    static constexpr std::size_t chunk_size = 65536;
    std::vector<std::unique_ptr<char[]>> chunks_;
    std::size_t used_ = 0;
};

// What the checker keeps of a keyword it has seen once: no more than the
// store distinguishes (the four stored characters) and the first line.
// (Twenty bytes, of four-byte members: its line in two halves.)
struct VokFirstSight {
    char key[vok_key_max];  // the stored keyword as written, zero padded
    std::uint32_t word;     // the whole word when longer than the key, in VokWords
    std::uint32_t flags;
    std::uint32_t line_low, line_high;

    std::string stored() const { return std::string(key, strnlen(key, vok_key_max)); }
    std::uint64_t line() const { return std::uint64_t{line_high} << 32 | line_low; }
};

// What the first line of a keyword tells of it, in VokFirstSight::flags.
enum : std::uint32_t {
    vok_built_in = 1,
    vok_quoted_key = 2, // the word starts with a quote, which the keyword keeps
    vok_has_close = 4, // not built in, but one edit from built-in keywords
    vok_misread = 8,   // a longer word that starts with a short built-in keyword
    vok_said = vok_quoted_key | vok_has_close | vok_misread, // its lines are warned of
    vok_valued = 16,  // its first line gave it a value
    vok_in_piece = 32, // first seen in a piece of a cut line, which the cut's finding names
};

// The first sights, kept in the order of the file in blocks that never
// move, their keywords' codes beside them in the same order, and an index
// of open addressing over the codes.  A probe reads the index and the
// codes, which are small and dense, and a record only for the keyword it
// finds.  The index is all that grows by doubling, at four bytes a slot.
class VokFirstSights {
public:
    VokFirstSight *find(std::uint32_t code)
    {
        if (slots_.empty())
            return nullptr;
        for (std::size_t i = home(code);; i = (i + 1) & mask_) {
            std::uint32_t record = slots_[i];
            if (record == 0)
                return nullptr;
            if (codes_[record - 1] == code)
                return &records_[record - 1];
        }
    }
    // Adds the first sight of a keyword that find did not find.
    VokFirstSight &add(std::uint32_t code, const VokFirstSight &f)
    {
        // At most four slots in five are used, so that probes stay short.
        if (5 * (records_.size() + 1) > 4 * slots_.size())
            grow();
        records_.push_back(f);
        codes_.push_back(code);
        place(code, static_cast<std::uint32_t>(records_.size()));
        return records_.back();
    }
    // Visits each keyword's code and first sight, in the order of the file.
    template <class Visit> void each(Visit visit) const
    {
        for (std::size_t i = 0; i < records_.size(); ++i)
            visit(codes_[i], records_[i]);
    }

private:
    // The high bits of a multiplicative hash: the low ones of a keyword's
    // code are its first character alone.
    std::size_t home(std::uint32_t code) const
    {
        return static_cast<std::size_t>((std::uint64_t{code} * 0x9e3779b97f4a7c15u) >> shift_);
    }
    void place(std::uint32_t code, std::uint32_t record)
    {
        std::size_t i = home(code);
        while (slots_[i] != 0)
            i = (i + 1) & mask_;
        slots_[i] = record;
    }
    void grow()
    {
        std::vector<std::uint32_t> old(slots_.empty() ? 64 : 2 * slots_.size(), 0);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        shift_ = 64;
        for (std::size_t n = slots_.size(); n > 1; n >>= 1)
            --shift_;
        for (std::uint32_t record : old)
            if (record != 0)
                place(codes_[record - 1], record);
    }

    std::deque<VokFirstSight> records_;
    std::deque<std::uint32_t> codes_;
    std::vector<std::uint32_t> slots_; // 1 + the place of a record, or 0 for none
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

#endif
