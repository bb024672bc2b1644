// What the black-box tests share: scratch directories removed with what
// they hold, files written byte for byte, texts with a mark standing for a
// path, and one seeded sequence of numbers for the rounds that vary.
#ifndef VOK_TEST_SUPPORT_H
#define VOK_TEST_SUPPORT_H

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// A directory under /tmp, given mode, removed with everything in it.
class ScratchDir {
public:
    explicit ScratchDir(mode_t mode = 0700)
    {
        char name[] = "/tmp/vok-test-XXXXXX";
        if (const char *made = mkdtemp(name))
            dir_ = made;
        chmod(dir_.c_str(), mode);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    ~ScratchDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }
    // The names in the directory itself, sorted.
    std::vector<std::string> files() const
    {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto &e : std::filesystem::directory_iterator(dir_, ignored))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string dir_;
};

inline void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// text with each mark replaced by by.
inline std::string with_mark(const std::string &text, char mark, const std::string &by)
{
    std::string out;
    for (char c : text)
        out += c == mark ? by : std::string(1, c);
    return out;
}

// An expected text with \x01 standing for the path of the file it is about.
inline std::string with_path(const std::string &text, const std::string &path) { return with_mark(text, '\x01', path); }

// The same numbers on every machine, from a seed (a linear congruential
// generator, the high bits).
class SeededRandom {
public:
    explicit SeededRandom(unsigned seed) : seed_(seed) {}
    unsigned next() { return (seed_ = seed_ * 1103515245u + 12345u) >> 16; }

private:
    unsigned seed_;
};

// The checker's warnings in what it printed, without their places, as a
// set; those about values that end with the carriage return of CR LF
// lines, which name the settings and count the lines, by their kind alone:
// so that the warnings of a file before and after a change compare.
inline std::set<std::string> warnings_in(const std::string &printed)
{
    std::set<std::string> found;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find(": warning: ");
        if (at == std::string::npos)
            continue;
        std::string text = line.substr(at);
        if (text.find("with a carriage return") != std::string::npos)
            text = ": warning: values end with a carriage return";
        found.insert(text);
    }
    return found;
}

#endif
