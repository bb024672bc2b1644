// The built-in keywords as the programs see them, and the ones close to a
// keyword that is none of them.

#include "vok_keywords.h"

#include "vok_conf.h"
#include "vok_format.h"
#include "vok_store_call.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Whether the character x of a keyword, case folded as the keyword match
// folds it, is the character y of a built-in keyword (in lower case).
bool same(char x, char y) { return vok_fold_case(static_cast<unsigned char>(x)) == static_cast<unsigned char>(y); }

// Whether a (case folded as the keyword match folds it) is one edit from
// the built-in keyword b: a changed, added, removed or swapped character.
// Linear in the lengths, whatever they are.
bool one_edit_apart(std::string_view a, std::string_view b)
{
    std::size_t n = a.size(), m = b.size();
    if (n > m + 1 || m > n + 1)
        return false;
    std::size_t i = 0;
    while (i < n && i < m && same(a[i], b[i]))
        ++i;
    if (n == m) {
        if (i == n)
            return false; // the same keyword
        // One changed character, or two neighbours swapped.
        bool rest_same = true;
        for (std::size_t k = i + 1; k < n && rest_same; ++k)
            rest_same = same(a[k], b[k]);
        if (rest_same)
            return true;
        if (i + 1 < n && same(a[i], b[i + 1]) && same(a[i + 1], b[i])) {
            for (std::size_t k = i + 2; k < n; ++k)
                if (!same(a[k], b[k]))
                    return false;
            return true;
        }
        return false;
    }
    // One character more in the longer one, at i.
    std::string_view longer = n > m ? a : b, shorter = n > m ? b : a;
    for (std::size_t k = i; k < shorter.size(); ++k)
        if (n > m ? !same(longer[k + 1], shorter[k]) : !same(shorter[k], longer[k + 1]))
            return false;
    return true;
}

// Whether the built-in keyword known begins with word, case folded.
bool begins_with(const std::string &known, std::string_view word)
{
    std::size_t i = 0;
    while (i < word.size() && i < known.size() && same(word[i], known[i]))
        ++i;
    return i == word.size();
}

} // namespace

std::string vok_folded(const std::string &s)
{
    std::string f = s;
    for (char &c : f)
        c = static_cast<char>(vok_fold_case(static_cast<unsigned char>(c)));
    return f;
}

namespace {

// Whether a is the built-in keyword b with one of its characters left out
// (case folded as the keyword match folds it).
bool one_left_out(std::string_view a, std::string_view b)
{
    if (a.size() + 1 != b.size())
        return false;
    std::size_t i = 0;
    while (i < a.size() && same(a[i], b[i]))
        ++i;
    for (; i < a.size(); ++i)
        if (!same(a[i], b[i + 1]))
            return false;
    return true;
}

// Every keyword of at most four characters one edit from a built-in one,
// by its code: what the store keeps of an unknown keyword is then looked
// up instead of measured against every row.  The same relation as
// one_edit_apart, made once into a table for speed: the checker asks it of
// every keyword of a file, one_edit_apart is asked only of the longer
// words as they were written.
std::vector<VokBuiltIns::Neighbour> neighbours_of(const std::vector<std::string> &table)
{
    std::string alphabet;
    for (int c = 0x21; c <= 0x7e; ++c)
        if (c != '=' && !(c >= 'A' && c <= 'Z'))
            alphabet += static_cast<char>(c);
    using Neighbour = VokBuiltIns::Neighbour;
    std::vector<Neighbour> all;
    auto add = [&all](const std::string &s, std::size_t row) {
        if (!s.empty() && s.size() <= vok_key_max)
            all.push_back({vok_key_code(s.c_str()), std::uint64_t{1} << row});
    };
    for (std::size_t row = 0; row < table.size() && row < 64; ++row) {
        const std::string &k = table[row];
        for (std::size_t i = 0; i <= k.size(); ++i) {
            for (char c : alphabet) {
                if (i < k.size() && c != k[i])
                    add(k.substr(0, i) + c + k.substr(i + 1), row);
                add(k.substr(0, i) + c + k.substr(i), row);
            }
            if (i < k.size())
                add(k.substr(0, i) + k.substr(i + 1), row);
            if (i + 1 < k.size() && k[i] != k[i + 1])
                add(k.substr(0, i) + k[i + 1] + k[i] + k.substr(i + 2), row);
        }
    }
    std::sort(all.begin(), all.end());
    std::vector<Neighbour> merged;
    for (const Neighbour &n : all) {
        if (!merged.empty() && merged.back().code == n.code)
            merged.back().rows |= n.rows;
        else
            merged.push_back(n);
    }
    return merged;
}

// The built-in keywords in table order, from the store's own table.
std::vector<std::string> table_keywords()
{
    std::vector<std::string> keys;
    int next = 0;
    while (char *row = vok_from_store([&] { return get_vok_def(next); })) {
        keys.emplace_back(row, std::strcspn(row, "\t"));
        std::free(row);
        next = 1;
    }
    return keys;
}

} // namespace

