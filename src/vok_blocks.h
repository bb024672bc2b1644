// Internal to the vok configuration store: the blocks that hold its entries.
// Entries are made one after another and released newest first, or all at
// once, so they are placed one after another in large blocks instead of
// two heap allocations each: fewer calls to malloc, fewer pages touched,
// and huge pages where the system offers them.
#ifndef VOK_BLOCKS_H
#define VOK_BLOCKS_H

#include <cstddef>

class VokBlocks {
public:
    // A point to come back to: everything taken after it is given back.
    struct Mark {
        struct VokBlock *block;
        char *free;
    };

    // What take() aligns to: enough for records of pointers and integers.
    static constexpr std::size_t align = alignof(void *);

    constexpr VokBlocks() = default;
    VokBlocks(const VokBlocks &) = delete;
    VokBlocks &operator=(const VokBlocks &) = delete;

    // size bytes aligned to align, or null with errno ENOMEM.
    void *take(std::size_t size);

    Mark mark() const;

    // Gives back everything taken since m, and the blocks no longer used.
    void release_to(Mark m);

    void release_all() { release_to({nullptr, nullptr}); }

private:
    bool add_block(std::size_t need);

    struct VokBlock *top_ = nullptr;
};

#endif
