// The parse of one configuration line, on the bytes of one read.

#include "vok_format.h"
#include "vok_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// One row of the table below. The name becomes part of the test's name, so it has to be unique and
// made of letters, digits or underscores. The key and value are compared only when entry is true.
struct LineCase {
    const char *name;
    // A std::string and not a char pointer, since some rows hold zero bytes; those rows need the s
    // suffix on the literal, or the text would end at the first zero.
    std::string text; // the bytes of one read, line feed included
    bool entry;
    // At most four bytes with their case kept: "database" gives "data", and "DaTa" stays "DaTa".
    std::string key;
    std::string value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. A failure then shows the row's name.
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class ParseLine : public testing::TestWithParam<LineCase> {};

TEST_P(ParseLine, GivesKeywordAndValue)
{
    const LineCase &c = GetParam();
    VokLine line;
    // ASSERT and not EXPECT: with the wrong result the fields of line would mean nothing, so the
    // test stops here.
    ASSERT_EQ(parse_vok_line(c.text.data(), c.text.size(), &line), c.entry);
    if (!c.entry)
        return;
    EXPECT_EQ(std::string(line.key), c.key);
    // Built from pointer and length, so that trailing blanks or a carriage return left in the
    // value count in the comparison.
    EXPECT_EQ(std::string(line.value, line.value_len), c.value);
}

using namespace std::string_literals;

// clang-format off
INSTANTIATE_TEST_SUITE_P(Syntax, ParseLine, testing::Values(
    LineCase{"Blank", " \t\n", false, "", ""},
    LineCase{"Empty", "", false, "", ""},
    LineCase{"CarriageReturnOnlyIsBlank", "\r\n", false, "", ""},
    LineCase{"Comment", "# data = x\n", false, "", ""},
    LineCase{"CommentAfterOddWhiteSpace", "\f\v\r # x\n", false, "", ""},
    LineCase{"Plain", "data = /var/x\n", true, "data", "/var/x"},
    LineCase{"LeadingWhiteSpaceSkipped", "\t\f data=/x\n", true, "data", "/x"},
    LineCase{"NoEquals", "data word\n", true, "data", ""},
    LineCase{"EqualsAndNothing", "data=\n", true, "data", ""},
    LineCase{"EqualsAndBlanksOnly", "data =   \n", true, "data", ""},
    LineCase{"KeywordCutToFour", "database = x\n", true, "data", "x"},
    LineCase{"LongKeywordDirectlyBeforeEquals", "abcdefgh=1\n", true, "abcd", "1"},
    LineCase{"CaseKept", "DaTa=1\n", true, "DaTa", "1"},
    LineCase{"ShortKeyword", "ab = 2\n", true, "ab", "2"},
    LineCase{"WordBeforeEqualsIgnored", "data extra = v\n", true, "data", "v"},
    LineCase{"EqualsInsideLaterWord", "key val=ue\n", true, "key", "ue"},
    LineCase{"FurtherEqualsBelongToValue", "path=a=b\n", true, "path", "a=b"},
    LineCase{"TrailingBlanksBelongToValue", "data = x \t\n", true, "data", "x \t"},
    LineCase{"HashBelongsToValue", "data = x # not a comment\n", true, "data", "x # not a comment"},
    LineCase{"QuotesInsideUnquotedValue", "data = it's \"so\"\n", true, "data", "it's \"so\""},
    LineCase{"Quoted", "data = \" a b \"\n", true, "data", " a b "},
    LineCase{"QuoteNeverClosed", "data = \"open end \n", true, "data", "open end "},
    LineCase{"InnerQuotesKept", "data = \"say \"hi\" now\" # remark\n", true, "data", "say \"hi\" now"},
    LineCase{"RemarkWithQuoteJoinsValue", "data = \"v\" # a \"q\n", true, "data", "v\" # a "},
    LineCase{"OneQuote", "data = \"\n", true, "data", ""},
    LineCase{"TwoQuotes", "data = \"\"\n", true, "data", ""},
    LineCase{"CarriageReturnKeptInUnquotedValue", "data = x\r\n", true, "data", "x\r"},
    LineCase{"CarriageReturnDroppedAfterQuote", "data = \"x\"\r\n", true, "data", "x"},
    LineCase{"CarriageReturnAfterKeywordAlone", "data\r\n", true, "data", ""},
    LineCase{"CarriageReturnAfterEquals", "data=\r\n", true, "data", ""},
    LineCase{"NoLineFeed", "data = last", true, "data", "last"},
    LineCase{"EqualsFirstIsKeyword", "= word\n", true, "=", ""},
    LineCase{"TwoEqualsFirst", "== word\n", true, "=", "word"},
    LineCase{"EqualsThenLetters", "=abcdef\n", true, "=abc", ""},
    LineCase{"ControlByteFirstGivesEmptyKeyword", "\x01key = v\n", true, "", "v"},
    LineCase{"DeleteFirstGivesEmptyKeyword", "\x7f = v\n", true, "", "v"},
    LineCase{"HighByteFirstGivesEmptyKeyword", "\xc3\xa9t\xc3\xa9 = v\n", true, "", "v"},
    LineCase{"HighByteEndsKeyword", "ab\x80" "cd = w\n", true, "ab", "w"},
    LineCase{"HighBytesInValue", "name = caf\xc3\xa9\xff\n", true, "name", "caf\xc3\xa9\xff"},
    LineCase{"ZeroByteEndsText", "data = a\0b = c\n"s, true, "data", "a"},
    LineCase{"ZeroByteFirstIsBlank", "\0data = a\n"s, false, "", ""},
    LineCase{"ZeroByteHidesLineFeed", "data\0\n"s, true, "data", ""}
), [](const testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });
// clang-format on

// A read as the reader gives it, and whether it may hold a zero byte.
struct Read {
    std::string text;
    // May be true without need, but false is a promise that text holds no zero byte.
    bool zero;
    bool operator==(const Read &) const = default;
};

// The reads of content, from a file or from the text in memory, which the
// reader cuts alike.
std::vector<Read> reads_of(std::string content, bool in_memory)
{
    // The stream reads straight from content's buffer, which is why content is taken by value and
    // has to outlive the stream. The size is passed, so zero bytes are part of the file.
    std::FILE *f = in_memory ? nullptr : fmemopen(content.data(), content.size(), "r");
    if (!in_memory && f == nullptr)
        ADD_FAILURE() << "fmemopen failed";
    std::vector<Read> reads;
    {
        // Lives in a block of its own, so that the reader is gone before the stream under it is
        // closed.
        VokReader reader = in_memory ? VokReader(std::string_view(content)) : VokReader(f);
        const char *text;
        // A length of zero ends the loop. The bytes are copied, and the flag is asked for before
        // the next read, since it belongs to the read just given.
        while (std::size_t n = reader.next(text))
            reads.push_back({std::string(text, n), reader.may_hold_zero()});
        // Tells the end of the input from an error that cut the loop short.
        EXPECT_FALSE(reader.failed());
    }
    if (f != nullptr)
        std::fclose(f);
    return reads;
}

// Drops the zero flag, so that comparisons look at the cuts alone.
std::vector<std::string> texts_of(const std::vector<Read> &reads)
{
    std::vector<std::string> texts;
    texts.reserve(reads.size());
    for (const Read &r : reads)
        texts.push_back(r.text);
    return texts;
}

// The parameter is passed on as in_memory: false reads through a stream, true from the string.
class VokReaderTest : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(Source, VokReaderTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "Text" : "File"; });

