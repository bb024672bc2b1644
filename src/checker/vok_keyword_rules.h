// Internal to the checker: the rules of a line's keyword, as the store
// parsed it: a quote that does not quote, a keyword close to a built-in
// one, a short keyword that a longer word does not match, a longer word
// that sets a built-in keyword, two spellings of one keyword, and an empty
// keyword.
#ifndef VOK_KEYWORD_RULES_H
#define VOK_KEYWORD_RULES_H

#include "vok_findings.h"
#include "vok_first_sights.h"
#include "vok_format.h"
#include "vok_keywords.h"

#include <cstddef>
#include <string>
#include <vector>

// Works out on a keyword's first line what is wrong with it, if anything,
// into the flags of its first sight k.
void vok_classify_keyword(const VokLine &parsed, const VokBuiltIns &built_ins, VokFirstSight &k);

// The findings about the keyword of the setting parsed on line, whose first
// sight k has been classified; none for a keyword without flags.
void vok_check_keyword(VokCount line, const VokLine &parsed, const VokBuiltIns &built_ins, const VokFirstSight &k,
                       VokFindings &out);

// The warning about the setting parsed on line, which spells its keyword
// otherwise than word on the earlier line other.
void vok_warn_of_other_spelling(VokCount line, const VokLine &parsed, const std::string &word, VokCount other,
                                VokFindings &out);

// The finding about a setting of the n bytes at b whose keyword is empty.
void vok_check_empty_keyword(const char *b, std::size_t n, VokCount line, const VokLine &parsed, VokFindings &out);

#endif
