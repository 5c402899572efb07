// Body packers: a byte table for every processor; SSSE3 and AVX2 shuffles
// and AVX-512 VBMI2 compression where the processor has them, chosen at run
// time.
#include "seqio/packers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The packer's contract one byte at a time, for what is too short for a
// block and for the block that holds a stop byte: adds to *kept and *lost,
// returns the bytes gone through. Writes length bytes at most.
template <keepset keep>
static inline size_t packuntilstop(const char *from, size_t length, char *to, size_t *kept, size_t *lost)
{
    size_t done = 0, count = 0, drops = 0;
    for (; done < length; ++done) {
        const unsigned char c = static_cast<unsigned char>(from[done]);
        if (stopbyte[c])
            break;
        to[count] = static_cast<char>(c);
        count += keeptable[keep][c];
        drops += droptable[keep][c];
    }
    *kept += count;
    *lost += drops;
    return done;
}

// What a byte is for each keepset, in one lookup: 1 kept, 2 dropped (and
// not white space), 4 a stop byte.
static constexpr std::array<std::array<unsigned char, 256>, KEEPSET_COUNT> bytebits = [] {
    std::array<std::array<unsigned char, 256>, KEEPSET_COUNT> table{};
    for (int set = 0; set < KEEPSET_COUNT; ++set)
        for (int c = 0; c < 256; ++c)
            table[set][c] = static_cast<unsigned char>(keeptable[set][c] | droptable[set][c] << 1 | stopbyte[c] << 2);
    return table;
}();

// Blocks of 16 in one pass each: every byte is stored, kept only when the
// count moves past it, and counted; a block that turns out to hold a stop
// byte is left to the byte-by-byte pass, which stores over what it wrote.
template <keepset keep>
static size_t packtable(const char *from, size_t length, char *to, size_t *stored, size_t *dropped)
{
    const unsigned char *bits = bytebits[keep].data();
    size_t done = 0, kept = 0, lost = 0;
    for (; length - done >= 16; done += 16) {
        unsigned seen = 0;
        size_t blockkept = kept, blocklost = 0;
        for (int i = 0; i < 16; ++i) {
            const unsigned char c = static_cast<unsigned char>(from[done + i]);
            const unsigned b = bits[c];
            to[blockkept] = static_cast<char>(c);
            blockkept += b & 1;
            blocklost += b >> 1 & 1;
            seen |= b;
        }
        if (seen & 4)
            break;
        kept = blockkept;
        lost += blocklost;
    }
    done += packuntilstop<keep>(from + done, length - done, to + kept, &kept, &lost);
    *stored += kept;
    *dropped += lost;
    return done;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(SEQIO_PORTABLE_MASKS)
#define SEQIO_SSSE3_PACKING 1
#include <immintrin.h>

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

// Bytes from low to low + count - 1, as a mask: adding 128 - low moves them
// to the count smallest signed bytes, which one signed compare finds.
__attribute__((target("ssse3"))) static inline __m128i inrange(__m128i bytes, char low, char count)
{
    __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(128 - low)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + count)));
}

// White space of the default locale: blank, or tab to CR.
__attribute__((target("ssse3"))) static inline __m128i whitemask(__m128i bytes)
{
    return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), inrange(bytes, '\t', 5));
}

template <keepset keep> __attribute__((target("ssse3"))) static inline unsigned keepmask(__m128i bytes)
{
    // c | 0x20 folds upper case onto lower.
    __m128i letters = inrange(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'a', 26);
    __m128i kept;
    if constexpr (keep == KEEP_LETTERS)
        kept = letters;
    else if constexpr (keep == KEEP_GAPS)
        kept = _mm_or_si128(letters, inrange(bytes, '-', 3)); // "-", ".", "/"
    else
        kept = _mm_andnot_si128(whitemask(bytes), _mm_set1_epi8(-1));
    return static_cast<unsigned>(_mm_movemask_epi8(kept));
}

