// Internal to the programs: the change of the configuration file that the
// setter makes, planned as the store reads the file.  Pure: from the file's
// bytes and the changes asked to the edits of its lines, or a refusal that
// says why; nothing is printed or written here.  After the change the store
// reads exactly the values asked for each key asked, every other keyword
// reads as before, and the checker finds nothing in what was written.
#ifndef VOK_EDIT_PLAN_H
#define VOK_EDIT_PLAN_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class VokOp { set, add, replace_all, set_all, unset, unset_all };

// One change asked for.
struct VokAsked {
    VokOp op = VokOp::set;
    std::string key;
    std::vector<std::string> values; // newest first; one but for set_all and unset, which may have none
};

// Where each line of the file begins; a line runs to the next one's
// beginning, its line feed included.
class VokLines {
public:
    explicit VokLines(const std::string &text) : text_(text)
    {
        // Counted first, so that the index takes no more than it needs.
        std::size_t count = 0;
        for (std::size_t at = 0; at < text.size(); at = after_line(at))
            ++count;
        starts_.reserve(count);
        for (std::size_t at = 0; at < text.size(); at = after_line(at))
            starts_.push_back(at);
    }
    std::size_t count() const { return starts_.size(); }
    std::size_t begin(std::size_t i) const { return i < starts_.size() ? starts_[i] : text_.size(); }
    std::size_t end(std::size_t i) const { return begin(i + 1); }
    std::string_view line(std::size_t i) const { return std::string_view(text_).substr(begin(i), end(i) - begin(i)); }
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
        return lf == std::string::npos ? text_.size() : lf + 1;
    }

    const std::string &text_;
    std::vector<std::size_t> starts_;
};

// One edit of the text: the line at line replaced (or, when replaces is
// false, text put before it), text holding whole lines with their line ends.
struct VokEdit {
    std::size_t line;
    bool replaces;
    std::string text;
};

// The edits of a change, in the order of their lines.
using VokChange = std::vector<VokEdit>;

struct VokPlan {
    std::string refusal;            // why nothing may be changed, or empty
    std::vector<std::string> notes; // what is worth saying: a key or a value to unset that is not there
    VokChange change;               // the edits of the text, none when it already says what was asked
};

// Plans the changes asked on text, whose lines are lines: one after the
// other, each as it alone would be made on the text as the changes before
// it left it.  The text is read once, for the keys asked; each change then
// takes time for the lines of its key, not for the file.
VokPlan vok_plan(const std::string &text, const VokLines &lines, const std::vector<VokAsked> &asked);

// Why the store would not read key as one keyword, or empty.
std::string vok_key_refusal(const std::string &key);

// Why a value cannot be written so that the store reads it and the
// checker finds nothing in it, or empty.
std::string vok_value_refusal(const std::string &value);

// "change N ("KEY"): ", which a refusal of one change of several starts
// with, so that it says which one it was; empty for a change alone.
std::string vok_change_named(std::size_t number, std::size_t count, const std::string &key);

// The new text as pieces: the old text between the edits, and the edits.
std::vector<std::string_view> vok_pieces(const std::string &text, const VokLines &lines, const VokChange &c);

// The lines of text, the last one counted without a line feed too.
std::size_t vok_line_count(std::string_view text);

#endif
