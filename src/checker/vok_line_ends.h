// Internal to the checker: the line ends of a file (CR LF, LF and carriage
// returns alone) and the findings about carriage returns, which depend on
// the lines that follow: in a file of CR LF lines every value ends with a
// carriage return, which one finding at the end says, and in a file
// without a line feed the carriage returns of the first line may be its
// line ends.
#ifndef VOK_LINE_ENDS_H
#define VOK_LINE_ENDS_H

#include "vok_findings.h"
#include "vok_format.h"

#include <cstddef>
#include <string>
#include <vector>

class VokLineEnds {
public:
    // Counts the line ends of one read of the file, before its checks.
    void count(const char *b, std::size_t n);

    // After the checks of one read of the file: the first line feed tells
    // that the carriage returns before it are in the first line, not line
    // ends of a file that has none, and they are warned of.
    void after_checks(const char *b, std::size_t n, VokFindings &out);

    // A value, what in the findings, that ends with the carriage return of
    // a CR LF line: warned of at once after a line that ends with LF alone,
    // else in the findings at the end.
    void value_ends_with_cr(VokCount line, const char *key, const std::string &what, VokFindings &out);

    // The finding text about the control bytes of a value: one with a
    // carriage return before the first line feed waits for it.
    void control_bytes(VokCount line, std::string text, bool carriage_return, VokFindings &out);

    // Adds to at_end the findings about carriage returns that waited.
    void report(std::vector<VokFinding> &at_end) const;

private:
    struct CarriageReturn {
        VokCount line;
        std::string key;
    };

    VokCount lf_ = 0, crlf_ = 0, bare_cr_ = 0;
    bool seen_lf_ = false;
    std::vector<VokFinding> first_line_crs_; // findings of carriage returns before the first line feed
    std::vector<CarriageReturn> early_crs_;  // values of CR LF lines before the first LF line
    VokCount early_cr_count_ = 0;
};

#endif
