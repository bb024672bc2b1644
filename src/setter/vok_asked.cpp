// Whether a change asked can be written so that the store reads back
// exactly what was asked.

#include "vok_asked.h"

#include "vok_format.h"
#include "vok_value_traps.h"

std::string vok_key_refusal(const std::string &key)
{
    if (key.empty())
        return "the keyword is empty";
    // The store's parser says what it would read of a line of key: the
    // whole key must be its keyword.
    std::string line = key + " = x\n";
    VokLine parsed;
    bool entry = parse_vok_line(line.data(), line.size(), &parsed);
    if (!entry && key[0] == '#')
        return "the keyword \"" + key + "\" starts with \"#\": the line would be a comment";
    if (!entry || parsed.word != line.data() || parsed.word_len != key.size() ||
        vok_key_code(parsed.key) != vok_key_code(key.c_str()))
        return "the keyword \"" + key +
               "\" holds a blank, an \"=\" or a byte that is not a graphic "
               "character: the store would not read it as one keyword";
    return "";
}

std::string vok_value_refusal(const std::string &value)
{
    if (value.find('\n') != std::string::npos)
        return "the value holds a line feed, which would end the line: a value is one line";
    // It would not show, and on a line of LF ends it would look like the
    // end of a CR LF line, which the checker warns of.
    if (value.find('\r') != std::string::npos)
        return "the value holds a carriage return, which would not show and would look like a line end: a value "
               "is one line";
    // (No command line holds one, but a caller of the plan may.)
    if (value.find('\0') != std::string::npos)
        return "the value holds a zero byte, which would end the line's text";
    // What the checker warns of in any writing of the value.
    if (vok_ends_like_a_continuation(value.data(), value.size()))
        return "the value ends with a backslash, which would look as if it continued the line: write it by hand";
    VokLookalike l;
    if (vok_find_lookalike(value.data(), value.size(), &l)) {
        return "the value holds " + std::string(l.what) + " (" + l.code_text + "), which " + l.seems +
               " but would be part of the value: write it by hand";
    }
    return "";
}

std::string vok_change_named(std::size_t number, std::size_t count, const std::string &key)
{
    return count > 1 ? "change " + std::to_string(number) + " (\"" + key + "\"): " : "";
}

VokChanges::Unfit VokChanges::add(VokAsked asked, std::string &why)
{
    why = vok_key_refusal(asked.key);
    if (!why.empty())
        return Unfit::key;
    for (const std::string &value : asked.values) {
        why = vok_value_refusal(value);
        if (!why.empty())
            return Unfit::value;
    }
    list_.push_back(std::move(asked));
    return Unfit::none;
}
