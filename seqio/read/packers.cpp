// Body packers: a byte table for every processor; SSSE3 and AVX2 shuffles
// and AVX-512 VBMI2 compression where the processor has them, chosen at run
// time. Every level classifies bytes by the classes it is given.
#include "seqio/read/packers.h"

#include <atomic>
#include <pthread.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void makebodyclasses(bodyclasses *classes, const bool *stops, int keep, const bool *gaps)
{
    *classes = bodyclasses{};
    unsigned char *const bits = classes->bits;
    for (int c = 0; c < 256; ++c) {
        const bool gap = gaps != nullptr && gaps[c] && keeptable[keep]['-'];
        const bool dropped = droptable[keep][c] && !gap;
        const bool stray = dropped && isstray(c);
        bits[c] = static_cast<unsigned char>((keeptable[keep][c] | gap) * BODY_KEPT | dropped * BODY_DROPPED |
                                             (stops[c] | stray) * BODY_STOP | stray * BODY_STRAY);
    }
    classes->highalike = true;
    for (int c = 128; c < 256; ++c)
        classes->highalike = classes->highalike && bits[c] == bits[128];
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 128; ++c)
            if (bits[c] >> k & 1)
                classes->nibbles[k][c & 15] |= static_cast<unsigned char>(1u << (c >> 4));
        classes->above[k] = bits[128] >> k & 1 ? ~uint32_t{0} : 0;
    }
    for (int c = 0; c < 256; ++c)
        classes->dropping = classes->dropping || bits[c] & BODY_DROPPED;
    memcpy(classes->classtable, bits, sizeof classes->classtable);
}

// The packer's contract one byte at a time, for what is too short for a
// block and for the block that holds a stop byte: adds to *kept and *lost,
// returns the bytes gone through. Writes length bytes at most.
static inline size_t packuntilstop(const unsigned char *bits, const char *from, size_t length, char *to, size_t *kept,
                                   size_t *lost)
{
    size_t done = 0, count = 0, drops = 0;
    for (; done < length; ++done) {
        const unsigned char c = static_cast<unsigned char>(from[done]);
        const unsigned b = bits[c];
        if (b & BODY_STOP)
            break;
        to[count] = static_cast<char>(c);
        count += b & BODY_KEPT;
        drops += b >> 1 & 1;
    }
    *kept += count;
    *lost += drops;
    return done;
}

// Blocks of 16 in one pass each: every byte is stored, kept only when the
// count moves past it, and counted; a block that turns out to hold a stop
// byte is left to the byte-by-byte pass, which stores over what it wrote.
static size_t packtable(const bodyclasses *classes, const char *from, size_t length, char *to, size_t *stored,
                        size_t *dropped)
{
    const unsigned char *bits = classes->bits;
    size_t done = 0, kept = 0, lost = 0;
    for (; length - done >= 16; done += 16) {
        unsigned seen = 0;
        size_t blockkept = kept, blocklost = 0;
        for (int i = 0; i < 16; ++i) {
            const unsigned char c = static_cast<unsigned char>(from[done + i]);
            const unsigned b = bits[c];
            to[blockkept] = static_cast<char>(c);
            blockkept += b & BODY_KEPT;
            blocklost += b >> 1 & 1;
            seen |= b;
        }
        if (seen & BODY_STOP)
            break;
        kept = blockkept;
        lost += blocklost;
    }
    done += packuntilstop(bits, from + done, length - done, to + kept, &kept, &lost);
    *stored += kept;
    *dropped += lost;
    return done;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(SEQIO_PORTABLE_MASKS)
#define SEQIO_SSSE3_PACKING 1
#include <immintrin.h>

// How far ahead of the bytes being packed the vector packers ask for the
// input. The reading thread has just written it on another processor, and
// the processor's own prefetching stops at every 4 KiB page: asking for it
// this far ahead took 5 to 10 % off the program's time on entries of some
// hundred residues. A prefetch never faults, past the input's end
// included.
static const size_t prefetchdistance = 2048;

// Byte j of packorder[m] is the position of the j-th set bit of m: a
// shuffle that moves the kept bytes of 8 to the front, in order.
static constexpr std::array<uint64_t, 256> packorder = [] {
    std::array<uint64_t, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        unsigned j = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (mask & (1u << bit))
                table[mask] |= static_cast<uint64_t>(bit) << (8 * j++);
    }
    return table;
}();