// The stop bytes of a block, as bits.
__attribute__((target("ssse3"))) static inline unsigned stopmask(__m128i bytes)
{
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('*')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')));
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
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

// Dropped bytes that are not white space among those of a block that below
// marks.
template <keepset keep>
__attribute__((target("ssse3,popcnt"))) static inline unsigned droppedin(__m128i bytes, unsigned kept, unsigned below)
{
    if constexpr (keep == KEEP_NONWHITE)
        return 0;
    unsigned white = static_cast<unsigned>(_mm_movemask_epi8(whitemask(bytes)));
    return static_cast<unsigned>(_mm_popcnt_u32(~(kept | white) & below));
}

// Packs the bytes of a block of 16 that below marks (the first ones):
// stores the kept ones at *to and moves *to past them, and adds the dropped
// ones to *lost.
template <keepset keep>
__attribute__((target("ssse3,popcnt"))) static inline void packbelow(__m128i bytes, unsigned below, char **to,
                                                                    size_t *lost)
{
    const unsigned kept = keepmask<keep>(bytes) & below;
    *lost += droppedin<keep>(bytes, kept, below);
    *to += packblock(bytes, kept, *to);
}

// One shuffle per block, then the last bytes one at a time. The block that
// holds a stop byte is packed below it and ends the run. The next block's
// place never waits for this one's stop bytes: a stop is a branch, not a
// count.
template <keepset keep>
__attribute__((target("ssse3,popcnt"))) static size_t packssse3(const char *from, size_t length, char *to,
                                                                 size_t *stored, size_t *dropped)
{
    char *start = to;
    size_t done = 0, lost = 0;
    for (const size_t blocksend = length & ~size_t{15}; done < blocksend; done += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done));
        if (unsigned stops = stopmask(bytes); stops != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(stops));
            packbelow<keep>(bytes, (1u << at) - 1, &to, &lost);
            *stored += static_cast<size_t>(to - start);
            *dropped += lost;
            return done + at;
        }
        const unsigned kept = keepmask<keep>(bytes);
        lost += droppedin<keep>(bytes, kept, 0xffffu);
        to += packblock(bytes, kept, to);
    }
    size_t kept = static_cast<size_t>(to - start);
    done += packuntilstop<keep>(from + done, length - done, to, &kept, &lost);
    *stored += kept;
    *dropped += lost;
    return done;
}

// The 256-bit forms of inrange, whitemask, keepmask and stopmask above.
__attribute__((target("avx2"))) static inline __m256i inrange256(__m256i bytes, char low, char count)
{
    __m256i moved = _mm256_add_epi8(bytes, _mm256_set1_epi8(static_cast<char>(128 - low)));
    return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + count)), moved);
}

__attribute__((target("avx2"))) static inline __m256i whitemask256(__m256i bytes)
{
    return _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')), inrange256(bytes, '\t', 5));
}

template <keepset keep> __attribute__((target("avx2"))) static inline uint32_t keepmask256(__m256i bytes)
{
    __m256i letters = inrange256(_mm256_or_si256(bytes, _mm256_set1_epi8(0x20)), 'a', 26);
    __m256i kept;
    if constexpr (keep == KEEP_LETTERS)
        kept = letters;
    else if constexpr (keep == KEEP_GAPS)
        kept = _mm256_or_si256(letters, inrange256(bytes, '-', 3));
    else
        kept = _mm256_andnot_si256(whitemask256(bytes), _mm256_set1_epi8(-1));
    return static_cast<uint32_t>(_mm256_movemask_epi8(kept));
}

__attribute__((target("avx2"))) static inline uint32_t stopmask256(__m256i bytes)
{
    __m256i stop = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('*')),
                                                   _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('>'))),
                                   _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(';')));
    return static_cast<uint32_t>(_mm256_movemask_epi8(stop));
}

