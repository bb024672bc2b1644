// The rules of a line's keyword.

#include "vok_keyword_rules.h"

#include "vok_keywords.h"

#include <cstring>
#include <string_view>

// Judges the keyword of a setting in two steps and words the findings about it.
// vok_classify_keyword looks at a keyword once and leaves its verdict in the flags of the first
// sight; vok_check_keyword then reads those flags for a line and fetches the names for the text
// from the built-in keywords again. It must therefore run after the classification. The empty
// keyword and the second spelling have functions of their own, which use no flags.
void vok_classify_keyword(const VokLine &parsed, const VokBuiltIns &built_ins, VokFirstSight &k)
{
    char first = parsed.word[0];
    std::string key = parsed.key;
    std::string_view word(parsed.word, parsed.word_len);
    // The order decides: at most one of the four flags is set here, and a keyword that is built in
    // is never searched for close ones. Flags already in k stay.
    if (first == '"' || first == '\'')
        k.flags |= vok_quoted_key;
    else if (built_ins.has(parsed.key))
        k.flags |= vok_built_in;
    else if (!built_ins.close_to(key, word).empty())
        k.flags |= vok_has_close;
    else if (!built_ins.short_keyword_in(word).empty())
        k.flags |= vok_misread;
}

void vok_check_keyword(VokCount line, const VokLine &parsed, const VokBuiltIns &built_ins, const VokFirstSight &k,
                       VokFindings &out)
{
    // A note is given once, on the first line, while the warnings further down are repeated on
    // each line that is checked.
    bool first_line = line == static_cast<VokCount>(k.line());
    if ((k.flags & vok_said) == 0) {
        // A longer word whose first four characters are a built-in keyword
        // sets that keyword, whatever the rest says.  Said on the keyword's
        // first line; a later spelling draws the warning about spellings of
        // one keyword.
        if ((k.flags & vok_built_in) != 0 && parsed.word_len > vok_key_max && first_line)
            out.note(line, vok_quoted(parsed.word, parsed.word_len) + " sets keyword " + vok_quoted(parsed.key) +
                               ": only the first four characters of a keyword count");
        return;
    }
    std::string key = parsed.key;
    std::string word(parsed.word, parsed.word_len);
    if (k.flags & vok_quoted_key) {
        char quote = word[0];
        // For the word "KEY" in double quotes the closing quote is at 4 and bare is the three
        // characters between. Without a closing quote bare is the rest of the word, and it is
        // empty for a lone quote.
        std::size_t close = word.find(quote, 1);
        std::string bare = word.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        std::string text =
            vok_quoted(word) + " is read as keyword " + vok_quoted(key) + ": a quote does not quote a keyword";
        if (!bare.empty() && built_ins.has(bare))
            text += ", and " + vok_quoted(bare) + " keeps its default";
        out.warn(line, text);
    } else if (k.flags & vok_has_close) {
        std::vector<std::string> close = built_ins.close_to(key, word);
        // The whole word is added only when the key does not already show all of it.
        std::string written = word.size() > key.size() ? " (written " + vok_quoted(word) + ")" : "";
        out.warn(line, "unknown keyword " + vok_quoted(key) + written + ": did you mean " + vok_either(close) + "?");
    } else {
        out.warn(line, vok_quoted(word) + " is read as keyword " + vok_quoted(key) + ", not " +
                           vok_quoted(built_ins.short_keyword_in(word)) +
                           ": a keyword of fewer than four characters matches only itself");
    }
}

void vok_check_empty_keyword(const char *b, std::size_t n, VokCount line, const VokLine &parsed, VokFindings &out)
{
    // The length is tested before three bytes are compared. The same bytes on a later line get the
    // general text, which names one byte.
    if (line == 1 && n >= 3 && std::memcmp(b, "\xef\xbb\xbf", 3) == 0)
        out.warn(line, "the file starts with a UTF-8 byte-order mark: the first line's keyword is read as the "
                       "empty keyword");
    else
        out.warn(line, "the line starts with the byte " + vok_quoted(parsed.word, 1) +
                           ", which is not a graphic character: its keyword is empty");
}

// The two spellings are not compared here: the caller must have found that they differ and that
// other is the earlier line.
void vok_warn_of_other_spelling(VokCount line, const VokLine &parsed, const std::string &word, VokCount other,
                                VokFindings &out)
{
    out.warn(line, vok_quoted(parsed.word, parsed.word_len) + " is the same keyword " + vok_quoted(parsed.key) +
                       " as " + vok_quoted(word) + " on line " + std::to_string(other) +
                       ", since only four characters count: both lines set it, a program that reads one value "
                       "takes this line's, and vokgetconf prints both");
}
