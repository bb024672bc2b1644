// Internal to the setter: the text as the changes of a batch so far left
// it, kept as edits of the text as read, so that a change takes time for
// the lines it touches and not for the file.
#ifndef VOK_DRAFT_H
#define VOK_DRAFT_H

#include "vok_lines.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A line of the text as the changes so far left it: one of the text as
// read (at its index there), or one that a change wrote (at its index
// among those).
struct VokLineRef {
    bool written;
    std::size_t at;
};

// The text as the changes so far left it, kept as what they did to the
// text as read: the lines they replaced, and the lines they wrote, in the
// gap before a line of the text (the gap after its last line at the end)
// each, in order.  A change takes time for the lines it touches, not for
// the text.
class VokDraft {
public:
    explicit VokDraft(const VokLines &lines) : lines_(lines) {}
    // The lines must outlive the draft: none of a temporary.
    explicit VokDraft(const VokLines &&) = delete;

    std::string_view line(VokLineRef r) const
    {
        if (r.written)
            return written_[r.at].text;
        std::uint32_t slot = r.at < slot_of_.size() ? slot_of_[r.at] : 0;
        return slot != 0 ? std::string_view(replaced_[slot - 1]) : lines_.line(r.at);
    }
    void replace(VokLineRef r, std::string text)
    {
        if (r.written) {
            written_[r.at].text = std::move(text);
            return;
        }
        // A slot for each line of the text, made at the first line replaced:
        // less room than a map of the lines replaced when they are many.
        if (slot_of_.empty())
            slot_of_.resize(lines_.count());
        std::uint32_t &slot = slot_of_[r.at];
        if (slot == 0) {
            replaced_.emplace_back();
            slot = static_cast<std::uint32_t>(replaced_.size());
        }
        replaced_[slot - 1] = std::move(text);
    }
    // Puts text, one line with its line end, after the line r and says
    // where it now stands.
    VokLineRef put_after(std::optional<VokLineRef> r, std::string text);
    VokLineRef put_at_end(std::string text) { return put_after(last_line(), std::move(text)); }
    bool ends_in_crlf() const
    {
        std::optional<VokLineRef> last = last_line();
        return last && VokLines::end_len_of(line(*last)) == 2;
    }
    // What the changes did, as edits of the text as read; a line written
    // back as it was is no edit.  The draft gives its lines to it.
    VokChange take_change();

private:
    static constexpr std::size_t none = SIZE_MAX;
    struct Written {
        std::string text;
        std::size_t gap, prev, next;
    };
    struct Gap {
        std::size_t first = none, last = none;
    };

    std::optional<VokLineRef> last_line() const
    {
        if (auto g = gaps_.find(lines_.count()); g != gaps_.end())
            return VokLineRef{true, g->second.last};
        if (lines_.count() > 0)
            return VokLineRef{false, lines_.count() - 1};
        return std::nullopt;
    }

    const VokLines &lines_;
    std::vector<Written> written_;
    std::unordered_map<std::size_t, Gap> gaps_;
    std::vector<std::uint32_t> slot_of_; // for each line of the text: 1 + its place in replaced_, or 0
    std::vector<std::string> replaced_;
};

#endif