// packbelow for two blocks at a time: one shuffle (within each 16-byte
// lane) for both, then four stores of 8 bytes, the last of which ends at
// most 32 bytes past *to.
template <keepset keep>
__attribute__((target("avx2,popcnt"))) static inline void packpairbelow(__m256i bytes, uint32_t below, char **to,
                                                                        size_t *lost)
{
    const uint32_t kept = keepmask256<keep>(bytes) & below;
    if constexpr (keep != KEEP_NONWHITE)
        *lost += static_cast<size_t>(_mm_popcnt_u32(
            ~(kept | static_cast<uint32_t>(_mm256_movemask_epi8(whitemask256(bytes)))) & below));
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
template <keepset keep>
__attribute__((target("avx2,popcnt"))) static size_t packavx2(const char *from, size_t length, char *to,
                                                               size_t *stored, size_t *dropped)
{
    char *start = to;
    size_t done = 0, lost = 0;
    for (const size_t pairsend = length & ~size_t{31}; done < pairsend; done += 32) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + done));
        if (uint32_t stops = stopmask256(bytes); stops != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(stops));
            packpairbelow<keep>(bytes, static_cast<uint32_t>((1ull << at) - 1), &to, &lost);
            *stored += static_cast<size_t>(to - start);
            *dropped += lost;
            return done + at;
        }
        packpairbelow<keep>(bytes, ~0u, &to, &lost);
    }
    if (length - done >= 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done));
        if (unsigned stops = stopmask(bytes); stops != 0) {
            const unsigned at = static_cast<unsigned>(__builtin_ctz(stops));
            packbelow<keep>(bytes, (1u << at) - 1, &to, &lost);
            *stored += static_cast<size_t>(to - start);
            *dropped += lost;
            return done + at;
        }
        packbelow<keep>(bytes, 0xffffu, &to, &lost);
        done += 16;
    }
    size_t kept = static_cast<size_t>(to - start);
    done += packuntilstop<keep>(from + done, length - done, to, &kept, &lost);
    *stored += kept;
    *dropped += lost;
    return done;
}

#define AVX512_TARGET "avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"

// A byte's class for a keepset: kept, dropped (and not white space), a stop
// byte. The bytes above 127 are neither letters, white space nor stop
// bytes: one class serves them all, and a table of 128 (two registers, for
// one two-register permute) the rest.
enum { CLASS_KEPT = 1, CLASS_DROPPED = 2, CLASS_STOP = 4 };

static constexpr unsigned char classof(int keep, int c)
{
    return static_cast<unsigned char>(keeptable[keep][c] | droptable[keep][c] << 1 | stopbyte[c] << 2);
}

alignas(64) static constexpr std::array<std::array<unsigned char, 128>, KEEPSET_COUNT> classtable = [] {
    std::array<std::array<unsigned char, 128>, KEEPSET_COUNT> table{};
    for (int keep = 0; keep < KEEPSET_COUNT; ++keep)
        for (int c = 0; c < 128; ++c)
            table[keep][c] = classof(keep, c);
    return table;
}();

static_assert([] {
    for (int keep = 0; keep < KEEPSET_COUNT; ++keep)
        for (int c = 128; c < 256; ++c)
            if (classof(keep, c) != classof(keep, 128))
                return false;
    return true;
}());

// What 64 bytes are, for a keepset, one bit per byte.
struct byteclasses {
    __mmask64 kept;
    __mmask64 dropped; // and not white space
    __mmask64 stops;
};

// The classes of 64 bytes, for keep.
template <keepset keep> __attribute__((target(AVX512_TARGET))) static inline byteclasses classify(__m512i bytes)
{
    const __m512i low = _mm512_load_si512(classtable[keep].data());
    const __m512i high = _mm512_load_si512(classtable[keep].data() + 64);
    const __m512i above = _mm512_set1_epi8(static_cast<char>(classof(keep, 128)));
    // The permute reads only the low seven bits of each byte: the bytes
    // above 127, told apart by their sign, take their one class instead.
    const __m512i classes =
        _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), _mm512_permutex2var_epi8(low, bytes, high), above);
    return {_mm512_test_epi8_mask(classes, _mm512_set1_epi8(CLASS_KEPT)),
            _mm512_test_epi8_mask(classes, _mm512_set1_epi8(CLASS_DROPPED)),
            _mm512_test_epi8_mask(classes, _mm512_set1_epi8(CLASS_STOP))};
}

