// Body packing (internal to seqio): the kept bytes of a run of input, up to
// its first stop byte, copied to the front of the output many bytes at a
// time.
#ifndef SEQIO_PACKERS_H
#define SEQIO_PACKERS_H

#include <array>
#include <cstddef>

#include "seqio/seqio.h" // keepset

// Letters of the default locale: exactly A-Z and a-z.
constexpr bool isletter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// White space of the default locale: blank, tab, LF, VT, FF, CR.
constexpr bool iswhite(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What each keepset keeps, byte by byte (1 kept, 0 dropped).
inline constexpr std::array<std::array<unsigned char, 256>, KEEPSET_COUNT> keeptable = [] {
    std::array<std::array<unsigned char, 256>, KEEPSET_COUNT> table{};
    for (int c = 0; c < 256; ++c) {
        table[KEEP_LETTERS][c] = isletter(c);
        table[KEEP_GAPS][c] = isletter(c) || c == '-' || c == '.' || c == '/';
        table[KEEP_NONWHITE][c] = !iswhite(c);
    }
    return table;
}();

// The bytes that may end a body or start a line the body reader treats
// apart: "*", ">" and ";". Packers stop right before the first of them.
inline constexpr std::array<bool, 256> stopbyte = [] {
    std::array<bool, 256> table{};
    table['*'] = table['>'] = table[';'] = true;
    return table;
}();

// What each keepset drops that is not white space (1 dropped, 0 not): the
// characters a body loses, as opposed to its layout.
inline constexpr std::array<std::array<unsigned char, 256>, KEEPSET_COUNT> droptable = [] {
    std::array<std::array<unsigned char, 256>, KEEPSET_COUNT> table{};
    for (int set = 0; set < KEEPSET_COUNT; ++set)
        for (int c = 0; c < 256; ++c)
            table[set][c] = !keeptable[set][c] && !iswhite(c);
    return table;
}();

// A packer copies the kept bytes among the length bytes at from, in order,
// to to, up to the first stop byte; adds how many it kept to *stored and
// how many it dropped that are not white space to *dropped. It returns how
// many bytes it went through: the offset of the first stop byte, which it
// leaves to the caller, or length when there is none. Any length will do.
// It reads no byte past the length bytes at from, and writes no more than
// length bytes at to, though it may write past the last byte kept. It
// cannot fail.
typedef size_t (*bodypacker)(const char *from, size_t length, char *to, size_t *stored, size_t *dropped);

// The instruction sets a packer may use, in order of preference: a byte
// table, SSSE3 (16 bytes at a time), AVX2 (32) and AVX-512 with VBMI and
// VBMI2 (64: a byte permute classifies them, a byte compression packs them).
enum packlevel { PACK_TABLE, PACK_SSSE3, PACK_AVX2, PACK_AVX512, PACKLEVEL_COUNT };

// The level called name ("table", "ssse3", "avx2" or "avx512"), or -1 when
// no level has that name.
int findpacklevel(const char *name);

// The packer for what is kept, on the level set by forcepacklevel if any;
// else, decided once at the first call, on the level that the environment
// variable PIRCLEAN_PACKLEVEL names (a testing aid, for measuring each
// level) or on the best level this processor has. A PIRCLEAN_PACKLEVEL
// that names no level or one this processor lacks is reported on stderr
// and the best level is used.
bodypacker choosepacker(keepset keep);

// Makes every packer from now on one of level (tests run each level the
// processor has); returns false, changing nothing, when it lacks level.
bool forcepacklevel(packlevel level);

#endif
