// The vok configuration store: the entry list read from the configuration
// file, the built-in default table, the lookups and the two listings.
//
// Everything here is plain C-style state with process lifetime, as the
// installation's programs expect of it.  The store never prints and never
// ends the process; it reports through its results.  It is compiled without
// exceptions and uses nothing of the C++ runtime library, so C programs link
// it without one.

#include "vok_conf.h"
#include "vok_line.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

typedef struct conf_list {
    char key[vok_key_max + 1]; // first four bytes of the keyword, as written
    char *value;               // owned; never null in a listed entry
    struct conf_list *next;    // the entry of an earlier line
} ConfList;

// Keyword and default value alternately, ended by a null keyword.
const char *const defstr[] = {
    "conf", "/etc/ax25/vok",
    "data", "/var/ax25/vok",
    "mess", "/var/ax25/vok/mail",
    "comp", "/var/ax25/vok/binmail",
    "vokd", "*,*,/var/ax25/vok/vokdos,*,*,*,*,*",
    "yapp", "/var/ax25/vok/vokdos/yapp",
    "docs", "/var/ax25/vok/docs",
    "sysm", "",
    "impo", "/var/ax25/vok/mail/mail.in",
    "logs", "OK",
    "test", "NO",
    "vokf", "OK 160",
    "vokc", "OK 3",
    "aski", "OK",
    "mask", "3616",
    "secu", "0 4 59",
    "warn", "255",
    "hous", "2",
    "time", "10 20",
    "maxd", "0 0",
    "loca", "0",
    "beac", "8",
    "scro", "1500 1500 1500",
    "fwdh", "[$c] $$:$R",
    "maxb", "30000",
    "life", "30",
    "wpca", "",
    "zipc", "000000",
    "unpr", "500 5 P",
    "upba", "",
    "dwba", "",
    "pg", "/usr/lib/vok/pg",
    "fdir", "/usr/lib/vok/filter",
    "sdir", "/usr/lib/vok/server",
    "tdir", "/usr/lib/vok/tool",
    "poph", "",
    nullptr,
};
constexpr int defstr_end = 72;
constexpr int defstr_rows = defstr_end / 2;
static_assert(sizeof defstr / sizeof defstr[0] == defstr_end + 1,
              "the default table has 36 rows and its end marker");

// Newest entry first.
ConfList *conf_head = nullptr;

// find_vok_conf: the entry after the most recent match.
ConfList *lookup_next = nullptr;

// get_vok_def: slot of the next row's keyword.
int def_pos = 0;

// get_vok_all: its own position, in the entry list and then in the table.
struct {
    bool first = true;
    int pos = 0;
    ConfList *conf_next = nullptr;
} all_cursor;

// Changes with every change of the entry list.
unsigned long list_version = 1;

// For the presence tests of the merged listing: the newest entry of each
// table row, found by one walk of the list instead of one walk per row, and
// made again when the list has changed since.
struct {
    unsigned long made_for = 0;
    ConfList *newest[defstr_rows];
} presence;

// Graphic characters of the POSIX locale, whatever locale the program that
// links the store has set.
bool is_graphic(unsigned char c) { return c >= 0x21 && c <= 0x7e; }

const char *find_last(const char *begin, const char *end, char c)
{
    while (end > begin)
        if (*--end == c)
            return end;
    return nullptr;
}

