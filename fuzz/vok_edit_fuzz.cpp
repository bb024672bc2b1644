// Fuzz target of the setter's plan: any bytes as the changes asked (one,
// or up to three as --batch makes them) and a configuration file.  Either
// the changes are refused, or the new bytes are such that the store reads
// exactly the values asked for each key, made one after the other, the
// same values as before for every other keyword, and the values that the
// changes wrote hold nothing that the checker warns of; several changes
// together are refused, or write, exactly as they would one after the
// other.
//
// The input, for each change: one byte for the operation (its high bit set
// when another change follows), one for the count of values, then the key
// and each value each ended by a line feed; then the file.

#include "fuzz_support.h"
#include "keyword_model.h"
#include "vok_conf.h"
#include "vok_edit_plan.h"
#include "vok_format.h"
#include "vok_value_traps.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// What the store stores of a keyword, case folded: the class of keywords
// that match it.
std::string class_of(const std::string &key)
{
    std::string k = key.substr(0, 4);
    for (char &c : k)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return k;
}

// The values of each keyword of the file, newest first, as the store
// reads the bytes.
std::map<std::string, std::vector<std::string>> read_back(const std::string &bytes)
{
    const std::string &path = scratch_file();
    int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    require(fd >= 0, "temporary file opens");
    require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "temporary file written");
    close(fd);
    free_vok_conf();
    require(read_vok_conf(path.c_str()) == 0, "a readable file reads");
    std::map<std::string, std::vector<std::string>> values;
    for (char *p = get_vok_all(0); p != nullptr; p = get_vok_all(1)) {
        std::string line = p;
        std::free(p);
        if (line.rfind("s ", 0) != 0)
            continue;
        std::size_t tab = line.find('\t');
        values[class_of(line.substr(2, tab - 2))].push_back(line.substr(tab + 1));
    }
    free_vok_conf();
    return values;
}

// What the key reads after the change, from what it read before.
std::vector<std::string> expected(const VokAsked &a, const std::vector<std::string> &before)
{
    switch (a.op) {
    case VokOp::set:
    case VokOp::replace_all:
        return {a.values[0]};
    case VokOp::set_all:
        return a.values;
    case VokOp::add: {
        std::vector<std::string> v = {a.values[0]};
        v.insert(v.end(), before.begin(), before.end());
        return v;
    }
    case VokOp::unset: {
        std::vector<std::string> v;
        for (const std::string &b : before)
            if (!a.values.empty() && std::find(a.values.begin(), a.values.end(), b) == a.values.end())
                v.push_back(b);
        return v;
    }
    case VokOp::unset_all:
        return {};
    }
    return {};
}

// No value that the change wrote for the key draws a warning of the
// checker's value traps.
void check_written(const VokAsked &a, const VokLines &lines, const VokChange &change)
{
    for (const VokEdit &e : change) {
        std::string_view text = e.text;
        bool first = true;
        while (!text.empty()) {
            std::size_t lf = text.find('\n');
            std::string_view line = text.substr(0, lf == std::string_view::npos ? text.size() : lf + 1);
            text.remove_prefix(line.size());
            // An old last line without a line feed is written again with one.
            bool old = first && e.replaces && line.substr(0, lines.content(e.line).size()) == lines.content(e.line);
            first = false;
            VokLine parsed;
            if (old || line.size() > vok_read_max || !parse_vok_line(line.data(), line.size(), &parsed) ||
                !same_keyword(parsed.key, a.key))
                continue;
            std::string value(parsed.value, parsed.value_len);
            if (std::find(a.values.begin(), a.values.end(), value) == a.values.end())
                continue;
            if (parsed.quote == VokQuote::none)
                require(vok_bare_value_traps(parsed.value, parsed.value_len) == 0, "a bare value written with a trap");
            else
                require(!vok_quote_inside_misleads(parsed.value, parsed.value_len) &&
                            !vok_quote_looks_escaped(parsed.value, parsed.value_len),
                        "a quoted value written that looks otherwise");
            VokLookalike l;
            require(!vok_find_lookalike(parsed.value, parsed.value_len, &l), "a look-alike written");
        }
    }
}

} // namespace

