// The vok configuration store: the entry list read from the configuration
// file, its cursors, and the six operations: the read, the lookups and the
// two listings over the list and the default table (vok_defaults.h).
//
// Everything here is plain C-style state with process lifetime, as the
// installation's programs expect of it.  The store never prints and never
// ends the process; it reports through its results.  It is compiled without
// exceptions and uses nothing of the C++ runtime library, so C programs link
// it without one.

#include "vok_conf.h"
#include "vok_blocks.h"
#include "vok_defaults.h"
#include "vok_format.h"
#include "vok_reader.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

typedef struct conf_list {
    char key[vok_key_max + 1]; // first four bytes of the keyword, as written
    unsigned char value_len;   // in what would be the key's padding
    char *value;               // owned; never null in a listed entry
    struct conf_list *next;    // the entry of an earlier line
} ConfList;

// Each entry stands in entry_blocks as its record and then its value with
// the terminating zero byte.
VokBlocks entry_blocks;

static_assert(vok_read_max - 2 <= 255, "a value's length fits its byte");
static_assert(alignof(ConfList) <= VokBlocks::align, "records stand aligned in the blocks");
static_assert(sizeof(ConfList) == 8 + 2 * sizeof(void *),
              "the length takes no room of its own: 24 bytes on 64-bit systems, 16 on 32-bit ones");

std::size_t value_length(const ConfList *e) { return e->value_len; }

// Newest entry first.
ConfList *conf_head = nullptr;

// find_vok_conf: the entry after the most recent match.
ConfList *lookup_next = nullptr;

// get_vok_def: slot of the next row's keyword.
int def_pos = 0;

// get_vok_all: its own position, in the entry list and then in the table.
struct {
    bool first = true;
    int pos = 0;
    ConfList *conf_next = nullptr;
} all_cursor;

// Changes with every change of the entry list.
unsigned long list_version = 1;

// For the presence tests of the merged listing: the newest entry of each
// table row, found by one walk of the list instead of one walk per row, and
// made again when the list has changed since.
struct {
    unsigned long made_for = 0;
    ConfList *newest[defstr_rows];
} presence;

