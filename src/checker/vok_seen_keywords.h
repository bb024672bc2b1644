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

class VokSeenKeywords {
public:
    // table holds the built-in keywords, which a new keyword is classified
    // against.
    explicit VokSeenKeywords(const std::vector<std::string> &table) : table_(table) {}

    // Keeps what later lines and the findings about repeated keywords need
    // of the setting parsed on line, and warns once for each pair of
    // spellings that make one keyword.  Returns the keyword's first sight,
    // classified when it was made (but for the empty keyword, which is told
    // of by a finding of its own).
    // A piece of a cut line is no line of its own: its keyword is not noted
    // as unknown, since the finding about the cut names it.
    VokFirstSight &remember(VokCount line, const VokLine &parsed, VokFindings &out, bool piece = false);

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

    const std::vector<std::string> &table_;
    VokFirstSights firsts_;
    VokWords words_;
    std::unordered_map<std::uint32_t, VokRepeat> repeats_;
    std::unordered_set<std::string> pairs_; // pairs of spellings already warned of
    VokCount replaced_value_line_ = 0;
};

#endif