namespace {

// One change from the input at p, which it moves past it; more says
// whether another follows.
VokAsked read_change(const char *&p, const char *end, bool &more)
{
    static const VokOp ops[] = {VokOp::set,     VokOp::add,   VokOp::replace_all,
                                VokOp::set_all, VokOp::unset, VokOp::unset_all};
    auto op = static_cast<unsigned char>(p[0]);
    VokAsked a;
    a.op = ops[(op & 0x7f) % 6];
    more = (op & 0x80) != 0;
    std::size_t count = static_cast<unsigned char>(p[1]) % 4;
    p += 2;
    auto field = [&p, end](std::string &out) {
        const char *lf = std::find(p, end, '\n');
        out.assign(p, lf);
        p = lf == end ? end : lf + 1;
    };
    field(a.key);
    switch (a.op) {
    case VokOp::set:
    case VokOp::add:
    case VokOp::replace_all:
        count = 1;
        break;
    case VokOp::set_all:
        count = std::max<std::size_t>(count, 1);
        break;
    case VokOp::unset_all:
        count = 0;
        break;
    case VokOp::unset:
        break;
    }
    a.values.resize(count);
    for (std::string &v : a.values)
        field(v);
    return a;
}

// The text after each change was planned and made alone, on the text as
// the one before it left it; false when one is refused.
bool made_one_by_one(std::string text, const std::vector<VokAsked> &asked, std::string &out)
{
    for (const VokAsked &a : asked) {
        VokLines lines(text);
        VokChanges one;
        std::string why;
        one.add(a, why);
        VokPlan plan = vok_plan(text, lines, one);
        if (!plan.refusal.empty())
            return false;
        std::string next;
        for (std::string_view piece : vok_pieces(text, lines, plan.change))
            next.append(piece);
        text = std::move(next);
    }
    out = std::move(text);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *p = reinterpret_cast<const char *>(data);
    const char *end = p + size;
    std::vector<VokAsked> asked;
    for (bool more = true; more && asked.size() < 3;) {
        if (end - p < 2)
            return 0;
        asked.push_back(read_change(p, end, more));
    }
    std::string text(p, end);

    // Changes the store could not read back as asked never reach a plan.
    VokChanges changes;
    for (const VokAsked &a : asked)
        if (std::string why; changes.add(a, why) != VokChanges::Unfit::none)
            return 0;
    VokLines lines(text);
    VokPlan plan = vok_plan(text, lines, changes);
    std::string one_by_one;
    bool refused_one_by_one = asked.size() > 1 && !made_one_by_one(text, asked, one_by_one);
    require(refused_one_by_one == !plan.refusal.empty() || asked.size() == 1,
            "changes together are refused exactly when one of them, made one after the other, is");
    if (!plan.refusal.empty())
        return 0;
    require(std::is_sorted(plan.change.begin(), plan.change.end(),
                           [](const VokEdit &x, const VokEdit &y) { return x.line < y.line; }),
            "edits in the order of their lines");
    std::string after;
    for (std::string_view piece : vok_pieces(text, lines, plan.change))
        after.append(piece);

    require(asked.size() == 1 || after == one_by_one, "changes together write what they write one after the other");
    auto old_values = read_back(text);
    auto new_values = read_back(after);
    auto model = old_values;
    for (const VokAsked &a : asked)
        model[class_of(a.key)] = expected(a, model[class_of(a.key)]);
    for (const auto &[key, values] : model)
        require(new_values[key] == values, "each keyword reads what the changes asked, or as before");
    for (const auto &[key, values] : new_values)
        require(model[key] == values, "no keyword appears that was not there or asked");
    if (asked.size() == 1)
        check_written(asked.front(), lines, plan.change);
    return 0;
}