// Copies of what the store hands out or keeps.  A failed allocation says so
// in errno whatever malloc did with it, since callers rely on ENOMEM.
char *copy_bytes(const char *s, std::size_t n)
{
    char *p = static_cast<char *>(std::malloc(n + 1));
    if (p == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(p, s, n);
    p[n] = '\0';
    return p;
}

// A listing line: prefix, keyword, a tab, value, each of a known length.
char *join_line(const char *prefix, std::size_t np, const char *key, std::size_t nk, const char *value, std::size_t nv)
{
    char *p = static_cast<char *>(std::malloc(np + nk + 1 + nv + 1));
    if (p == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(p, prefix, np);
    std::memcpy(p + np, key, nk);
    p[np + nk] = '\t';
    std::memcpy(p + np + nk + 1, value, nv);
    p[np + nk + 1 + nv] = '\0';
    return p;
}

std::size_t key_length(const char *key)
{
    std::size_t n = 0;
    while (n < vok_key_max && key[n] != '\0')
        ++n;
    return n;
}

char *entry_line(const ConfList *e)
{
    return join_line("s ", 2, e->key, key_length(e->key), e->value, value_length(e));
}

char *table_line(const char *prefix, std::size_t np, int row)
{
    return join_line(prefix, np, defstr[row], defstr_len.of[row], defstr[row + 1], defstr_len.of[row + 1]);
}

// The newest entry whose keyword matches table row `row` (a slot of
// defstr), as find_entry(defstr[row], conf_head) would find it.
ConfList *newest_of_row(int row)
{
    if (presence.made_for != list_version) {
        for (ConfList *&newest : presence.newest)
            newest = nullptr;
        for (ConfList *e = conf_head; e != nullptr; e = e->next) {
            int r = row_index.find(vok_key_code(e->key));
            if (r >= 0 && presence.newest[r] == nullptr)
                presence.newest[r] = e;
        }
        presence.made_for = list_version;
    }
    return presence.newest[row / 2];
}

ConfList *find_entry(const char *key, ConfList *from)
{
    std::uint32_t wanted = vok_key_code(key);
    ConfList *e = from;
    while (e != nullptr && vok_key_code(e->key) != wanted)
        e = e->next;
    return e;
}

// Puts the entry of one parsed line in front of the list; false when it
// cannot be allocated, and then the list is as it was.
bool push_entry(const VokLine &line)
{
    auto *e = static_cast<ConfList *>(entry_blocks.take(sizeof(ConfList) + line.value_len + 1));
    if (e == nullptr)
        return false;
    e->value_len = static_cast<unsigned char>(line.value_len);
    e->value = reinterpret_cast<char *>(e + 1);
    std::memcpy(e->value, line.value, line.value_len);
    e->value[line.value_len] = '\0';
    std::memcpy(e->key, line.key, sizeof e->key);
    e->next = conf_head;
    conf_head = e;
    ++list_version;
    return true;
}

} // namespace

extern "C" int read_vok_conf(const char *pathname) noexcept
{
    VokFile fp(std::fopen(vok_conf_path(pathname), "r"));
    if (!fp)
        return 1;

    ConfList *before = conf_head;
    VokBlocks::Mark start = entry_blocks.mark();
    VokReader reader(fp.get());
    const char *line;
    while (std::size_t n = reader.next(line)) {
        VokLine parsed;
        if (parse_vok_line(line, n, &parsed, reader.may_hold_zero()) && !push_entry(parsed))
            return 2;
    }
    // A file that opens but cannot be read (a directory, an I/O error) must
    // not pass for a file of fewer settings.
    if (reader.failed()) {
        entry_blocks.release_to(start);
        conf_head = before;
        ++list_version;
        return 1;
    }
    return 0;
}

extern "C" char *find_vok_conf(const char *key, int next) noexcept
{
    if (key == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    ConfList *e = find_entry(key, next ? lookup_next : conf_head);
    if (e == nullptr)
        return nullptr;
    lookup_next = e->next;
    return copy_bytes(e->value, value_length(e));
}

extern "C" void free_vok_conf(void) noexcept
{
    entry_blocks.release_all();
    conf_head = nullptr;
    ++list_version;
    // No cursor may keep pointing at a released entry: a continued lookup
    // finds nothing and a continued merged listing goes on with its defaults.
    lookup_next = nullptr;
    all_cursor.conf_next = nullptr;
}

extern "C" char *def_vok_conf(const char *key) noexcept
{
    if (key == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    int row = row_index.find(vok_key_code(key));
    if (row < 0)
        return nullptr;
    return copy_bytes(defstr[2 * row + 1], defstr_len.of[2 * row + 1]);
}

extern "C" char *get_vok_def(int next) noexcept
{
    if (next == 0)
        def_pos = 0;
    if (defstr[def_pos] == nullptr)
        return nullptr;
    int row = def_pos;
    def_pos += 2;
    return table_line("", 0, row);
}

extern "C" char *get_vok_all(int next) noexcept
{
    if (all_cursor.first || next == 0) {
        all_cursor.first = false;
        all_cursor.pos = 0;
        all_cursor.conf_next = conf_head;
    }

    if (ConfList *e = all_cursor.conf_next) {
        all_cursor.conf_next = e->next;
        return entry_line(e);
    }

    while (defstr[all_cursor.pos] != nullptr) {
        int row = all_cursor.pos;
        all_cursor.pos += 2;
        // The presence test is a first lookup: it moves the lookup cursor
        // as find_vok_conf(key, 0) would, but needs no copy of the value,
        // so it cannot fail for lack of memory.
        if (ConfList *e = newest_of_row(row)) {
            lookup_next = e->next;
            continue;
        }
        return table_line("d ", 2, row);
    }
    return nullptr;
}
