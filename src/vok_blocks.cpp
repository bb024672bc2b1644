// The blocks that hold the store's entries: each twice the size of the one
// before, the large ones on huge-page boundaries.

#include "vok_blocks.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

// A block as malloc gave it: this header, then, from its base on, the
// bytes handed out, up to end.
struct VokBlock {
    VokBlock *prev;
    std::size_t size; // of the usable part, which grows geometrically
    char *free;       // the first byte not yet handed out
    char *end;
};

namespace {

// The header's size, rounded up to what take() aligns to: the base of a
// block is this far from its start, within the storage malloc gave.
constexpr std::size_t header_size = (sizeof(VokBlock) + VokBlocks::align - 1) / VokBlocks::align * VokBlocks::align;

char *base_of(VokBlock *b) { return reinterpret_cast<char *>(b) + header_size; }

// Small files fit the first block, so a short configuration costs one
// allocation; each further block is twice the size of the one before, up to
// a limit beyond which doubling would only leave more of the last block
// unused.
constexpr std::size_t first_size = 4096;
constexpr std::size_t largest_size = std::size_t{32} << 20;

// From this size on a block is placed on huge-page boundaries and advised
// for huge pages: one page fault instead of 512 for every 2 MiB.
constexpr std::size_t huge_page = std::size_t{2} << 20;

char *align_up(char *p, std::size_t to)
{
    auto n = reinterpret_cast<std::uintptr_t>(p);
    return p + ((to - n % to) % to);
}

} // namespace

bool VokBlocks::add_block(std::size_t need)
{
    std::size_t size = top_ == nullptr ? first_size : top_->size * 2;
    if (size > largest_size)
        size = largest_size;
    if (size < need)
        size = need;
    bool huge = size >= huge_page;
    // A huge-page block gets room to be moved onto a page boundary; the
    // part before the boundary is never touched, so it costs no memory.
    std::size_t extra = huge ? huge_page : 0;
    auto *b = static_cast<VokBlock *>(std::malloc(header_size + size + extra));
    if (b == nullptr) {
        errno = ENOMEM;
        return false;
    }
    b->prev = top_;
    b->size = size;
    b->free = huge ? align_up(base_of(b), huge_page) : base_of(b);
    b->end = b->free + size;
#ifdef MADV_HUGEPAGE
    if (huge)
        madvise(b->free, size, MADV_HUGEPAGE); // advice only: it may be refused
#endif
    top_ = b;
    return true;
}

void *VokBlocks::take(std::size_t size)
{
    size = (size + align - 1) / align * align;
    if (top_ == nullptr || static_cast<std::size_t>(top_->end - top_->free) < size)
        if (!add_block(size))
            return nullptr;
    void *p = top_->free;
    top_->free += size;
    return p;
}

VokBlocks::Mark VokBlocks::mark() const { return {top_, top_ != nullptr ? top_->free : nullptr}; }

void VokBlocks::release_to(Mark m)
{
    while (top_ != m.block) {
        VokBlock *b = top_;
        top_ = b->prev;
        std::free(b);
    }
    if (top_ != nullptr)
        top_->free = m.free;
}
