// Internal to the programs: the built-in keywords, and those close to a
// keyword that is not one of them.
#ifndef VOK_KEYWORDS_H
#define VOK_KEYWORDS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// s with its ASCII letters in lower case, as the keyword match folds them.
std::string vok_folded(const std::string &s);

// A filter of 65,536 bits over keyword codes: a code whose bit is clear is
// certainly not among those it was made of, which most codes of a file
// that are not built in are not, so that they are told apart without a
// search.
class VokCodeFilter {
public:
    void add(std::uint32_t code) { bits_[bit(code) / 64] |= std::uint64_t{1} << bit(code) % 64; }
    bool may_hold(std::uint32_t code) const { return (bits_[bit(code) / 64] >> bit(code) % 64 & 1) != 0; }

private:
    static std::uint32_t bit(std::uint32_t code)
    {
        return static_cast<std::uint32_t>((std::uint64_t{code} * 0x9e3779b97f4a7c15u) >> 48);
    }
    std::uint64_t bits_[1024] = {};
};

// The built-in keywords, from the store's own table, made once by a
// program and passed to what asks of them.
class VokBuiltIns {
public:
    // Throws std::bad_alloc when memory runs out.
    VokBuiltIns();

    // The keywords in table order.
    const std::vector<std::string> &table() const { return table_; }

    // Whether the store has a default for key.
    bool has(const char *key) const;
    bool has(const std::string &key) const { return has(key.c_str()); }

    // The built-in keywords one edit (a changed, added, removed or swapped
    // character) away from a keyword that is not one of them, in table
    // order: from the word as it was written (or its start, as long as the
    // built-in keyword and one more), or from what the store keeps of it,
    // key.
    std::vector<std::string> close_to(const std::string &key, std::string_view word) const;

    // The built-in keyword of fewer than four characters that word begins
    // with and is longer than, or "" for none: such a word is another
    // keyword, since a short keyword matches only itself ("pgdirectory" is
    // not "pg").
    std::string short_keyword_in(std::string_view word) const;

    // A keyword code one edit from built-in keywords, and which rows of the
    // table those are (bit i for row i).
    struct Neighbour {
        std::uint32_t code;
        std::uint64_t rows;
        bool operator<(const Neighbour &o) const { return code < o.code; }
    };

private:
    struct Neighbours {
        std::vector<Neighbour> list;
        VokCodeFilter filter;
    };
    const Neighbours &neighbours() const;

    std::vector<std::string> table_;
    std::vector<std::uint32_t> codes_; // sorted: a keyword matches a row exactly when their codes are equal
    VokCodeFilter code_filter_;
    std::vector<std::string> short_ones_;
    // Made at the first keyword that is not built in: most files have none.
    mutable std::optional<Neighbours> neighbours_;
};

// "\"a\"", "\"a\" or \"b\"", "\"a\", \"b\" or \"c\"": the keywords quoted,
// for "did you mean ...?".
std::string vok_either(const std::vector<std::string> &keywords);

#endif