// Copies of what the store hands out or keeps.  A failed allocation says so
// in errno whatever malloc did with it, since callers rely on ENOMEM.
char *copy_bytes(const char *s, std::size_t n)
{
    char *p = static_cast<char *>(std::malloc(n + 1));
    if (p == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(p, s, n);
    p[n] = '\0';
    return p;
}

char *copy_text(const char *s) { return copy_bytes(s, std::strlen(s)); }

// A listing line: prefix, keyword, a tab, value.
char *join_line(const char *prefix, const char *key, const char *value)
{
    std::size_t np = std::strlen(prefix), nk = std::strlen(key), nv = std::strlen(value);
    char *p = static_cast<char *>(std::malloc(np + nk + 1 + nv + 1));
    if (p == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(p, prefix, np);
    std::memcpy(p + np, key, nk);
    p[np + nk] = '\t';
    std::memcpy(p + np + nk + 1, value, nv + 1);
    return p;
}

// The keyword match: the first four bytes of a keyword, ASCII case folded,
// as one number, the bytes after an early end left zero.  Two keywords
// match exactly when their numbers are equal.
std::uint32_t folded_word(const char *key)
{
    std::uint32_t w = 0;
    for (std::size_t i = 0; i < vok_key_max && key[i] != '\0'; ++i)
        w |= std::uint32_t{vok_fold_case(static_cast<unsigned char>(key[i]))} << (8 * i);
    return w;
}

// The newest entry whose keyword matches table row `row` (a slot of
// defstr), as find_entry(defstr[row], conf_head) would find it.
ConfList *newest_of_row(int row)
{
    if (presence.made_for != list_version) {
        std::uint32_t words[defstr_rows];
        for (int r = 0; r < defstr_rows; ++r) {
            words[r] = folded_word(defstr[2 * r]);
            presence.newest[r] = nullptr;
        }
        for (ConfList *e = conf_head; e != nullptr; e = e->next) {
            std::uint32_t w = folded_word(e->key);
            for (int r = 0; r < defstr_rows; ++r)
                if (words[r] == w && presence.newest[r] == nullptr)
                    presence.newest[r] = e;
        }
        presence.made_for = list_version;
    }
    return presence.newest[row / 2];
}

ConfList *find_entry(const char *key, ConfList *from)
{
    std::uint32_t wanted = folded_word(key);
    ConfList *e = from;
    while (e != nullptr && folded_word(e->key) != wanted)
        e = e->next;
    return e;
}

// Puts the entry of one parsed line in front of the list; false when it
// cannot be allocated, and then the list is as it was.
bool push_entry(const VokLine &line)
{
    auto *e = static_cast<ConfList *>(std::malloc(sizeof(ConfList)));
    if (e == nullptr)
        return false;
    e->value = copy_bytes(line.value, line.value_len);
    if (e->value == nullptr) {
        std::free(e);
        return false;
    }
    std::memcpy(e->key, line.key, sizeof e->key);
    e->next = conf_head;
    conf_head = e;
    ++list_version;
    return true;
}

// Releases entries from the head until the list is back at stop.
void release_until(ConfList *stop)
{
    while (conf_head != stop) {
        ++list_version;
        ConfList *e = conf_head;
        conf_head = e->next;
        std::free(e->value);
        std::free(e);
    }
}

} // namespace

unsigned char vok_fold_case(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

bool vok_is_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool parse_vok_line(const char *text, std::size_t len, VokLine *out)
{
    if (const void *zero = std::memchr(text, '\0', len))
        len = static_cast<std::size_t>(static_cast<const char *>(zero) - text);
    out->text_len = len;
    const char *p = text;
    const char *end = text + len;

    while (p < end && vok_is_space(static_cast<unsigned char>(*p)))
        ++p;
    if (p == end || *p == '#')
        return false;
    // Only the line feed goes; a carriage return before it stays in the text.
    if (end[-1] == '\n')
        --end;

    // An "=" ends the keyword only after its first character, so a line may
    // begin with "=" as a keyword.
    out->word = p;
    std::size_t stored = 0;
    while (p < end && is_graphic(static_cast<unsigned char>(*p))) {
        if (stored < vok_key_max)
            out->key[stored++] = *p;
        ++p;
        if (p < end && *p == '=')
            break;
    }
    out->key[stored] = '\0';
    out->word_len = static_cast<std::size_t>(p - out->word);
    out->quote = VokQuote::none;
    out->dropped = end;
    out->dropped_len = 0;

    out->equals = static_cast<const char *>(std::memchr(p, '=', static_cast<std::size_t>(end - p)));
    if (out->equals == nullptr) {
        out->value = end;
        out->value_len = 0;
        return true;
    }
    p = out->equals + 1;
    while (p < end && vok_is_space(static_cast<unsigned char>(*p)))
        ++p;
    if (p < end && *p == '"') {
        ++p;
        out->quote = VokQuote::unclosed;
        if (const char *close = find_last(p, end, '"')) {
            out->quote = VokQuote::closed;
            out->dropped = close + 1;
            out->dropped_len = static_cast<std::size_t>(end - close - 1);
            end = close;
        }
    }
    out->value = p;
    out->value_len = static_cast<std::size_t>(end - p);
    return true;
}

const char *vok_conf_path(const char *pathname)
{
    if (pathname != nullptr)
        return pathname;
    if (const char *env = std::getenv("VOKCONF"))
        return env;
    return "/etc/ax25/vok.conf";
}

bool VokReader::refill()
{
    pos_ = 0;
    end_ = std::fread(block_, 1, sizeof block_, fp_);
    if (end_ == 0 && std::ferror(fp_)) {
        failed_ = true;
        error_ = errno;
    }
    return end_ > 0;
}

std::size_t VokReader::next(char *line)
{
    std::size_t n = 0;
    while (n < vok_read_max) {
        if (pos_ == end_ && !refill())
            break;
        std::size_t avail = end_ - pos_;
        std::size_t want = vok_read_max - n < avail ? vok_read_max - n : avail;
        const void *lf = std::memchr(block_ + pos_, '\n', want);
        std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char *>(lf) - (block_ + pos_)) + 1 : want;
        std::memcpy(line + n, block_ + pos_, take);
        n += take;
        pos_ += take;
        if (lf)
            break;
    }
    line[n] = '\0';
    return n;
}

extern "C" int read_vok_conf(const char *pathname)
{
    VokFile fp(std::fopen(vok_conf_path(pathname), "r"));
    if (!fp)
        return 1;

    ConfList *before = conf_head;
    VokReader reader(fp.get());
    char line[vok_read_max + 1];
    while (std::size_t n = reader.next(line)) {
        VokLine parsed;
        if (parse_vok_line(line, n, &parsed) && !push_entry(parsed))
            return 2;
    }
    // A file that opens but cannot be read (a directory, an I/O error) must
    // not pass for a file of fewer settings.
    if (reader.failed()) {
        release_until(before);
        return 1;
    }
    return 0;
}

extern "C" char *find_vok_conf(const char *key, int next)
{
    if (key == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    ConfList *e = find_entry(key, next ? lookup_next : conf_head);
    if (e == nullptr)
        return nullptr;
    lookup_next = e->next;
    return copy_text(e->value);
}

extern "C" void free_vok_conf(void)
{
    release_until(nullptr);
    // No cursor may keep pointing at a released entry: a continued lookup
    // finds nothing and a continued merged listing goes on with its defaults.
    lookup_next = nullptr;
    all_cursor.conf_next = nullptr;
}

extern "C" char *def_vok_conf(const char *key)
{
    if (key == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    std::uint32_t wanted = folded_word(key);
    for (int pos = 0; defstr[pos] != nullptr; pos += 2)
        if (folded_word(defstr[pos]) == wanted)
            return copy_text(defstr[pos + 1]);
    return nullptr;
}

extern "C" char *get_vok_def(int next)
{
    if (next == 0)
        def_pos = 0;
    if (defstr[def_pos] == nullptr)
        return nullptr;
    int row = def_pos;
    def_pos += 2;
    return join_line("", defstr[row], defstr[row + 1]);
}

extern "C" char *get_vok_all(int next)
{
    if (all_cursor.first || next == 0) {
        all_cursor.first = false;
        all_cursor.pos = 0;
        all_cursor.conf_next = conf_head;
    }

    if (ConfList *e = all_cursor.conf_next) {
        all_cursor.conf_next = e->next;
        return join_line("s ", e->key, e->value);
    }

    while (defstr[all_cursor.pos] != nullptr) {
        int row = all_cursor.pos;
        all_cursor.pos += 2;
        // The presence test is a first lookup: it moves the lookup cursor
        // as find_vok_conf(key, 0) would, but needs no copy of the value,
        // so it cannot fail for lack of memory.
        if (ConfList *e = newest_of_row(row)) {
            lookup_next = e->next;
            continue;
        }
        return join_line("d ", defstr[row], defstr[row + 1]);
    }
    return nullptr;
}
