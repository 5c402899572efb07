// The body packers of every level the processor has against the byte
// table packer, for several sets of stop bytes: the same bytes stored, the
// same counts, the same stop, and nothing written past the length the
// caller gives.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "seqio/read/packers.h"
#include "seqio/source/source.h"

namespace {

const char *const level_names[PACKLEVEL_COUNT] = {"table", "ssse3", "avx2", "avx512"};

// What one call of a packer gives.
struct Packed {
    size_t through;
    size_t stored;
    size_t dropped;
    std::string output; // the stored bytes
    bool guard_intact;  // nothing written past the input's length
};

// Runs pack by classes on input, placed at offset bytes past an aligned
// start so that loads meet every alignment, with bytes that are not input
// after it (copies of stop, a stop byte of classes, so that a packer that
// reads past its input is caught stopping there). The counts start at odd
// values: a packer adds to them.
Packed run_packer(bodypacker pack, const bodyclasses &classes, char stop, const std::string &input, size_t offset)
{
    const size_t length = input.size();
    std::vector<char> from(offset + length + 64, stop);
    input.copy(from.data() + offset, length);
    const size_t guard = 64;
    std::vector<char> to(length + guard, '#');
    size_t stored = 7, dropped = 11;
    size_t through = pack(&classes, from.data() + offset, length, to.data(), &stored, &dropped);
    Packed result{through, stored - 7, dropped - 11, "", true};
    if (result.stored <= length)
        result.output.assign(to.data(), result.stored);
    for (size_t i = length; i < to.size(); ++i)
        result.guard_intact = result.guard_intact && to[i] == '#';
    return result;
}

// Random bytes weighted toward what bodies hold: letters, blanks and line
// ends, gap marks, digits, and now and then any byte at all (NUL, high
// bytes and stop bytes among them). Fixed seed.
struct Bytes {
    uint64_t state = 20261212;
    unsigned below(unsigned bound)
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<unsigned>((state >> 33) % bound);
    }
    char next()
    {
        static const std::string common = "ACDEFGHIKLMNPQRSTVWYacgtu   \n\n\t\r\v\f-./0123456789";
        return below(8) == 0 ? static_cast<char>(below(256)) : common[below(static_cast<unsigned>(common.size()))];
    }
    // length random bytes without the bytes of stops.
    std::string clean(size_t length, const std::string &stops)
    {
        std::string text;
        while (text.size() < length) {
            char c = next();
            if (stops.find(c) == std::string::npos)
                text += c;
        }
        return text;
    }
};

// A set of stop bytes, as a format gives them.
struct StopSet {
    const char *name;
    std::string bytes;
};

const StopSet stop_sets[] = {
    {"pir", "*>"},
    {"fasta", "*>;"},
    // None of the entry formats' own: a NUL, a line feed (white space), a
    // letter that every keepset keeps and the last byte below 128 among
    // them.
    {"unusual", std::string("@+\n\x7f" "Z\0", 6)},
    // A byte above 127 that the others above 127 are not.
    {"high", "*\xe9"},
};

void PrintTo(const StopSet &set, std::ostream *out)
{
    *out << set.name;
}

// The flags stops (its bytes stop) and keep (a keepset or KEEP_MATCHES)
// give each byte.
bodyclasses classes_for(const std::string &stops, int keep)
{
    bool marks[256] = {};
    for (char c : stops)
        marks[static_cast<unsigned char>(c)] = true;
    bodyclasses classes;
    makebodyclasses(&classes, marks, keep);
    return classes;
}

class Packers : public testing::TestWithParam<std::tuple<packlevel, StopSet>> {
protected:
    void SetUp() override
    {
        const packlevel level = std::get<0>(GetParam());
        stops = std::get<1>(GetParam()).bytes;
        if (!forcepacklevel(level))
            GTEST_SKIP() << "this processor lacks packing level " << level_names[level];
        packer = choosepacker();
        ASSERT_TRUE(forcepacklevel(PACK_TABLE));
        table = choosepacker();
        for (int set = 0; set < KEEPCLASS_COUNT; ++set)
            classes[set] = classes_for(stops, set);
    }
    void TearDown() override { forcepacklevel(PACK_TABLE); }

