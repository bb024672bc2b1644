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
    char key[vok_key_max]; // the stored keyword as written, zero padded
    std::uint32_t word;    // the whole word when longer than the key, in VokWords
    std::uint32_t flags;
    std::uint32_t line_low, line_high;

    std::string stored() const { return std::string(key, strnlen(key, vok_key_max)); }
    std::uint64_t line() const { return std::uint64_t{line_high} << 32 | line_low; }
};

// What the first line of a keyword tells of it, in VokFirstSight::flags.
enum : std::uint32_t {
    vok_built_in = 1,
    vok_quoted_key = 2,                                      // the word starts with a quote, which the keyword keeps
    vok_has_close = 4,                                       // not built in, but one edit from built-in keywords
    vok_misread = 8,                                         // a longer word that starts with a short built-in keyword
    vok_said = vok_quoted_key | vok_has_close | vok_misread, // its lines are warned of
    vok_valued = 16,                                         // its first line gave it a value
    vok_in_piece = 32, // first seen in a piece of a cut line, which the cut's finding names
};

// The first sights, kept in the order of the file in blocks that never
// move, and an index of open addressing over them: for each slot the place
// of a record and, apart, a tag of one byte from the hash of its keyword's
// code.  A probe for a new keyword, the most common one in a file of
// distinct keywords, reads the dense tags alone; a record is read only
// where a tag matches.  The index is all that grows by doubling, at five
// bytes a slot.
class VokFirstSights {
public:
    VokFirstSight *find(std::uint32_t code)
    {
        if (slots_.empty())
            return nullptr;
        std::uint64_t h = hash(code);
        std::uint8_t tag = tag_of(h);
        for (std::size_t i = home(h);; i = (i + 1) & mask_) {
            if (tags_[i] == 0)
                return nullptr;
            if (tags_[i] != tag)
                continue;
            VokFirstSight &f = records_[slots_[i] - 1];
            if (code_of(f) == code)
                return &f;
        }
    }
    // Asks the processor to fetch where the probe for code starts, for a
    // line some lines ahead: a file of distinct keywords would otherwise
    // wait for memory at each line.
    void prefetch(std::uint32_t code) const
    {
        if (slots_.empty())
            return;
        std::size_t i = home(hash(code));
        __builtin_prefetch(&tags_[i]);
        __builtin_prefetch(&slots_[i]);
    }
    // Adds the first sight of a keyword that find did not find.
    VokFirstSight &add(std::uint32_t code, const VokFirstSight &f)
    {
        // At most half the slots are used, so that probes stay short
        // (linear probing clusters fast beyond that).
        if (2 * (records_.size() + 1) > slots_.size())
            grow();
        records_.push_back(f);
        place(code, static_cast<std::uint32_t>(records_.size()));
        return records_.back();
    }
    // Visits each keyword's code and first sight, in the order of the file.
    template <class Visit> void each(Visit visit) const
    {
        for (const VokFirstSight &f : records_)
            visit(code_of(f), f);
    }

private:
    // vok_key_code of the stored keyword, zero padded as it is: its four
    // bytes case folded at once (the bytes of a keyword are ASCII).
    static std::uint32_t code_of(const VokFirstSight &f)
    {
        static_assert(vok_key_max == 4);
        // (Byte by byte, as vok_key_code places them, whatever the byte
        // order: one load where it is little-endian.)
        auto byte = [&f](int i) { return std::uint32_t{static_cast<unsigned char>(f.key[i])} << (8 * i); };
        std::uint32_t w = byte(0) | byte(1) | byte(2) | byte(3);
        std::uint32_t low = w & 0x7f7f7f7fu;
        std::uint32_t upper = ((low + 0x3f3f3f3fu) ^ (low + 0x25252525u)) & ~w & 0x80808080u;
        return w | upper >> 2;
    }
    static std::uint64_t hash(std::uint32_t code) { return std::uint64_t{code} * 0x9e3779b97f4a7c15u; }
    // The high bits of a multiplicative hash: the low ones of a keyword's
    // code are its first character alone.  The tag takes bits below them,
    // never 0, which marks a free slot.
    std::size_t home(std::uint64_t h) const { return static_cast<std::size_t>(h >> shift_); }
    static std::uint8_t tag_of(std::uint64_t h) { return static_cast<std::uint8_t>(h >> 24) | 1; }
    void place(std::uint32_t code, std::uint32_t record)
    {
        std::uint64_t h = hash(code);
        std::size_t i = home(h);
        while (tags_[i] != 0)
            i = (i + 1) & mask_;
        tags_[i] = tag_of(h);
        slots_[i] = record;
    }
    void grow()
    {
        slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
        tags_.assign(slots_.size(), 0);
        mask_ = slots_.size() - 1;
        shift_ = 64;
        for (std::size_t n = slots_.size(); n > 1; n >>= 1)
            --shift_;
        // In the order of the records, which are read one after another,
        // the slots of those some records on asked for ahead.
        constexpr std::size_t ahead = 16;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (i + ahead < records_.size())
                prefetch(code_of(records_[i + ahead]));
            place(code_of(records_[i]), static_cast<std::uint32_t>(i + 1));
        }
    }

    std::deque<VokFirstSight> records_;
    std::vector<std::uint32_t> slots_; // 1 + the place of a record, where the tag is not 0
    std::vector<std::uint8_t> tags_;   // 0 for a free slot
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

#endif
