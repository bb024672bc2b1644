// Internal to the vok configuration store: its table of the 36 built-in
// defaults, the lengths of its texts and the index that finds a keyword's
// row, all made at compile time.
#ifndef VOK_DEFAULTS_H
#define VOK_DEFAULTS_H

#include "vok_format.h"

#include <cstdint>

// Keyword and default value alternately, ended by a null keyword.
// clang-format off
inline constexpr const char *defstr[] = {
    "conf", "/etc/ax25/vok",
    "data", "/var/ax25/vok",
    "mess", "/var/ax25/vok/mail",
    "comp", "/var/ax25/vok/binmail",
    "vokd", "*,*,/var/ax25/vok/vokdos,*,*,*,*,*",
    "yapp", "/var/ax25/vok/vokdos/yapp",
    "docs", "/var/ax25/vok/docs",
    "sysm", "",
    "impo", "/var/ax25/vok/mail/mail.in",
    "logs", "OK",
    "test", "NO",
    "vokf", "OK 160",
    "vokc", "OK 3",
    "aski", "OK",
    "mask", "3616",
    "secu", "0 4 59",
    "warn", "255",
    "hous", "2",
    "time", "10 20",
    "maxd", "0 0",
    "loca", "0",
    "beac", "8",
    "scro", "1500 1500 1500",
    "fwdh", "[$c] $$:$R",
    "maxb", "30000",
    "life", "30",
    "wpca", "",
    "zipc", "000000",
    "unpr", "500 5 P",
    "upba", "",
    "dwba", "",
    "pg", "/usr/lib/vok/pg",
    "fdir", "/usr/lib/vok/filter",
    "sdir", "/usr/lib/vok/server",
    "tdir", "/usr/lib/vok/tool",
    "poph", "",
    nullptr,
};
// clang-format on
inline constexpr int defstr_end = 72;
inline constexpr int defstr_rows = defstr_end / 2;
static_assert(sizeof defstr / sizeof defstr[0] == defstr_end + 1, "the default table has 36 rows and its end marker");

// The length of every text of the table, so that listing lines are made
// without measuring the same bytes again.
struct TableLengths {
    unsigned char of[defstr_end];
    constexpr TableLengths() : of()
    {
        for (int i = 0; i < defstr_end; ++i)
            while (defstr[i][of[i]] != '\0')
                ++of[i];
    }
};
inline constexpr TableLengths defstr_len;

// The table row of a folded keyword, found by hashing instead of trying
// all 36 rows: the merged listing asks it for every entry of the file, and
// the default lookup for every keyword that the file does not set.
struct RowIndex {
    static constexpr int slots = 128;
    std::uint32_t word[slots];
    signed char row[slots]; // a slot of defstr divided by two, or -1

    static constexpr int slot_of(std::uint32_t w) { return static_cast<int>((w * 2654435761u) >> 25); }

    constexpr RowIndex() : word(), row()
    {
        for (int s = 0; s < slots; ++s)
            row[s] = -1;
        for (int r = 0; r < defstr_rows; ++r) {
            std::uint32_t w = vok_key_code(defstr[2 * static_cast<std::size_t>(r)]);
            int s = slot_of(w);
            while (row[s] >= 0)
                s = (s + 1) % slots;
            word[s] = w;
            row[s] = static_cast<signed char>(r);
        }
    }

    constexpr int find(std::uint32_t w) const
    {
        for (int s = slot_of(w);; s = (s + 1) % slots) {
            if (row[s] < 0)
                return -1;
            if (word[s] == w)
                return row[s];
        }
    }
};
inline constexpr RowIndex row_index;
static_assert(row_index.find(vok_key_code("pg")) == 31 && row_index.find(vok_key_code("pgdi")) < 0);

#endif