    // Every keepset at this level against the table, on one input, at a
    // few alignments.
    void compare(const std::string &input, const std::string &what)
    {
        for (int set = 0; set < KEEPCLASS_COUNT; ++set)
            for (size_t offset : {0, 1, 15, 33}) {
                Packed want = run_packer(table, classes[set], stops[0], input, 0);
                Packed got = run_packer(packer, classes[set], stops[0], input, offset);
                const std::string where = what + ", keepset " + std::to_string(set) + ", offset " +
                                          std::to_string(offset);
                EXPECT_EQ(want.through, got.through) << where;
                EXPECT_EQ(want.stored, got.stored) << where;
                EXPECT_EQ(want.dropped, got.dropped) << where;
                EXPECT_EQ(want.output, got.output) << where;
                EXPECT_TRUE(got.guard_intact) << where;
            }
    }

    std::string stops;
    bodypacker packer = nullptr, table = nullptr;
    bodyclasses classes[KEEPCLASS_COUNT];
};

// The flags of a byte: a stop byte keeps what its keepset says of it, and
// white space is neither kept nor dropped.
TEST(MakeBodyClasses, FlagsEachByte)
{
    struct Row {
        std::string stops;
        int keep;
        char byte;
        unsigned flags;
    };
    const Row rows[] = {
        {"*>;", KEEP_LETTERS, 'a', BODY_KEPT},
        {"*>;", KEEP_LETTERS, '-', BODY_DROPPED},
        {"*>;", KEEP_GAPS, '-', BODY_KEPT},
        {"*>;", KEEP_LETTERS, ' ', 0},
        {"*>;", KEEP_NONWHITE, '\n', 0},
        {"*>;", KEEP_LETTERS, ';', BODY_DROPPED | BODY_STOP},
        {"*>", KEEP_NONWHITE, ';', BODY_KEPT},
        {"@+\n", KEEP_LETTERS, '\n', BODY_STOP},
        {"Z", KEEP_GAPS, 'Z', BODY_KEPT | BODY_STOP},
        // Bytes no sequence file holds that the body drops: stop bytes
        // too, for the body loop to count.
        {"*", KEEP_LETTERS, '\xe9', BODY_DROPPED | BODY_STOP | BODY_STRAY},
        {"*", KEEP_GAPS, '\x01', BODY_DROPPED | BODY_STOP | BODY_STRAY},
        {"*", KEEP_LETTERS, '\x7f', BODY_DROPPED | BODY_STOP | BODY_STRAY},
        {"*", KEEP_LETTERS, '\0', BODY_DROPPED | BODY_STOP | BODY_STRAY},
        {"*", KEEP_LETTERS, '\v', 0},
        {"*", KEEP_LETTERS, '7', BODY_DROPPED},
        {"*", KEEP_NONWHITE, '\xe9', BODY_KEPT},
        {std::string(1, '\0'), KEEP_NONWHITE, '\0', BODY_KEPT | BODY_STOP},
        {"*>;", KEEP_MATCHES, 'A', BODY_KEPT},
        {"*>;", KEEP_MATCHES, '-', BODY_KEPT},
        {"*>;", KEEP_MATCHES, 'a', BODY_DROPPED},
        {"*>;", KEEP_MATCHES, '.', BODY_DROPPED},
        {"*>;", KEEP_MATCHES, '/', BODY_DROPPED},
        {"*>;", KEEP_MATCHES, '\t', 0},
        {"*", KEEP_MATCHES, '\xc9', BODY_DROPPED | BODY_STOP | BODY_STRAY},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const bodyclasses classes = classes_for(rows[i].stops, rows[i].keep);
        EXPECT_EQ(rows[i].flags, classes.bits[static_cast<unsigned char>(rows[i].byte)]) << "row " << i;
    }
}