// The high-nibble bit of each of 16 bytes: 1 << (c >> 4) for a byte c
// below 128, 0 for one above 127.
__attribute__((target("ssse3"))) static inline __m128i highbits(__m128i bytes)
{
    const __m128i bit = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0);
    return _mm_shuffle_epi8(bit, _mm_and_si128(_mm_srli_epi16(bytes, 4), _mm_set1_epi8(0x0f)));
}

// The bytes of a block that have one flag, as bits: those below 128 (low
// marks them) by the flag's nibble bitmap, those above 127 by above. The
// shuffle gives 0 for a byte above 127, whose high-nibble bit is 0 too:
// such a byte always matches the bitmap, and only above decides.
__attribute__((target("ssse3"))) static inline unsigned withflag(__m128i bytes, __m128i high, unsigned low,
                                                                  __m128i bitmap, unsigned above)
{
    const __m128i hit = _mm_and_si128(_mm_shuffle_epi8(bitmap, bytes), high);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(hit, high))) & (low | above);
}

// A bodyclasses in registers, for blocks of 16: each flag's nibble bitmap
// and whether the bytes above 127 have it.
struct nibblemaps {
    __m128i kept, dropped, stops;
    unsigned keptabove, droppedabove, stopsabove;
    bool dropping;
};

__attribute__((target("ssse3"))) static inline nibblemaps loadmaps(const bodyclasses *classes)
{
    const __m128i *nibbles = reinterpret_cast<const __m128i *>(classes->nibbles);
    return {_mm_load_si128(nibbles),
            _mm_load_si128(nibbles + 1),
            _mm_load_si128(nibbles + 2),
            classes->above[0],
            classes->above[1],
            classes->above[2],
            classes->dropping};
}

// What the bytes of a block of 16 (or of two, for AVX2) are, one bit per
// byte.
struct blockclasses {
    uint32_t kept;
    uint32_t dropped; // and not white space
    uint32_t stops;
};

__attribute__((target("ssse3"))) static inline blockclasses classify(__m128i bytes, const nibblemaps &maps)
{
    const __m128i high = highbits(bytes);
    const unsigned low = ~static_cast<unsigned>(_mm_movemask_epi8(bytes));
    blockclasses block = {withflag(bytes, high, low, maps.kept, maps.keptabove), 0,
                          withflag(bytes, high, low, maps.stops, maps.stopsabove)};
    // Classes that drop nothing (a structure keeps all but white space)
    // spare a lookup per block, behind a branch that never changes.
    if (maps.dropping)
        block.dropped = withflag(bytes, high, low, maps.dropped, maps.droppedabove);
    return block;
}

// The shuffle that moves the kept bytes of each 8 of a block to the front
// of those 8.
__attribute__((target("ssse3"))) static inline __m128i packingorder(unsigned kept)
{
    return _mm_set_epi64x(static_cast<long long>(packorder[kept >> 8] + 0x0808080808080808ull),
                          static_cast<long long>(packorder[kept & 0xffu]));
}

// Stores the kept bytes of a block of 16 at to and returns how many there
// are. The output starts at most 16 bytes after the previous block's and
// takes two stores of 8 bytes, so no write goes further past the start of
// the output than the block's end is past the start of the input.
__attribute__((target("ssse3,popcnt"))) static inline unsigned packblock(__m128i bytes, unsigned kept, char *to)
{
    __m128i packed = _mm_shuffle_epi8(bytes, packingorder(kept));
    unsigned low = static_cast<unsigned>(_mm_popcnt_u32(kept & 0xffu));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to + low), _mm_unpackhi_epi64(packed, packed));
    return static_cast<unsigned>(_mm_popcnt_u32(kept));
}

// Packs the bytes of a block of 16 that below marks (the first ones):
// stores the kept ones at *to and moves *to past them, and adds the dropped
// ones to *lost.
__attribute__((target("ssse3,popcnt"))) static inline void packbelow(__m128i bytes, blockclasses classes,
                                                                    unsigned below, char **to, size_t *lost)
{
    *lost += static_cast<size_t>(_mm_popcnt_u32(classes.dropped & below));
    *to += packblock(bytes, classes.kept & below, *to);
}

