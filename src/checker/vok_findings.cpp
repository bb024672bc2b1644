// Where the checker's findings go, and the texts they are made of.

#include "vok_findings.h"

#include "vok_stdout.h"

#include <cinttypes>
#include <cstdio>

// Builds the pieces of text that findings are made of, then writes the findings to standard output
// and counts them. The checks come in through of_line, which applies the limits and passes on to
// emit what may still be shown. In a quiet run emit prints nothing and only records that a warning
// came. Once stop_ is set, of_line drops whatever follows, but emit itself does not look at it.
std::string vok_quoted(const char *p, std::size_t n)
{
    std::string s = "\"";
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c == '\r') {
            s += "\\r";
        } else if (c == '\t') {
            s += "\\t";
        } else if (c >= 0x20 && c < 0x7f) {
            s += static_cast<char>(c);
        } else {
            // Room for \xff and the final null: c is unsigned, so a byte above 0x7f cannot be
            // sign-extended into more digits.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            s += hex;
        }
    }
    return s + "\"";
}

std::string vok_count_text(VokCount n)
{
    std::string digits = std::to_string(n), s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: 1249997 gets one at i = 1
        // (six left) and at i = 4 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0)
            s += ',';
        s += digits[i];
    }
    return s;
}

std::string vok_list_text(const std::vector<std::string> &items, VokCount total)
{
    std::string s;
    VokCount rest = total - static_cast<VokCount>(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            s += i + 1 == items.size() && rest == 0 ? " and " : ", ";
        s += items[i];
    }
    if (rest > 0)
        s += " and " + vok_count_text(rest) + " more";
    return s;
}

void VokFindings::emit(VokCount line, bool warning, const std::string &text)
{
    warned_ |= warning;
    if (quiet_) {
        // The status is known with the first warning.
        stop_ |= warning;
        return;
    }
    if (std::printf("%s:%" PRId64 ": %s: %s\n", path_.c_str(), line, warning ? "warning" : "note", text.c_str()) < 0 ||
        std::ferror(stdout)) {
        vok_stdout_failed();
        failed_ = stop_ = true;
        return;
    }
    // A quiet run or a failed write has returned by now, so first_ is the first warning written.
    if (warning && written_++ == 0)
        first_ = "line " + std::to_string(line) + ": " + text;
}

void VokFindings::of_line(VokCount line, bool warning, const std::string &text)
{
    if (stop_)
        return;
    if (warning) {
        emit(line, true, text);
        if (++warnings_ == max_shown)
            stop(line, "stopping after " + std::to_string(max_shown) + " warnings");
        return;
    }
    ++notes_;
    if (notes_ <= max_shown)
        emit(line, false, text);
    if (notes_ == max_shown)
        emit(line, false,
             "that makes " + std::to_string(max_shown) +
                 " notes: the notes of later lines are not shown, their warnings are");
    if (notes_ == max_noted)
        stop(line, "stopping after " + vok_count_text(max_noted) + " notes");
}

void VokFindings::stop(VokCount line, const std::string &why)
{
    // The last warning may have set stop_ already, in a quiet run or on failed output; no closing
    // note is tried then.
    if (!stop_)
        emit(line, false, why + ": the rest of the file is not checked");
    stop_ = true;
}
