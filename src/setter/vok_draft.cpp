// The draft of a batch: lines replaced in a slot per line of the text as
// read, lines written in the gap before a line, each gap a list.

#include "vok_draft.h"

#include <algorithm>

VokLineRef VokDraft::put_after(std::optional<VokLineRef> r, std::string text)
{
    std::size_t gap = lines_.count(), prev = none;
    if (r) {
        // Only the last line may end without a line feed.
        std::string_view l = line(*r);
        if (l.empty() || l.back() != '\n')
            replace(*r, std::string(l) + "\n");
        gap = r->written ? written_[r->at].gap : r->at + 1;
        prev = r->written ? r->at : none;
    }
    Gap &g = gaps_[gap];
    std::size_t next = prev == none ? g.first : written_[prev].next;
    std::size_t id = written_.size();
    written_.push_back({std::move(text), gap, prev, next});
    (prev == none ? g.first : written_[prev].next) = id;
    (next == none ? g.last : written_[next].prev) = id;
    return {true, id};
}

VokChange VokDraft::take_change()
{
    std::vector<std::size_t> gaps;
    for (const auto &[i, gap] : gaps_)
        gaps.push_back(i);
    std::sort(gaps.begin(), gaps.end());
    VokChange c;
    auto g = gaps.begin();
    for (std::size_t i = 0; i <= lines_.count() && (g != gaps.end() || i < slot_of_.size()); ++i) {
        if (g != gaps.end() && *g == i) {
            std::string text;
            for (std::size_t w = gaps_[i].first; w != none; w = written_[w].next)
                text += written_[w].text;
            c.push_back({i, false, std::move(text)});
            ++g;
        }
        if (i < slot_of_.size() && slot_of_[i] != 0 && replaced_[slot_of_[i] - 1] != lines_.line(i))
            c.push_back({i, true, std::move(replaced_[slot_of_[i] - 1])});
    }
    return c;
}