// One shuffle per block, then the last bytes one at a time. The block that
// holds a stop byte is packed below it and ends the run. The next block's
// place never waits for this one's stop bytes: a stop is a branch, not a
// count. Classes whose bytes above 127 differ go to the table.
__attribute__((target("ssse3,popcnt"))) static size_t packssse3(const bodyclasses *classes, const char *from,
                                                                 size_t length, char *to, size_t *stored,
                                                                 size_t *dropped)
{
    if (!classes->highalike)
        return packtable(classes, from, length, to, stored, dropped);
    const nibblemaps maps = loadmaps(classes);
    char *start = to;
    size_t done = 0, lost = 0;
    for (const size_t blocksend = length & ~size_t{15}; done < blocksend; done += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done));
        const blockclasses block = classify(bytes, maps);
        if (block.stops != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(block.stops));
            packbelow(bytes, block, (1u << at) - 1, &to, &lost);
            *stored += static_cast<size_t>(to - start);
            *dropped += lost;
            return done + at;
        }
        packbelow(bytes, block, 0xffffu, &to, &lost);
    }
    size_t kept = static_cast<size_t>(to - start);
    done += packuntilstop(classes->bits, from + done, length - done, to, &kept, &lost);
    *stored += kept;
    *dropped += lost;
    return done;
}

// The 256-bit forms of highbits, withflag, nibblemaps and classify above:
// the shuffles work within each 16-byte lane, so each lane holds the
// bitmaps.
__attribute__((target("avx2"))) static inline __m256i highbits256(__m256i bytes)
{
    const __m256i bit =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0));
    return _mm256_shuffle_epi8(bit, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), _mm256_set1_epi8(0x0f)));
}

__attribute__((target("avx2"))) static inline uint32_t withflag256(__m256i bytes, __m256i high, uint32_t low,
                                                                    __m256i bitmap, uint32_t above)
{
    const __m256i hit = _mm256_and_si256(_mm256_shuffle_epi8(bitmap, bytes), high);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hit, high))) & (low | above);
}

struct nibblemaps256 {
    __m256i kept, dropped, stops;
    uint32_t keptabove, droppedabove, stopsabove;
    bool dropping;
};

__attribute__((target("avx2"))) static inline nibblemaps256 loadmaps256(const bodyclasses *classes)
{
    const __m128i *nibbles = reinterpret_cast<const __m128i *>(classes->nibbles);
    return {_mm256_broadcastsi128_si256(_mm_load_si128(nibbles)),
            _mm256_broadcastsi128_si256(_mm_load_si128(nibbles + 1)),
            _mm256_broadcastsi128_si256(_mm_load_si128(nibbles + 2)),
            classes->above[0],
            classes->above[1],
            classes->above[2],
            classes->dropping};
}

__attribute__((target("avx2"))) static inline blockclasses classify256(__m256i bytes, const nibblemaps256 &maps)
{
    const __m256i high = highbits256(bytes);
    const uint32_t low = ~static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
    blockclasses pair = {withflag256(bytes, high, low, maps.kept, maps.keptabove), 0,
                         withflag256(bytes, high, low, maps.stops, maps.stopsabove)};
    if (maps.dropping)
        pair.dropped = withflag256(bytes, high, low, maps.dropped, maps.droppedabove);
    return pair;
}

// packbelow for two blocks at a time: one shuffle (within each 16-byte
// lane) for both, then four stores of 8 bytes, the last of which ends at
// most 32 bytes past *to.
__attribute__((target("avx2,popcnt"))) static inline void packpairbelow(__m256i bytes, blockclasses classes,
                                                                        uint32_t below, char **to, size_t *lost)
{
    const uint32_t kept = classes.kept & below;
    *lost += static_cast<size_t>(_mm_popcnt_u32(classes.dropped & below));
    __m256i order = _mm256_set_m128i(packingorder(kept >> 16), packingorder(kept & 0xffffu));
    __m256i packed = _mm256_shuffle_epi8(bytes, order);
    __m128i first = _mm256_castsi256_si128(packed), second = _mm256_extracti128_si256(packed, 1);
    char *out = *to;
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), first);
    out += _mm_popcnt_u32(kept & 0xffu);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_unpackhi_epi64(first, first));
    out += _mm_popcnt_u32(kept & 0xff00u);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), second);
    out += _mm_popcnt_u32(kept & 0xff0000u);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_unpackhi_epi64(second, second));
    *to = out + _mm_popcnt_u32(kept & 0xff000000u);
}

