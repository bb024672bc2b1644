// The built-in keywords as the programs see them, and the ones close to a
// keyword that is none of them.

#include "vok_keywords.h"

#include "vok_conf.h"
#include "vok_line.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Edit distance with transpositions (a swap of two neighbours is one edit)
// between two keywords as stored, of at most four characters each.
std::size_t edit_distance(const std::string &a, const std::string &b)
{
    std::size_t d[vok_key_max + 1][vok_key_max + 1];
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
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

std::vector<std::string> vok_close_keywords(const std::vector<std::string> &table, const std::string &key)
{
    std::string stored = vok_folded(key.substr(0, vok_key_max));
    std::vector<std::string> close;
    for (const std::string &known : table)
        if (edit_distance(stored, known) == 1)
            close.push_back(known);
    return close;
}

std::string vok_either(const std::vector<std::string> &keywords)
{
    std::string s;
    for (std::size_t i = 0; i < keywords.size(); ++i)
        s += (i == 0 ? "" : i + 1 == keywords.size() ? " or " : ", ") + ("\"" + keywords[i] + "\"");
    return s;
}
