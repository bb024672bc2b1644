// The keyword match, written for the tests and the fuzz target
// independently of the store, to check the store against: the first four
// bytes, ASCII case folded, equal up to where either ends.
#ifndef VOK_TEST_KEYWORD_MODEL_H
#define VOK_TEST_KEYWORD_MODEL_H

#include <cstddef>
#include <string>

inline bool same_keyword(const std::string &a, const std::string &b)
{
    auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    for (std::size_t i = 0; i < 4; ++i) {
        int x = i < a.size() ? fold(static_cast<unsigned char>(a[i])) : 0;
        int y = i < b.size() ? fold(static_cast<unsigned char>(b[i])) : 0;
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
    return true;
}

#endif