// Two blocks at a time, then a last whole block as in packssse3, then the
// last bytes one at a time; a stop byte ends the run as there.
__attribute__((target("avx2,popcnt"))) static size_t packavx2(const bodyclasses *classes, const char *from,
                                                               size_t length, char *to, size_t *stored,
                                                               size_t *dropped)
{
    if (!classes->highalike)
        return packtable(classes, from, length, to, stored, dropped);
    const nibblemaps256 maps = loadmaps256(classes);
    char *start = to;
    size_t done = 0, lost = 0;
    for (const size_t pairsend = length & ~size_t{31}; done < pairsend; done += 32) {
        _mm_prefetch(from + done + prefetchdistance, _MM_HINT_T0);
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + done));
        const blockclasses pair = classify256(bytes, maps);
        if (pair.stops != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(pair.stops));
            packpairbelow(bytes, pair, static_cast<uint32_t>((1ull << at) - 1), &to, &lost);
            *stored += static_cast<size_t>(to - start);
            *dropped += lost;
            return done + at;
        }
        packpairbelow(bytes, pair, ~0u, &to, &lost);
    }
    if (length - done >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done));
        const blockclasses block = classify(bytes, loadmaps(classes));
        if (block.stops != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(block.stops));
            packbelow(bytes, block, (1u << at) - 1, &to, &lost);
            *stored += static_cast<size_t>(to - start);
            *dropped += lost;
            return done + at;
        }
        packbelow(bytes, block, 0xffffu, &to, &lost);
        done += 16;
    }
    size_t kept = static_cast<size_t>(to - start);
    done += packuntilstop(classes->bits, from + done, length - done, to, &kept, &lost);
    *stored += kept;
    *dropped += lost;
    return done;
}

#define AVX512_TARGET "avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"

// A bodyclasses in registers, for 64 bytes at a time: the flags of bytes 0
// to 127 (two registers, for one two-register permute) and the one flags
// of the bytes above 127.
struct classtables {
    __m512i low, high, above;
    bool dropping;
};

__attribute__((target(AVX512_TARGET))) static inline classtables loadclasstables(const bodyclasses *classes)
{
    return {_mm512_load_si512(classes->classtable), _mm512_load_si512(classes->classtable + 64),
            _mm512_set1_epi8(static_cast<char>(classes->bits[128])), classes->dropping};
}

// What 64 bytes are, one bit per byte.
struct byteclasses {
    __mmask64 kept;
    __mmask64 dropped; // and not white space
    __mmask64 stops;
};

__attribute__((target(AVX512_TARGET))) static inline byteclasses classify512(__m512i bytes, const classtables &tables)
{
    // The permute reads only the low seven bits of each byte: the bytes
    // above 127, told apart by their sign, take their one class instead.
    const __m512i flags = _mm512_mask_blend_epi8(
        _mm512_movepi8_mask(bytes), _mm512_permutex2var_epi8(tables.low, bytes, tables.high), tables.above);
    byteclasses vector = {_mm512_test_epi8_mask(flags, _mm512_set1_epi8(BODY_KEPT)), 0,
                          _mm512_test_epi8_mask(flags, _mm512_set1_epi8(BODY_STOP))};
    if (tables.dropping)
        vector.dropped = _mm512_test_epi8_mask(flags, _mm512_set1_epi8(BODY_DROPPED));
    return vector;
}

// Packs the bytes of a vector that below marks (the first ones): stores
// the kept ones at *to and moves *to past them, and adds the dropped ones
// to *lost. The compression goes into a register and, when all 64 bytes
// are input, the whole vector is stored (the form that writes memory is
// slow on some processors); else the store is masked to the kept bytes.
template <bool whole>
__attribute__((target(AVX512_TARGET))) static inline void packvector(__m512i bytes, byteclasses classes,
                                                                     __mmask64 below, char **to, size_t *lost)
{
    const __mmask64 kept = classes.kept & below;
    *lost += _mm_popcnt_u64(classes.dropped & below);
    __m512i packed = _mm512_maskz_compress_epi8(kept, bytes);
    const unsigned packedcount = static_cast<unsigned>(_mm_popcnt_u64(kept));
    if constexpr (whole)
        _mm512_storeu_si512(*to, packed);
    else
        _mm512_mask_storeu_epi8(*to, _bzhi_u64(~0ull, packedcount), packed);
    *to += packedcount;
}