// The table level, which every other level is held to, against counts
// made by hand.
TEST(PackersTable, StopsAtFirstStopByte)
{
    struct Row {
        std::string stops;
        int keep;
        std::string input;
        size_t through;
        std::string output;
        size_t dropped;
    };
    // Letters kept; "-" and "1" dropped; white space neither.
    const std::string block = "AB-1 \ncd\t\r\nEFGHI";
    const Row rows[] = {
        {"*>;", KEEP_LETTERS, "", 0, "", 0},
        {"*>;", KEEP_LETTERS, "*", 0, "", 0},
        {"*>;", KEEP_LETTERS, "a-b", 3, "ab", 1},
        {"*>;", KEEP_LETTERS, "a-b>c", 3, "ab", 1},
        {"*>;", KEEP_LETTERS, block + "JK*LMNOPQRSTUVWX" + "abcdefghijklmnop", 18, "ABcdEFGHIJK", 2},
        {"*>;", KEEP_LETTERS, block + block + "x1y", 35, "ABcdEFGHIABcdEFGHIxy", 5},
        {"*>;", KEEP_LETTERS, block + block + "x1;y", 34, "ABcdEFGHIABcdEFGHIx", 5},
        {"*>;", KEEP_GAPS, "a-b./1 c;", 8, "a-b./c", 1},
        {"*>;", KEEP_NONWHITE, block + " 12\n>", 20, "AB-1cdEFGHI12", 0},
        // Only the bytes of the set stop.
        {"*>", KEEP_LETTERS, block + block + "x1;y", 36, "ABcdEFGHIABcdEFGHIxy", 6},
        {"@+\n", KEEP_LETTERS, "a*b>c;d+e", 7, "abcd", 3},
        {"@+\n", KEEP_NONWHITE, block, 5, "AB-1", 0},
        {"*\xe9", KEEP_NONWHITE, "ab\xea\xe9" "cd", 3, "ab\xea", 0},
        // An alignment's columns: upper case and "-"; insertions, their
        // padding and other gap marks dropped.
        {"*>;", KEEP_MATCHES, "..AbC-d.\nEF/g1 H*I", 16, "AC-EFH", 8},
    };
    ASSERT_TRUE(forcepacklevel(PACK_TABLE));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const bodyclasses classes = classes_for(rows[i].stops, rows[i].keep);
        Packed got = run_packer(choosepacker(), classes, rows[i].stops[0], rows[i].input, 0);
        EXPECT_EQ(rows[i].through, got.through) << "row " << i;
        EXPECT_EQ(rows[i].output, got.output) << "row " << i;
        EXPECT_EQ(rows[i].dropped, got.dropped) << "row " << i;
        EXPECT_TRUE(got.guard_intact) << "row " << i;
    }
}

TEST_P(Packers, RandomInputsLikeTable)
{
    // Every length up to past three 64-byte vectors, then some longer.
    Bytes bytes;
    for (size_t length = 0; length <= 200; ++length)
        for (int round = 0; round < 3; ++round)
            compare(bytes.clean(length, stops), std::to_string(length) + " bytes, round " + std::to_string(round));
    for (size_t length : {255, 256, 257, 1000, 4099})
        for (int round = 0; round < 5; ++round)
            compare(bytes.clean(length, stops), std::to_string(length) + " bytes, round " + std::to_string(round));
}

TEST_P(Packers, StopByteAtEveryOffset)
{
    // Lengths around whole blocks and vectors; every offset within them.
    Bytes bytes;
    for (size_t length : {15, 16, 17, 47, 64, 131, 144})
        for (char stop : stops)
            for (size_t at = 0; at < length; ++at) {
                std::string input = bytes.clean(length, stops);
                input[at] = stop;
                compare(input, "stop byte " + std::to_string(static_cast<unsigned char>(stop)) + " at " +
                                   std::to_string(at) + " of " + std::to_string(length));
            }
}

TEST_P(Packers, EveryByteValueAtEveryOffset)
{
    // Each byte value in turn at every seventh position of 83 bytes of
    // letters (five blocks and a tail).
    for (int c = 0; c < 256; ++c)
        for (size_t at = 0; at < 83; at += 7) {
            std::string input(83, 'q');
            input[at] = static_cast<char>(c);
            compare(input, "byte " + std::to_string(c) + " at " + std::to_string(at));
        }
}