// The file is read in reads of at most 255 bytes that end after a line feed.
TEST_P(VokReaderTest, SplitsLongLinesAndKeepsZeroBytes)
{
    std::string content = std::string(300, 'x') + "\n" + std::string(255, 'y') + "\n" + "a\0b\nlast"s;
    // The 300 x are cut at 255, which leaves 45 and the line feed. The 255 y fill a read exactly,
    // so their line feed comes as a read of its own. The zero byte ends no read, and the last one
    // has no line feed.
    std::vector<std::string> want = {
        std::string(255, 'x'), std::string(45, 'x') + "\n", std::string(255, 'y'), "\n", "a\0b\n"s, "last"};
    EXPECT_EQ(texts_of(reads_of(content, GetParam())), want);
}

// Reads that run over the end of the reader's block come whole, and a zero
// byte is seen wherever it stands.
TEST_P(VokReaderTest, ReadsAcrossBlocks)
{
    // With the line feed 100 bytes, so 400 of them make 40000; a block whose size is no multiple
    // of 100 ends inside a line.
    std::string line = std::string(99, 'k') + "\n";
    std::string content;
    for (int i = 0; i < 400; ++i)
        content += line;
    content += "zero\0byte\n"s + std::string(300, 'z');
    int lines = 0;
    std::vector<std::string> rest;
    for (const Read &r : reads_of(content, GetParam())) {
        // Only whole lines are counted. One split at the end of a block would land in rest and
        // fail both checks at the end.
        if (r.text == line) {
            ++lines;
            continue;
        }
        rest.push_back(r.text);
        VokLine parsed;
        // The parser gets the reader's own flag, so the two are tested together.
        parse_vok_line(r.text.data(), r.text.size(), &parsed, r.zero);
        if (r.text.starts_with("zero")) {
            // Of the read's ten bytes only the four before the zero byte count as text.
            EXPECT_EQ(parsed.text_len, 4u);
        }
    }
    EXPECT_EQ(lines, 400);
    std::vector<std::string> want = {"zero\0byte\n"s, std::string(255, 'z'), std::string(45, 'z')};
    EXPECT_EQ(rest, want);
}

// The text in memory is cut exactly as the same bytes read from a file,
// zero bytes, line ends and reads across blocks included; a read that holds
// a zero byte is never said to hold none.
TEST(VokReaderText, CutsAsTheFileIs)
{
    std::string varied;
    for (int i = 0; i < 3000; ++i)
        varied += std::string(static_cast<std::size_t>(i * 37 % 600), static_cast<char>('a' + i % 26)) +
                  (i % 7 == 0 ? "\0"s : "") + (i % 5 == 0 ? "\r\n" : "\n");
    for (const std::string &content : {""s, "\n"s, "no line feed"s, std::string(255, 'x'), varied}) {
        // The sizes all differ, so the size is enough to name the content that failed.
        SCOPED_TRACE(content.size());
        std::vector<Read> text = reads_of(content, true), file = reads_of(content, false);
        EXPECT_EQ(texts_of(text), texts_of(file));
        // Checked in one direction only: a flag set on a read without a zero byte passes.
        for (const std::vector<Read> *reads : {&text, &file})
            for (const Read &r : *reads)
                EXPECT_TRUE(r.zero || r.text.find('\0') == std::string::npos);
    }
}

} // namespace
