// Fuzz target of the store: any bytes as a configuration file.  The bytes go
// to the reader through a real file, and the results of every operation are
// checked against rules that hold for any input.

#include "fuzz_support.h"
#include "keyword_model.h"
#include "vok_conf.h"
#include "vok_format.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns each string the store hands out; checks that a value is a
// zero-terminated text of at most the 253 bytes a line can carry.
std::vector<std::string> drain(char *(*next)(const char *, int), const char *key)
{
    std::vector<std::string> v;
    for (char *p = next(key, 0); p != nullptr; p = next(key, 1)) {
        v.emplace_back(p);
        require(v.back().size() <= vok_read_max - 2, "value longer than a line can carry");
        std::free(p);
    }
    return v;
}

std::vector<std::string> listing(char *(*enumerate)(int))
{
    std::vector<std::string> v;
    for (char *p = enumerate(0); p != nullptr; p = enumerate(1)) {
        v.emplace_back(p);
        std::free(p);
    }
    return v;
}

// How many entries the file makes, by a model of the format written apart
// from the store's reader and parser: the file is read in pieces that end
// after a line feed or after 255 bytes; a zero byte ends a piece's text; a
// piece whose text is white space, or whose first other byte is "#", makes
// no entry; every other piece makes one.
std::size_t entries_in(const std::uint8_t *data, std::size_t size)
{
    std::size_t n = 0;
    for (std::size_t at = 0; at < size;) {
        std::size_t len = 0;
        while (at + len < size && len < 255 && (len == 0 || data[at + len - 1] != '\n'))
            ++len;
        std::size_t i = 0;
        while (i < len && data[at + i] != 0 && (data[at + i] == ' ' || (data[at + i] >= 9 && data[at + i] <= 13)))
            ++i;
        if (i < len && data[at + i] != 0 && data[at + i] != '#')
            ++n;
        at += len;
    }
    return n;
}

struct Line {
    char kind;
    std::string key;
    std::string value;
};

Line split_listing_line(const std::string &s)
{
    require(s.size() >= 3 && (s[0] == 's' || s[0] == 'd') && s[1] == ' ', "listing line starts with \"s \" or \"d \"");
    std::size_t tab = s.find('\t', 2);
    require(tab != std::string::npos && tab - 2 <= 4, "tab after a keyword of at most four bytes");
    return {s[0], s.substr(2, tab - 2), s.substr(tab + 1)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string &path = scratch_file();
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    require(fd >= 0, "temporary file opens");
    require(write(fd, data, size) == static_cast<ssize_t>(size), "temporary file written");
    close(fd);

    free_vok_conf();
    require(read_vok_conf(path.c_str()) == 0, "a readable file reads");

    std::vector<Line> lines;
    for (const std::string &s : listing(get_vok_all))
        lines.push_back(split_listing_line(s));
    std::vector<std::string> table = listing(get_vok_def);
    require(table.size() == 36, "36 defaults");

    std::size_t entries = 0;
    for (const Line &l : lines) {
        if (l.kind == 's') {
            require(entries == static_cast<std::size_t>(&l - lines.data()), "entry lines come first");
            ++entries;
        }
    }
    require(entries == entries_in(data, size), "one entry line per entry");

    // Keywords to look up: every table keyword, and the start of the first
    // lines of the input, bytes as they are.
    std::vector<std::string> keys;
    keys.reserve(table.size());
    for (const std::string &row : table)
        keys.push_back(row.substr(0, row.find('\t')));
    std::size_t overridden = 0;
    for (const std::string &k : keys) {
        char *def = def_vok_conf(k.c_str());
        require(def != nullptr, "every table keyword has a default");
        std::free(def);
        char *found = find_vok_conf(k.c_str(), 0);
        overridden += found != nullptr;
        std::free(found);
    }
    require(lines.size() == entries + 36 - overridden, "entries + 36 - overridden rows");

    const char *text = reinterpret_cast<const char *>(data);
    for (std::size_t at = 0; at < size && keys.size() < 36 + 64;) {
        std::size_t end = at;
        while (end < size && text[end] != '\n' && text[end] != '\0')
            ++end;
        keys.emplace_back(text + at, std::min<std::size_t>(end - at, 6));
        at = end + 1;
    }

    for (const std::string &k : keys) {
        std::vector<std::string> want;
        for (const Line &l : lines)
            if (l.kind == 's' && same_keyword(k, l.key))
                want.push_back(l.value);
        require(drain(find_vok_conf, k.c_str()) == want, "a keyword's values, once per entry, newest first");
    }

    free_vok_conf();
    char *after = find_vok_conf("", 1);
    require(after == nullptr, "nothing found after release");
    return 0;
}
