// What the checker keeps of the keywords of a file, and the notes about
// them at its end.

#include "vok_seen_keywords.h"

#include "vok_keywords.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Whether two words are one spelling, without regard to case.
bool same_spelling(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Most often a keyword is spelt the same way each time.
    if (std::memcmp(a.data(), b.data(), a.size()) == 0)
        return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (vok_fold_case(static_cast<unsigned char>(a[i])) != vok_fold_case(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Two spellings, case folded, in one order, as one text.
std::string spelling_pair(const std::string &a, const std::string &b)
{
    const std::string &low = std::min(a, b), &high = std::max(a, b);
    std::string pair = low;
    pair += '\0';
    pair += high;
    return pair;
}

// Keeps in list the max_keyword_notes items of the smallest lines.
template <class Item> void keep_first(std::vector<Item> &list, Item item)
{
    auto later = [](const Item &a, const Item &b) { return a.first < b.first; };
    if (list.size() < VokSeenKeywords::max_keyword_notes) {
        list.push_back(item);
        std::push_heap(list.begin(), list.end(), later);
    } else if (item.first < list.front().first) {
        std::pop_heap(list.begin(), list.end(), later);
        list.back() = item;
        std::push_heap(list.begin(), list.end(), later);
    }
}

void report_repeat(const VokRepeat &r, std::vector<VokFinding> &at_end)
{
    // The newest lines, newest first; with more lines than can be shown,
    // one less and how many more.
    constexpr VokCount kept = static_cast<VokCount>(vok_listed - 1);
    VokCount count = static_cast<VokCount>(r.count);
    VokCount shown_lines = count <= kept ? count : kept - 1;
    std::vector<std::string> lines;
    for (VokCount i = 0; i < shown_lines; ++i)
        lines.push_back(std::to_string(r.newest[static_cast<std::size_t>(count - 1 - i) % (vok_listed - 1)]));
    at_end.push_back({r.last_line, false,
                      "keyword " + vok_quoted(r.newest_key) + " is set on lines " + vok_list_text(lines, count) +
                          " (newest first): vokgetconf prints every value, and a program that reads one value "
                          "takes line " +
                          std::to_string(r.last_line) + "'s"});
}

} // namespace

VokSighting VokSeenKeywords::remember(VokCount line, const VokLine &parsed, bool piece)
{
    VokSighting s;
    std::uint32_t code = vok_key_code(parsed.key);
    VokFirstSight *f = firsts_.find(code);
    bool valued = parsed.equals != nullptr && parsed.value_len > 0;
    replaced_value_line_ = 0;
    if (f == nullptr) {
        VokFirstSight fresh{{},
                            0,
                            (valued ? vok_valued : 0u) | (piece ? vok_in_piece : 0u),
                            static_cast<std::uint32_t>(line),
                            static_cast<std::uint32_t>(static_cast<std::uint64_t>(line) >> 32)};
        std::memcpy(fresh.key, parsed.key, strnlen(parsed.key, vok_key_max));
        if (parsed.word_len > vok_key_max)
            fresh.word = words_.keep(parsed.word, parsed.word_len);
        s.first = &firsts_.add(code, fresh);
        s.is_first = true;
        return s;
    }
    VokRepeat &r = repeats_[code];
    if (r.count == 0) {
        r.count = 1;
        r.newest[0] = f->line();
        std::memcpy(r.newest_key, f->key, vok_key_max);
        r.last_word = f->word != 0 ? words_.get(f->word) : f->stored();
        r.last_line = static_cast<VokCount>(f->line());
        r.last_valued = (f->flags & vok_valued) != 0;
    }
    if (!piece)
        f->flags &= ~vok_in_piece;
    if (r.last_valued && line != r.last_line)
        replaced_value_line_ = r.last_line;
    std::string_view word(parsed.word, parsed.word_len);
    // (The pieces of one cut line are told of by the finding about the
    // cut.)
    if (line != r.last_line && !same_spelling(word, r.last_word) &&
        pairs_.insert(spelling_pair(vok_folded(std::string(word)), vok_folded(r.last_word))).second) {
        s.other_line = r.last_line;
        other_word_ = r.last_word;
        s.other_word = &other_word_;
    }
    // The pieces of a long line are settings of one line: counted once.
    if (line != r.last_line) {
        r.newest[r.count % (vok_listed - 1)] = static_cast<std::uint64_t>(line);
        ++r.count;
    }
    std::memcpy(r.newest_key, parsed.key, vok_key_max + 1);
    r.last_word.assign(word);
    r.last_line = line;
    r.last_valued = valued;
    s.first = f;
    return s;
}

void VokSeenKeywords::report(std::vector<VokFinding> &at_end) const
{
    report_unknown(at_end);
    report_repeated(at_end);
}

void VokSeenKeywords::report_unknown(std::vector<VokFinding> &at_end) const
{
    // The first sights come in the order of the file: the first of them
    // are those of the smallest lines.
    std::vector<VokFinding> unknown;
    std::uint64_t unknown_count = 0;
    firsts_.each([&](std::uint32_t code, const VokFirstSight &f) {
        if ((f.flags & (vok_built_in | vok_said | vok_in_piece)) != 0 || f.key[0] == '\0')
            return;
        if (++unknown_count > max_keyword_notes)
            return;
        std::string text = "keyword " + vok_quoted(f.stored()) + " is not a built-in keyword";
        auto r = repeats_.find(code);
        if (r != repeats_.end() && r->second.count >= 2)
            text += " (set on " + vok_count_text(static_cast<VokCount>(r->second.count - 1)) +
                    (r->second.count == 2 ? " more line)" : " more lines)");
        unknown.push_back({static_cast<VokCount>(f.line()), false, std::move(text)});
    });
    at_end.insert(at_end.end(), unknown.begin(), unknown.end());
    if (unknown_count > unknown.size())
        at_end.push_back({unknown.back().line, false,
                          "and " + vok_count_text(static_cast<VokCount>(unknown_count - unknown.size())) +
                              " more keywords that are not built-in keywords"});
}

void VokSeenKeywords::report_repeated(std::vector<VokFinding> &at_end) const
{
    std::vector<std::pair<std::uint64_t, const VokRepeat *>> repeated;
    std::uint64_t repeated_count = 0;
    for (const auto &[code, r] : repeats_) {
        if (r.count < 2)
            continue;
        ++repeated_count;
        keep_first(repeated, {static_cast<std::uint64_t>(r.last_line), &r});
    }
    std::sort(repeated.begin(), repeated.end());
    for (const auto &[line, r] : repeated)
        report_repeat(*r, at_end);
    if (repeated_count > repeated.size())
        at_end.push_back({repeated.back().second->last_line, false,
                          "and " + vok_count_text(static_cast<VokCount>(repeated_count - repeated.size())) +
                              " more keywords set on several lines"});
}
