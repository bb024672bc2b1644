// The line ends of a file and the findings about its carriage returns.

#include "vok_line_ends.h"

#include <cstring>
#include <utility>

// Counts how the lines of a file end and holds back findings about carriage returns until the line
// ends seen so far settle what they mean. For each read, which must not be empty, count comes
// first, then the checks that call value_ends_with_cr and control_bytes, then after_checks. What
// still waits at the end of the file is turned into findings by report.
void VokLineEnds::count(const char *b, std::size_t n)
{
    if (b[n - 1] == '\n') {
        if (n >= 2 && b[n - 2] == '\r')
            ++crlf_;
        else
            ++lf_;
    }
    const char *end = b + n;
    // A carriage return as the last byte counts as bare, and testing for the end first keeps p[1]
    // inside the buffer: "a\rb\r\n" gives one bare and one CR LF.
    for (const char *p = b; (p = static_cast<const char *>(std::memchr(p, '\r', static_cast<std::size_t>(end - p))));
         ++p)
        if (p + 1 == end || p[1] != '\n')
            ++bare_cr_;
}

void VokLineEnds::after_checks(const char *b, std::size_t n, VokFindings &out)
{
    if (seen_lf_ || b[n - 1] != '\n')
        return;
    seen_lf_ = true;
    for (const VokFinding &f : first_line_crs_)
        out.of_line(f.line, f.warning, f.text);
    // Emptied so that report does not give them a second time.
    first_line_crs_.clear();
}

void VokLineEnds::value_ends_with_cr(VokCount line, const char *key, const std::string &what, VokFindings &out)
{
    if (lf_ != 0) {
        out.warn(line, what + " ends with a carriage return (the line ends with CR LF)");
        return;
    }
    // Only the first few are stored, so memory stays bounded, but all are counted: seven values
    // are listed as five names "and 2 more".
    if (early_crs_.size() < vok_listed)
        early_crs_.push_back({line, key});
    ++early_cr_count_;
}

void VokLineEnds::control_bytes(VokCount line, std::string text, bool carriage_return, VokFindings &out)
{
    if (seen_lf_ || !carriage_return)
        out.warn(line, text);
    else if (first_line_crs_.size() < vok_listed)
        first_line_crs_.push_back({line, true, std::move(text)});
}

void VokLineEnds::report(std::vector<VokFinding> &at_end) const
{
    auto warn = [&at_end](VokCount line, std::string text) { at_end.push_back({line, true, std::move(text)}); };
    bool cr_alone = lf_ == 0 && crlf_ == 0 && bare_cr_ > 0;
    // One finding replaces those held for the first line, which would only repeat it.
    if (cr_alone) {
        warn(1, "the file has no line feed but " + vok_count_text(bare_cr_) +
                    (bare_cr_ == 1 ? " carriage return" : " carriage returns") +
                    ": lines that end with CR alone are one line to the store");
        return;
    }
    for (const VokFinding &f : first_line_crs_)
        warn(f.line, f.text);
    if (early_cr_count_ == 0)
        return;
    std::vector<std::string> names;
    for (const CarriageReturn &c : early_crs_)
        names.push_back(vok_keyword_text(c.key.c_str()) + " (line " + std::to_string(c.line) + ")");
    std::string values = early_cr_count_ == 1 ? "the value of " : "the values of ";
    values += vok_list_text(names, early_cr_count_);
    values += early_cr_count_ == 1 ? " ends" : " end";
    if (lf_ == 0 && crlf_ >= 2)
        warn(1,
             "every line ends with CR LF (" + vok_count_text(crlf_) + " lines): " + values + " with a carriage return");
    else
        warn(early_crs_.front().line, values + " with a carriage return (the line ends with CR LF)");
}