// Packs the bytes of a vector that below marks (the first ones): stores
// the kept ones at *to and moves *to past them, and adds the dropped ones
// to *lost. The compression goes into a register and, when all 64 bytes
// are input, the whole vector is stored (the form that writes memory is
// slow on some processors); else the store is masked to the kept bytes.
template <keepset keep, bool whole>
__attribute__((target(AVX512_TARGET))) static inline void packvector(__m512i bytes, byteclasses classes,
                                                                     __mmask64 below, char **to, size_t *lost)
{
    const __mmask64 kept = classes.kept & below;
    if constexpr (keep != KEEP_NONWHITE)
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
// stop is a branch, not a count.
template <keepset keep>
__attribute__((target(AVX512_TARGET))) static size_t packavx512(const char *from, size_t length, char *to,
                                                                size_t *stored, size_t *dropped)
{
    char *start = to;
    size_t done = 0, lost = 0;
    for (; length - done >= 64; done += 64) {
        const __m512i bytes = _mm512_loadu_si512(from + done);
        const byteclasses classes = classify<keep>(bytes);
        if (classes.stops != 0) {
            const unsigned at = static_cast<unsigned>(_tzcnt_u64(classes.stops));
            packvector<keep, true>(bytes, classes, _bzhi_u64(~0ull, at), &to, &lost);
            // A return of its own, not a jump to the one below: clang 14
            // with -O1 and the address and undefined-behaviour sanitizers
            // cannot compile the jump ("Cannot emit physreg copy
            // instruction").
            *stored += static_cast<size_t>(to - start);
            *dropped += lost;
            return done + at;
        }
        packvector<keep, true>(bytes, classes, ~0ull, &to, &lost);
    }
    if (done < length) {
        const __mmask64 valid = _bzhi_u64(~0ull, static_cast<unsigned>(length - done));
        const __m512i bytes = _mm512_maskz_loadu_epi8(valid, from + done);
        const byteclasses classes = classify<keep>(bytes);
        // The first byte left out stands for the end.
        const unsigned at = static_cast<unsigned>(_tzcnt_u64(classes.stops | ~valid));
        packvector<keep, false>(bytes, classes, _bzhi_u64(~0ull, at), &to, &lost);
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

static const bodypacker packers[PACKLEVEL_COUNT][KEEPSET_COUNT] = {
    {packtable<KEEP_LETTERS>, packtable<KEEP_GAPS>, packtable<KEEP_NONWHITE>},
#ifdef SEQIO_SSSE3_PACKING
    {packssse3<KEEP_LETTERS>, packssse3<KEEP_GAPS>, packssse3<KEEP_NONWHITE>},
    {packavx2<KEEP_LETTERS>, packavx2<KEEP_GAPS>, packavx2<KEEP_NONWHITE>},
    {packavx512<KEEP_LETTERS>, packavx512<KEEP_GAPS>, packavx512<KEEP_NONWHITE>},
#else
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr},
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

// The level in use; -1 until first asked. A plain variable: the library is
// single-threaded.
static int chosenlevel = -1;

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

bodypacker choosepacker(keepset keep)
{
    if (chosenlevel < 0)
        chosenlevel = askedlevel();
    if (chosenlevel < 0) {
        chosenlevel = PACK_TABLE;
        for (int level = PACKLEVEL_COUNT - 1; level > PACK_TABLE; --level) {
            if (havelevel(static_cast<packlevel>(level))) {
                chosenlevel = level;
                break;
            }
        }
    }
    return packers[chosenlevel][keep];
}

bool forcepacklevel(packlevel level)
{
    if (level < 0 || level >= PACKLEVEL_COUNT || !havelevel(level))
        return false;
    chosenlevel = level;
    return true;
}
