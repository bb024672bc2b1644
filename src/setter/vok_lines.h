// Internal to the setter: a text as its lines, which its plan and its diff
// work on, and the edits of those lines that make the new text.
#ifndef VOK_LINES_H
#define VOK_LINES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where each line of the file begins; a line runs to the next one's
// beginning, its line feed included.
class VokLines {
public:
    explicit VokLines(std::string_view text) : text_(text)
    {
        // Counted first, so that the index takes no more than it needs.
        std::size_t count = 0;
        for (std::size_t at = 0; at < text.size(); at = after_line(at))
            ++count;
        starts_.reserve(count);
        for (std::size_t at = 0; at < text.size(); at = after_line(at))
            starts_.push_back(at);
    }
    // The text must outlive the lines: none of a temporary.
    explicit VokLines(std::string &&) = delete;

    std::size_t count() const { return starts_.size(); }
    std::size_t begin(std::size_t i) const { return i < starts_.size() ? starts_[i] : text_.size(); }
    std::size_t end(std::size_t i) const { return begin(i + 1); }
    std::string_view line(std::size_t i) const { return text_.substr(begin(i), end(i) - begin(i)); }
    // The bytes of the line end: 2 for CR LF, 1 for LF, 0 for none.
    std::size_t end_len(std::size_t i) const { return end_len_of(line(i)); }
    static std::size_t end_len_of(std::string_view l)
    {
        if (l.empty() || l.back() != '\n')
            return 0;
        return l.size() > 1 && l[l.size() - 2] == '\r' ? 2 : 1;
    }
    std::string_view content(std::size_t i) const
    {
        std::string_view l = line(i);
        return l.substr(0, l.size() - end_len(i));
    }

private:
    std::size_t after_line(std::size_t at) const
    {
        std::size_t lf = text_.find('\n', at);
        return lf == std::string_view::npos ? text_.size() : lf + 1;
    }

    std::string_view text_;
    std::vector<std::size_t> starts_;
};

// The lines of text, the last one counted without a line feed too.
std::size_t vok_line_count(std::string_view text);

// One edit of the text: a line replaced, or new text put before it; the
// text holds whole lines with their line ends.
struct VokEdit {
    std::size_t line;
    bool replaces;
    std::string text;
};

// The edits of a change, in the order of their lines.
using VokChange = std::vector<VokEdit>;

// The new text as pieces: the old text between the edits, and the edits.
std::vector<std::string_view> vok_pieces(const std::string &text, const VokLines &lines, const VokChange &c);

#endif