// (def_vok_conf answers whether a keyword is built in too, but with a copy
// of the default to release: a heap allocation for each new keyword of a
// file of a million.)
VokBuiltIns::VokBuiltIns() : table_(table_keywords())
{
    for (const std::string &k : table_) {
        codes_.push_back(vok_key_code(k.c_str()));
        code_filter_.add(codes_.back());
        if (k.size() < vok_key_max)
            short_ones_.push_back(k);
    }
    std::sort(codes_.begin(), codes_.end());
}

bool VokBuiltIns::has(const char *key) const
{
    // Most keywords of a file that are not built in are told apart by the
    // filter alone.
    std::uint32_t code = vok_key_code(key);
    return code_filter_.may_hold(code) && std::binary_search(codes_.begin(), codes_.end(), code);
}

const VokBuiltIns::Neighbours &VokBuiltIns::neighbours() const
{
    if (!neighbours_) {
        Neighbours &n = neighbours_.emplace();
        n.list = neighbours_of(table_);
        for (const Neighbour &each : n.list)
            n.filter.add(each.code);
    }
    return *neighbours_;
}

std::vector<std::string> VokBuiltIns::close_to(const std::string &key, std::string_view word) const
{
    const Neighbours &near = neighbours();
    std::uint64_t rows = 0;
    std::uint32_t code = vok_key_code(key.c_str());
    if (near.filter.may_hold(code)) {
        auto at = std::lower_bound(near.list.begin(), near.list.end(), Neighbour{code, 0});
        if (at != near.list.end() && at->code == code)
            rows = at->rows;
    }
    std::vector<std::string> close;
    // A keyword of one to three characters that begins built-in ones ("da"
    // for "data", "d") is most likely one of them cut short.
    bool short_key = !key.empty() && key.size() < vok_key_max;
    if (rows == 0 && word.size() <= vok_key_max && !short_key)
        return close;
    for (std::size_t row = 0; row < table_.size(); ++row) {
        const std::string &known = table_[row];
        if ((row < 64 && (rows >> row & 1) != 0) ||
            (short_key && known.size() > key.size() && begins_with(known, key))) {
            close.push_back(known);
            continue;
        }
        // What was written is measured only where it is more than what
        // the store keeps.
        if (word.size() <= vok_key_max)
            continue;
        // The start of a longer word is measured only against keywords of
        // four characters: a shorter one matches only itself.
        // A letter dropped inside the first four of a long spelling
        // ("bacon" for beacon, "dtabase" for database) leaves the start of
        // the keyword with one of its characters left out.
        std::string_view start = word.substr(0, known.size() + 1);
        if (one_edit_apart(word, known) ||
            (known.size() == vok_key_max && (one_edit_apart(start, known) || one_left_out(word.substr(0, 3), known))))
            close.push_back(known);
    }
    return close;
}

std::string VokBuiltIns::short_keyword_in(std::string_view word) const
{
    for (const std::string &known : short_ones_)
        if (word.size() > known.size() && begins_with(known, word.substr(0, known.size())))
            return known;
    return "";
}

std::string vok_either(const std::vector<std::string> &keywords)
{
    std::string s;
    for (std::size_t i = 0; i < keywords.size(); ++i)
        s += (i == 0 ? "" : i + 1 == keywords.size() ? " or " : ", ") + ("\"" + keywords[i] + "\"");
    return s;
}