// 64 bytes at a time, then the last ones with a masked load (which does not
// fault on the bytes it leaves out). Each vector's output starts at most as
// far past to as its input is past from, so no write goes past length
// bytes. The next vector's place never waits for this one's stop bytes: a
// stop is a branch, not a count. Classes whose bytes above 127 differ go to
// the table.
__attribute__((target(AVX512_TARGET))) static size_t packavx512(const bodyclasses *classes, const char *from,
                                                                size_t length, char *to, size_t *stored,
                                                                size_t *dropped)
{
    if (!classes->highalike)
        return packtable(classes, from, length, to, stored, dropped);
    const classtables tables = loadclasstables(classes);
    char *start = to;
    size_t done = 0, lost = 0;
    for (; length - done >= 64; done += 64) {
        _mm_prefetch(from + done + prefetchdistance, _MM_HINT_T0);
        const __m512i bytes = _mm512_loadu_si512(from + done);
        const byteclasses vector = classify512(bytes, tables);
        if (vector.stops != 0) {
            const unsigned at = static_cast<unsigned>(_tzcnt_u64(vector.stops));
            packvector<true>(bytes, vector, _bzhi_u64(~0ull, at), &to, &lost);
            // A return of its own, not a jump to the one below: clang 14
            // with -O1 and the address and undefined-behaviour sanitizers
            // cannot compile the jump ("Cannot emit physreg copy
            // instruction").
            *stored += static_cast<size_t>(to - start);
            *dropped += lost;
            return done + at;
        }
        packvector<true>(bytes, vector, ~0ull, &to, &lost);
    }
    if (done < length) {
        const __mmask64 valid = _bzhi_u64(~0ull, static_cast<unsigned>(length - done));
        const __m512i bytes = _mm512_maskz_loadu_epi8(valid, from + done);
        const byteclasses vector = classify512(bytes, tables);
        // The first byte left out stands for the end.
        const unsigned at = static_cast<unsigned>(_tzcnt_u64(vector.stops | ~valid));
        packvector<false>(bytes, vector, _bzhi_u64(~0ull, at), &to, &lost);
        done += at;
    }
    *stored += static_cast<size_t>(to - start);
    *dropped += lost;
    return done;
}

static bool havelevel(packlevel level)
{
    __builtin_cpu_init();
    switch (level) {
    case PACK_SSSE3: return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    case PACK_AVX2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case PACK_AVX512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
               __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    default: return true;
    }
}
#else
static bool havelevel(packlevel level)
{
    return level == PACK_TABLE;
}
#endif

static const bodypacker packers[PACKLEVEL_COUNT] = {
    packtable,
#ifdef SEQIO_SSSE3_PACKING
    packssse3,
    packavx2,
    packavx512,
#else
    nullptr,
    nullptr,
    nullptr,
#endif
};

static const char *const levelnames[PACKLEVEL_COUNT] = {"table", "ssse3", "avx2", "avx512"};

int findpacklevel(const char *name)
{
    for (int level = 0; level < PACKLEVEL_COUNT; ++level)
        if (strcmp(name, levelnames[level]) == 0)
            return level;
    return -1;
}

// The level in use: the one forcepacklevel set, else the one the first
// choosepacker decided; -1 before either. Atomic: readers may be set up on
// several threads at once.
static std::atomic<int> chosenlevel{-1};

// The level PIRCLEAN_PACKLEVEL asks for, or -1 when it is not set or asks
// for one this processor lacks (which is reported).
static int askedlevel()
{
    const char *name = getenv("PIRCLEAN_PACKLEVEL");
    if (name == nullptr || *name == '\0')
        return -1;
    int level = findpacklevel(name);
    if (level < 0)
        fprintf(stderr, "PIRCLEAN_PACKLEVEL=%s names no packing level (table, ssse3, avx2, avx512); "
                        "the best one this processor has is used\n",
                name);
    else if (!havelevel(static_cast<packlevel>(level))) {
        fprintf(stderr, "PIRCLEAN_PACKLEVEL=%s: this processor lacks that packing level; the best one it has is used\n",
                name);
        level = -1;
    }
    return level;
}

// The level PIRCLEAN_PACKLEVEL asks for, else the best this processor has.
static int decidelevel()
{
    const int asked = askedlevel();
    if (asked >= 0)
        return asked;
    for (int level = PACKLEVEL_COUNT - 1; level > PACK_TABLE; --level)
        if (havelevel(static_cast<packlevel>(level)))
            return level;
    return PACK_TABLE;
}

// The level decidelevel gave, set once by pthread_once (which, unlike a
// guarded static, needs no C++ runtime library in the program).
static int decided = -1;
static pthread_once_t decideonce = PTHREAD_ONCE_INIT;

static void decideforall()
{
    decided = decidelevel();
}

bodypacker choosepacker()
{
    int level = chosenlevel.load(std::memory_order_relaxed);
    if (level < 0) {
        // Decided once however many threads ask first, so that
        // PIRCLEAN_PACKLEVEL is reported once; a level forced meanwhile
        // stays.
        pthread_once(&decideonce, decideforall);
        int none = -1;
        level = chosenlevel.compare_exchange_strong(none, decided, std::memory_order_relaxed) ? decided : none;
    }
    return packers[level];
}

bool forcepacklevel(packlevel level)
{
    if (level < 0 || level >= PACKLEVEL_COUNT || !havelevel(level))
        return false;
    chosenlevel.store(level, std::memory_order_relaxed);
    return true;
}
