// Internal to the programs: the built-in keywords, and those close to a
// keyword that is not one of them.
#ifndef VOK_KEYWORDS_H
#define VOK_KEYWORDS_H

#include "vok_store_call.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

// Calls into the store; a copy that could not be made throws
// std::bad_alloc.
template <class Call> char *vok_from_store(Call call)
{
    return vok_from_store(call, [] { throw std::bad_alloc(); });
}

// s with its ASCII letters in lower case, as the keyword match folds them.
std::string vok_folded(const std::string &s);

// Whether the store has a default for key.
bool vok_is_built_in(const char *key);
inline bool vok_is_built_in(const std::string &key) { return vok_is_built_in(key.c_str()); }

// The built-in keywords in table order, from the store's own table.
// Throws std::bad_alloc when memory runs out.
std::vector<std::string> vok_table_keywords();

// The built-in keywords one edit (a changed, added, removed or swapped
// character) away from a keyword that is not one of them, in table order:
// from the word as it was written (or its start, as long as the built-in
// keyword and one more), or from what the store keeps of it, key.
std::vector<std::string> vok_close_keywords(const std::vector<std::string> &table, const std::string &key,
                                            std::string_view word);

// The built-in keyword of fewer than four characters that word begins with
// and is longer than, or "" for none: such a word is another keyword, since
// a short keyword matches only itself ("pgdirectory" is not "pg").
std::string vok_short_keyword_in(const std::vector<std::string> &table, std::string_view word);

// "\"a\"", "\"a\" or \"b\"", "\"a\", \"b\" or \"c\"": the keywords quoted,
// for "did you mean ...?".
std::string vok_either(const std::vector<std::string> &keywords);

#endif
