// Internal to the checker: what it keeps of the keywords of a file, no
// more than the store distinguishes of each, the first line, and more only
// for a keyword set on several lines; and the notes about them that come
// at the end of the file, bounded.
#ifndef VOK_SEEN_KEYWORDS_H
#define VOK_SEEN_KEYWORDS_H

#include "vok_findings.h"
#include "vok_first_sights.h"
#include "vok_format.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// What the checker keeps of a keyword set on more than one line.
struct VokRepeat {
    std::uint64_t count = 0;
    std::uint64_t newest[vok_listed - 1] = {}; // newest at (count - 1) % (vok_listed - 1)
    char newest_key[vok_key_max + 1] = {};
    std::string last_word;
    VokCount last_line = 0;
    bool last_valued = false; // the setting on last_line gave a value
};

// What remembering a setting found: for the rules to judge.
struct VokSighting {
    VokFirstSight *first = nullptr; // the keyword's first sight
    bool is_first = false;          // the setting is that first sight, new and not yet classified
    VokCount other_line = 0; // an earlier line that spells the keyword otherwise, a pair not seen before; 0 for none
    const std::string *other_word = nullptr; // how that line spells it, until the next setting is remembered
};

class VokSeenKeywords {
public:
    // Keeps what later lines and the findings about repeated keywords need
    // of the setting parsed on line, and says what is new about it: its
    // first sight, or a pair of spellings that make one keyword, each pair
    // once.  A piece of a cut line is no line of its own: its keyword is
    // not noted as unknown, since the finding about the cut names it.
    VokSighting remember(VokCount line, const VokLine &parsed, bool piece = false);

    // Fetches ahead what remembering a keyword of this code will read.
    void prefetch(std::uint32_t code) const { firsts_.prefetch(code); }

    // After remember: the line of the value that the setting just
    // remembered takes the place of, for a program that reads one value;
    // 0 when the keyword had no value before it (or only on that line).
    VokCount replaced_value_line() const { return replaced_value_line_; }

    // Adds to at_end the notes about keywords: not built in, and set on
    // several lines.  Only the first max_keyword_notes of each kind, by
    // line, are kept; the rest are counted in one note.
    void report(std::vector<VokFinding> &at_end) const;

    // At most this many notes of each kind about the keywords of a file
    // come at its end.
    static constexpr std::size_t max_keyword_notes = 100;

private:
    void report_unknown(std::vector<VokFinding> &at_end) const;
    void report_repeated(std::vector<VokFinding> &at_end) const;

    VokFirstSights firsts_;
    VokWords words_;
    std::unordered_map<std::uint32_t, VokRepeat> repeats_;
    std::unordered_set<std::string> pairs_; // pairs of spellings already warned of
    VokCount replaced_value_line_ = 0;
    std::string other_word_;
};

#endif
