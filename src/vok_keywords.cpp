// The built-in keywords as the programs see them, and the ones close to a
// keyword that is none of them.

#include "vok_keywords.h"

#include "vok_conf.h"
#include "vok_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Whether a (case folded as the keyword match folds it) is one edit from
// the built-in keyword b: a changed, added, removed or swapped character.
// Linear in the lengths, whatever they are.
bool one_edit_apart(std::string_view a, std::string_view b)
{
    auto same = [](char x, char y) {
        return vok_fold_case(static_cast<unsigned char>(x)) == static_cast<unsigned char>(y);
    };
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
        if (a.substr(i + 1).size() == b.substr(i + 1).size()) {
            bool rest_same = true;
            for (std::size_t k = i + 1; k < n && rest_same; ++k)
                rest_same = same(a[k], b[k]);
            if (rest_same)
                return true;
        }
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

} // namespace

std::string vok_folded(const std::string &s)
{
    std::string f = s;
    for (char &c : f)
        c = static_cast<char>(vok_fold_case(static_cast<unsigned char>(c)));
    return f;
}

std::vector<std::string> vok_table_keywords()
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

bool vok_is_built_in(const std::string &key)
{
    char *def = vok_from_store([&] { return def_vok_conf(key.c_str()); });
    std::free(def);
    return def != nullptr;
}

std::vector<std::string> vok_close_keywords(const std::vector<std::string> &table, const std::string &key,
                                            const std::string &word)
{
    std::string_view stored = std::string_view(key).substr(0, vok_key_max);
    std::vector<std::string> close;
    for (const std::string &known : table) {
        // The start of a longer word is measured only against keywords of
        // four characters: a shorter one matches only itself.
        std::string_view start = std::string_view(word).substr(0, known.size() + 1);
        if (one_edit_apart(stored, known) || one_edit_apart(word, known) ||
            (known.size() == vok_key_max && one_edit_apart(start, known)))
            close.push_back(known);
    }
    return close;
}

std::string vok_either(const std::vector<std::string> &keywords)
{
    std::string s;
    for (std::size_t i = 0; i < keywords.size(); ++i)
        s += (i == 0 ? "" : i + 1 == keywords.size() ? " or " : ", ") + ("\"" + keywords[i] + "\"");
    return s;
}
