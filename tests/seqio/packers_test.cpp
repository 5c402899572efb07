// The body packers of every level the processor has against the byte
// table packer: the same bytes stored, the same counts, the same stop, and
// nothing written past the room the caller gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "seqio/packers.h"

namespace {

const char *const level_names[PACKLEVEL_COUNT] = {"table", "ssse3", "avx2", "avx512"};

// What one call of a packer gives.
struct Packed {
    size_t through;
    size_t stored;
    size_t dropped;
    std::string output; // the stored bytes
    bool guard_intact;  // nothing written past 16 * blocks bytes
};

// Runs pack on input (a whole number of blocks), placed at offset bytes
// past an aligned start so that loads meet every alignment. The counts
// start at odd values: a packer adds to them.
Packed run_packer(blockpacker pack, const std::string &input, size_t offset)
{
    const size_t blocks = input.size() / 16;
    std::vector<char> from(offset + input.size());
    input.copy(from.data() + offset, input.size());
    const size_t guard = 64;
    std::vector<char> to(16 * blocks + guard, '#');
    size_t stored = 7, dropped = 11;
    size_t through = pack(from.data() + offset, blocks, to.data(), &stored, &dropped);
    Packed result{through, stored - 7, dropped - 11, "", true};
    if (result.stored <= 16 * blocks)
        result.output.assign(to.data(), result.stored);
    for (size_t i = 16 * blocks; i < to.size(); ++i)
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
    // length random bytes without stop bytes.
    std::string clean(size_t length)
    {
        std::string text;
        while (text.size() < length) {
            char c = next();
            if (!stopbyte[static_cast<unsigned char>(c)])
                text += c;
        }
        return text;
    }
};

class Packers : public testing::TestWithParam<packlevel> {
protected:
    void SetUp() override
    {
        if (!forcepacklevel(GetParam()))
            GTEST_SKIP() << "this processor lacks packing level " << level_names[GetParam()];
    }
    void TearDown() override { forcepacklevel(PACK_TABLE); }

    // Every keepset at this level against the table, on one input, at a
    // few alignments.
    void compare(const std::string &input, const std::string &what)
    {
        for (int set = 0; set < KEEPSET_COUNT; ++set) {
            ASSERT_TRUE(forcepacklevel(PACK_TABLE));
            blockpacker table = choosepacker(static_cast<keepset>(set));
            ASSERT_TRUE(forcepacklevel(GetParam()));
            blockpacker level = choosepacker(static_cast<keepset>(set));
            for (size_t offset : {0, 1, 15, 33}) {
                Packed want = run_packer(table, input, 0);
                Packed got = run_packer(level, input, offset);
                const std::string where = what + ", keepset " + std::to_string(set) + ", offset " +
                                          std::to_string(offset);
                EXPECT_EQ(want.through, got.through) << where;
                EXPECT_EQ(want.stored, got.stored) << where;
                EXPECT_EQ(want.dropped, got.dropped) << where;
                EXPECT_EQ(want.output, got.output) << where;
                EXPECT_TRUE(got.guard_intact) << where;
            }
        }
    }
};

TEST(PackersTable, StopsBeforeBlockWithStopByte)
{
    ASSERT_TRUE(forcepacklevel(PACK_TABLE));
    // Letters, then "-" and "1" (dropped), white space (not counted), a
    // block with "*" and a block after it.
    std::string input = std::string("AB-1 \ncd\t\r\nEFGHI") + "JK*LMNOPQRSTUVWX" + "abcdefghijklmnop";
    Packed got = run_packer(choosepacker(KEEP_LETTERS), input, 0);
    EXPECT_EQ(16u, got.through);
    EXPECT_EQ("ABcdEFGHI", got.output);
    EXPECT_EQ(2u, got.dropped);
    EXPECT_TRUE(got.guard_intact);
}

TEST_P(Packers, RandomBlocksLikeTable)
{
    Bytes bytes;
    for (size_t blocks = 0; blocks <= 13; ++blocks)
        for (int round = 0; round < 20; ++round)
            compare(bytes.clean(16 * blocks), std::to_string(blocks) + " blocks, round " + std::to_string(round));
}

TEST_P(Packers, StopByteAtEveryOffset)
{
    // Nine blocks: every offset within a 64-byte vector, and past it.
    Bytes bytes;
    for (char stop : {'*', '>', ';'})
        for (size_t at = 0; at < 16 * 9; ++at) {
            std::string input = bytes.clean(16 * 9);
            input[at] = stop;
            compare(input, std::string("stop ") + stop + " at " + std::to_string(at));
        }
}

TEST_P(Packers, EveryByteValueAtEveryOffset)
{
    // Each byte value in turn at every position of five blocks of letters.
    for (int c = 0; c < 256; ++c)
        for (size_t at = 0; at < 16 * 5; at += 7) {
            std::string input(16 * 5, 'q');
            input[at] = static_cast<char>(c);
            compare(input, "byte " + std::to_string(c) + " at " + std::to_string(at));
        }
}

TEST_P(Packers, AllKeptAndAllDropped)
{
    for (size_t blocks : {1, 3, 4, 5, 8, 9}) {
        compare(std::string(16 * blocks, 'W'), "all letters, " + std::to_string(blocks) + " blocks");
        compare(std::string(16 * blocks, '7'), "all digits, " + std::to_string(blocks) + " blocks");
        compare(std::string(16 * blocks, ' '), "all blanks, " + std::to_string(blocks) + " blocks");
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Packers, testing::Values(PACK_TABLE, PACK_SSSE3, PACK_AVX2, PACK_AVX512),
                         [](const testing::TestParamInfo<packlevel> &info) {
                             return std::string(level_names[info.param]);
                         });

TEST(FindPackLevel, NamesEveryLevel)
{
    for (int level = 0; level < PACKLEVEL_COUNT; ++level)
        EXPECT_EQ(level, findpacklevel(level_names[level])) << level_names[level];
    EXPECT_EQ(-1, findpacklevel("avx"));
    EXPECT_EQ(-1, findpacklevel(""));
    EXPECT_EQ(-1, findpacklevel("AVX2"));
}

} // namespace
