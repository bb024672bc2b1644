// A planned change as diff -u prints it.

#include "vok_unified_diff.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::size_t context = 3;

// diff -u's range: "START,COUNT", or "START" alone for one line; an empty
// range starts at the line before it.
std::string range(std::size_t from, std::size_t count)
{
    if (count == 1)
        return std::to_string(from + 1);
    return std::to_string(count == 0 ? from : from + 1) + "," + std::to_string(count);
}

void put_line(std::string &out, char mark, std::string_view line)
{
    out += mark;
    out.append(line);
    if (line.empty() || line.back() != '\n')
        out += "\n\\ No newline at end of file\n";
}

void put_lines(std::string &out, char mark, std::string_view text)
{
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::size_t len = lf == std::string_view::npos ? text.size() : lf + 1;
        put_line(out, mark, text.substr(0, len));
        text.remove_prefix(len);
    }
}

// The line after an edit: after the line it replaces, or the line it was
// put before.
std::size_t end_of(const VokEdit &e) { return e.line + (e.replaces ? 1 : 0); }

// One hunk: the edits first to last (an index past the end), and the old
// lines from to to that it shows, its context included.
struct Hunk {
    std::size_t first, last;
    std::size_t from, to;
};

Hunk hunk_at(const VokChange &c, std::size_t first, std::size_t old_lines)
{
    std::size_t last = first + 1;
    while (last < c.size() && c[last].line - end_of(c[last - 1]) <= 2 * context)
        ++last;
    std::size_t from = c[first].line >= context ? c[first].line - context : 0;
    std::size_t to = std::min(end_of(c[last - 1]) + context, old_lines);
    return {first, last, from, to};
}

} // namespace

std::string vok_unified_diff(const std::string &path, bool existed, const VokLines &lines, const VokChange &c)
{
    std::string out = "--- " + (existed ? path : std::string("/dev/null")) + "\n+++ " + path + "\n";
    // Lines the hunks before have written and taken away: where a hunk
    // starts in the new file.
    std::size_t written_before = 0, removed_before = 0;
    for (std::size_t first = 0; first < c.size();) {
        Hunk h = hunk_at(c, first, lines.count());
        std::size_t written = 0, removed = 0;
        for (std::size_t e = h.first; e < h.last; ++e) {
            written += vok_line_count(c[e].text);
            removed += c[e].replaces ? 1 : 0;
        }
        std::size_t old_count = h.to - h.from;
        // (Removed lines are among the hunk's own, and among the lines before
        // it: no count below runs under zero.)
        out += "@@ -" + range(h.from, old_count) + " +" +
               range(h.from + written_before - removed_before, old_count + written - removed) + " @@\n";
        std::size_t at = h.from;
        for (std::size_t e = h.first; e < h.last;) {
            for (; at < c[e].line; ++at)
                put_line(out, ' ', lines.line(at));
            // Edits that follow each other make one run: its old lines,
            // then its new ones.
            std::size_t run_end = e + 1;
            while (run_end < h.last && c[run_end].line == end_of(c[run_end - 1]))
                ++run_end;
            for (std::size_t r = e; r < run_end; ++r)
                if (c[r].replaces)
                    put_line(out, '-', lines.line(at++));
            for (std::size_t r = e; r < run_end; ++r)
                put_lines(out, '+', c[r].text);
            e = run_end;
        }
        for (; at < h.to; ++at)
            put_line(out, ' ', lines.line(at));
        written_before += written;
        removed_before += removed;
        first = h.last;
    }
    return out;
}
