// Internal to the checker: where its findings go, and the texts they are
// made of.  A finding names the bytes of the file as C would write them,
// so that blanks at their end, carriage returns and bytes outside ASCII
// show.
#ifndef VOK_FINDINGS_H
#define VOK_FINDINGS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Line numbers and counts: 64 bits on every architecture, so that a file of
// more than 2^31 lines is counted right on a 32-bit one too.
using VokCount = std::int64_t;

// How many names or line numbers a finding lists before it counts the rest.
constexpr std::size_t vok_listed = 5;

// The n bytes at p in double quotes, escaped as C escapes them.
std::string vok_quoted(const char *p, std::size_t n);
inline std::string vok_quoted(const std::string &s) { return vok_quoted(s.data(), s.size()); }

// "keyword "KEY"", as findings name a keyword.
inline std::string vok_keyword_text(const char *key) { return "keyword " + vok_quoted(key, std::strlen(key)); }

// 1249997 as "1,249,997".
std::string vok_count_text(VokCount n);

// "a, b and c", or "a, b, c and 12 more" when total is more than shown.
std::string vok_list_text(const std::vector<std::string> &items, VokCount total);

struct VokFinding {
    VokCount line;
    bool warning;
    std::string text;
};

// Where the findings go: written at once, and counted, so that a file that
// never ends (a device, a stream) cannot make them run forever, and a run
// whose output fails stops at once.
class VokFindings {
public:
    VokFindings(const std::string &path, bool quiet) : path_(path), quiet_(quiet) {}

    // Writes a finding to standard output as "PATH:LINE: warning: TEXT" or
    // "PATH:LINE: note: TEXT", or with quiet only remembers a warning.
    void emit(VokCount line, bool warning, const std::string &text);

    // A finding of a line.  A file gets at most max_shown warnings and,
    // apart from them, max_shown notes, so that notes never take the room
    // of a warning; past max_noted notes, which only a file without end
    // gives, the check stops.
    void of_line(VokCount line, bool warning, const std::string &text);
    void warn(VokCount line, const std::string &text) { of_line(line, true, text); }
    void note(VokCount line, const std::string &text) { of_line(line, false, text); }

    // Stops the check of the file, saying why.
    void stop(VokCount line, const std::string &why);

    bool stopped() const { return stop_; }
    bool failed() const { return failed_; }
    bool warned() const { return warned_; }
    // The warnings written, and the first of them as "line L: TEXT", for a
    // summary where standard output is not read (a validate step).
    std::int64_t warnings_written() const { return written_; }
    const std::string &first_warning() const { return first_; }

    static constexpr std::int64_t max_shown = 200;
    static constexpr std::int64_t max_noted = 1000000;

private:
    const std::string &path_;
    bool quiet_;
    bool warned_ = false, stop_ = false, failed_ = false;
    std::int64_t warnings_ = 0, notes_ = 0;
    std::int64_t written_ = 0;
    std::string first_;
};

#endif
