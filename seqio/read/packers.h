// Body packing (internal to seqio): the kept bytes of a run of input, up to
// its first stop byte, copied to the front of the output many bytes at a
// time.
#ifndef SEQIO_PACKERS_H
#define SEQIO_PACKERS_H

#include <array>
#include <cstddef>
#include <cstdint>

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

// What a body can keep: each keepset, and an alignment's columns where
// case marks its insertions (A2M, A3M rows with their gaps kept): upper-case
// letters and "-", without the lower-case insertions and the "." that pads
// them, so that every row has the query's length.
enum { KEEP_MATCHES = KEEPSET_COUNT, KEEPCLASS_COUNT };

// What each of them keeps, byte by byte (1 kept, 0 dropped).
inline constexpr std::array<std::array<unsigned char, 256>, KEEPCLASS_COUNT> keeptable = [] {
    std::array<std::array<unsigned char, 256>, KEEPCLASS_COUNT> table{};
    for (int c = 0; c < 256; ++c) {
        table[KEEP_LETTERS][c] = isletter(c);
        table[KEEP_GAPS][c] = isletter(c) || c == '-' || c == '.' || c == '/';
        table[KEEP_NONWHITE][c] = !iswhite(c);
        table[KEEP_MATCHES][c] = (c >= 'A' && c <= 'Z') || c == '-';
    }
    return table;
}();

// A control byte other than white space, or a byte above 127: no part of
// any sequence file's text.
constexpr bool isstray(int c)
{
    return (c < ' ' && !iswhite(c)) || c >= 127;
}

// What each drops that is not white space (1 dropped, 0 not): the
// characters a body loses, as opposed to its layout.
inline constexpr std::array<std::array<unsigned char, 256>, KEEPCLASS_COUNT> droptable = [] {
    std::array<std::array<unsigned char, 256>, KEEPCLASS_COUNT> table{};
    for (int set = 0; set < KEEPCLASS_COUNT; ++set)
        for (int c = 0; c < 256; ++c)
            table[set][c] = !keeptable[set][c] && !iswhite(c);
    return table;
}();

// What a body reader knows of each byte, for one format's stop bytes and
// one keepset: built once when a reader is set up, read by every packer.
// BODY_DROPPED: left out and not white space. BODY_STRAY: a dropped byte
// that no sequence file holds (a control byte other than white space, a
// byte above 127), which the body reader counts: it is a stop byte too, so
// that the packers leave it to the body reader at no cost of their own.
enum { BODY_KEPT = 1, BODY_DROPPED = 2, BODY_STOP = 4, BODY_STRAY = 8 };
struct bodyclasses {
    unsigned char bits[256]; // BODY_* flags of each byte
    // The rest is derived from bits, for the packers that classify many
    // bytes at a time. They take the bytes above 127 by their sign, so
    // they need those bytes to share one class (highalike); the table
    // packer serves the classes where they do not.
    bool highalike;
    bool dropping; // some byte has BODY_DROPPED: else none is looked for
    // For 16 or 32 bytes at a time, for each flag of bit k (BODY_KEPT,
    // BODY_DROPPED, BODY_STOP): bit h of nibbles[k][l] is set when byte
    // h * 16 + l (below 128) has the flag; above[k] is all ones when the
    // bytes above 127 have it, else 0.
    alignas(16) unsigned char nibbles[3][16];
    uint32_t above[3];
    // For 64 bytes at a time: the flags of bytes 0 to 127, for a permute
    // across two registers.
    alignas(64) unsigned char classtable[128];
};

// Fills classes for the bytes that stops marks (stops[c] true: byte c is a
// stop byte; 256 entries) and what keep (a keepset or KEEP_MATCHES) keeps.
// A stop byte is one whatever else it is. gaps (256 entries, or null) marks
// a format's own gap bytes: kept wherever keep keeps "-".
void makebodyclasses(bodyclasses *classes, const bool *stops, int keep, const bool *gaps = nullptr);

// A packer copies the kept bytes among the length bytes at from, in order,
// to to, up to the first stop byte, as classes says of each byte; adds how
// many it kept to *stored and how many it dropped that are not white space
// to *dropped. It returns how many bytes it went through: the offset of the
// first stop byte, which it leaves to the caller, or length when there is
// none. Any length will do. It reads no byte past the length bytes at from,
// and writes no more than length bytes at to, though it may write past the
// last byte kept. It cannot fail.
typedef size_t (*bodypacker)(const bodyclasses *classes, const char *from, size_t length, char *to, size_t *stored,
                             size_t *dropped);

// The instruction sets a packer may use, in order of preference: a byte
// table, SSSE3 (16 bytes at a time), AVX2 (32) and AVX-512 with VBMI and
// VBMI2 (64: a byte permute classifies them, a byte compression packs them).
enum packlevel { PACK_TABLE, PACK_SSSE3, PACK_AVX2, PACK_AVX512, PACKLEVEL_COUNT };

// The level called name ("table", "ssse3", "avx2" or "avx512"), or -1 when
// no level has that name.
int findpacklevel(const char *name);

// The packer of the level set by forcepacklevel if any; else of the level
// decided once, thread-safely, at the first call: the one the environment
// variable PIRCLEAN_PACKLEVEL names (a testing aid, for measuring each
// level) or the best this processor has. A PIRCLEAN_PACKLEVEL that names no
// level or one this processor lacks is reported on stderr, once, and the
// best level is used.
bodypacker choosepacker();

// Makes every packer from now on one of level (tests run each level the
// processor has); returns false, changing nothing, when it lacks level.
bool forcepacklevel(packlevel level);

#endif