TEST_P(Packers, InputEndingAtUnmappedPage)
{
    // The input's last byte is the last of a page whose successor cannot
    // be read: a packer that loads a byte past its input ends the test.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, pages);
    char *end = static_cast<char *>(pages) + page;
    ASSERT_EQ(0, mprotect(end, page, PROT_NONE));
    Bytes bytes;
    for (int set = 0; set < KEEPCLASS_COUNT; ++set)
        for (size_t length = 0; length <= 200; ++length) {
            const std::string input = bytes.clean(length, stops);
            input.copy(end - length, length);
            Packed want = run_packer(table, classes[set], stops[0], input, 0);
            std::string to(length, '#');
            size_t stored = 0, dropped = 0;
            size_t through = packer(&classes[set], end - length, length, to.data(), &stored, &dropped);
            const std::string where = std::to_string(length) + " bytes, keepset " + std::to_string(set);
            EXPECT_EQ(want.through, through) << where;
            EXPECT_EQ(want.stored, stored) << where;
            EXPECT_EQ(want.dropped, dropped) << where;
            EXPECT_EQ(want.output, to.substr(0, std::min(stored, length))) << where;
        }
    munmap(pages, 2 * page);
}

TEST_P(Packers, AllKeptAndAllDropped)
{
    for (size_t length : {1, 15, 16, 48, 64, 65, 80, 128, 143}) {
        compare(std::string(length, 'W'), "all letters, " + std::to_string(length) + " bytes");
        compare(std::string(length, '7'), "all digits, " + std::to_string(length) + " bytes");
        compare(std::string(length, ' '), "all blanks, " + std::to_string(length) + " bytes");
        compare(std::string(length, '\xe9'), "all high bytes, " + std::to_string(length) + " bytes");
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Packers,
                         testing::Combine(testing::Values(PACK_TABLE, PACK_SSSE3, PACK_AVX2, PACK_AVX512),
                                          testing::ValuesIn(stop_sets)),
                         [](const testing::TestParamInfo<std::tuple<packlevel, StopSet>> &info) {
                             return std::string(level_names[std::get<0>(info.param)]) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(FindPackLevel, NamesEveryLevel)
{
    for (int level = 0; level < PACKLEVEL_COUNT; ++level)
        EXPECT_EQ(level, findpacklevel(level_names[level])) << level_names[level];
    EXPECT_EQ(-1, findpacklevel("avx"));
    EXPECT_EQ(-1, findpacklevel(""));
    EXPECT_EQ(-1, findpacklevel("AVX2"));
}

// The line counters of every level the processor has against counting
// byte by byte: every length up to a few sums' worth and every offset from
// an alignment, line feeds dense and sparse, and runs that end at the last
// byte of a readable page.
TEST(LineCounters, AgreeWithCountingByteByByte)
{
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void *pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(MAP_FAILED, pages);
    char *end = static_cast<char *>(pages) + page;
    ASSERT_EQ(0, mprotect(end, page, PROT_NONE));
    std::string text(40000, 'A');
    unsigned seed = 7;
    for (size_t i = 0; i < text.size(); ++i) {
        seed = seed * 1103515245 + 12345;
        // Dense line feeds in the first half (a sum's byte must not wrap),
        // one in about sixty after.
        if ((seed >> 16) % (i < text.size() / 2 ? 2 : 60) == 0)
            text[i] = '\n';
    }
    const linecounter bytewise = linecounterat(0);
    if (linecounterat(1) == nullptr)
        GTEST_SKIP() << "a build without vector counters";
    for (int level = 1; level <= 3; ++level) {
        const linecounter count = linecounterat(level);
        if (count == nullptr)
            continue;
        for (size_t offset = 0; offset < 64; offset += 9)
            for (size_t length : {0, 1, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1000, 16320, 16385, 19999})
                EXPECT_EQ(bytewise(text.data() + offset, length), count(text.data() + offset, length))
                    << "level " << level << ", " << length << " bytes at " << offset;
        for (size_t length = 0; length <= 300; ++length) {
            text.copy(end - length, length, 20000 - length);
            EXPECT_EQ(bytewise(end - length, length), count(end - length, length))
                << "level " << level << ", " << length << " bytes ending at a page's end";
        }
    }
    munmap(pages, 2 * page);
}

} // namespace
