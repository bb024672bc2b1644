// The names of the lock file and the temporary files beside a file.

#include "vok_side_names.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// The part of a file's name that the names of its lock and temporary
// files hold: the whole name where they fit in NAME_MAX (255 bytes) with
// it, else its head and a hash of the whole, so that a file with a long
// name can be changed too.
std::string stem_of(const std::string &name)
{
    constexpr std::size_t room = 200; // the rest of a temporary's name takes at most 46
    if (name.size() <= room)
        return name;
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (unsigned char c : name)
        hash = (hash ^ c) * 1099511628211ull;
    char hex[24];
    std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(hash));
    return name.substr(0, room - 17) + hex;
}

// "." + stem + suffix, built by appending (GCC 12 warns falsely of an
// overlap in the concatenation of a literal and a temporary at -O3).
std::string hidden_name(const std::string &name, const char *suffix)
{
    std::string hidden = ".";
    hidden += stem_of(name);
    hidden += suffix;
    return hidden;
}

bool digits(std::string_view s, bool hex)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

std::string vok_lock_name(const std::string &name) { return hidden_name(name, ".lock"); }

std::string vok_temporary_name(const std::string &name, unsigned attempt)
{
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld.%u.%lx.tmp", static_cast<long>(getpid()), attempt,
                  static_cast<unsigned long>(std::time(nullptr)));
    return hidden_name(name, suffix);
}

bool vok_is_temporary_name(std::string_view entry, const std::string &name)
{
    std::string head = hidden_name(name, ".");
    if (entry.size() <= head.size() + 4 || entry.substr(0, head.size()) != head ||
        entry.substr(entry.size() - 4) != ".tmp")
        return false;
    std::string_view middle = entry.substr(head.size(), entry.size() - head.size() - 4);
    std::size_t a = middle.find('.'), b = middle.find('.', a == std::string_view::npos ? a : a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos)
        return false;
    return digits(middle.substr(0, a), false) && digits(middle.substr(a + 1, b - a - 1), false) &&
           digits(middle.substr(b + 1), true);
}
