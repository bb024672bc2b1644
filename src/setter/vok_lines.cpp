// The lines of a text and the new text that edits of them make.

#include "vok_lines.h"

#include <algorithm>

std::size_t vok_line_count(std::string_view text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
           (!text.empty() && text.back() != '\n' ? 1 : 0);
}

// The new file as pieces: the old text between the edits, and the edits.
std::vector<std::string_view> vok_pieces(const std::string &text, const VokLines &lines, const VokChange &c)
{
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    std::string_view all(text);
    for (const VokEdit &e : c) {
        pieces.push_back(all.substr(at, lines.begin(e.line) - at));
        pieces.push_back(e.text);
        at = e.replaces ? lines.end(e.line) : lines.begin(e.line);
    }
    pieces.push_back(all.substr(at));
    return pieces;
}
