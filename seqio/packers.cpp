// Body packers: a byte table for every processor; SSSE3 and AVX2 shuffles
// and AVX-512 VBMI2 compression where the processor has them, chosen at run
// time.
#include "seqio/packers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Copies the kept bytes of length bytes, one at a time: every byte is
// stored and kept only when the count moves past it, so there is no branch
// on the byte. Writes length bytes at most.
static inline size_t packbytes(const unsigned char *keep, const char *from, size_t length, char *to)
{
    size_t kept = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(from[i]);
        to[kept] = static_cast<char>(c);
        kept += keep[c];
    }
    return kept;
}

template <keepset keep>
static size_t packtable(const char *from, size_t blocks, char *to, size_t *stored, size_t *dropped)
{
    size_t done = 0, kept = 0, lost = 0;
    for (; done < blocks; ++done, from += 16) {
        bool stop = false;
        for (int i = 0; i < 16; ++i) {
            const unsigned char c = static_cast<unsigned char>(from[i]);
            stop |= stopbyte[c];
            lost += droptable[keep][c];
        }
        if (stop)
            break;
        kept += packbytes(keeptable[keep].data(), from, 16, to + kept);
    }
    // The block that holds a stop byte is the caller's: its drops with it.
    if (done < blocks)
        for (int i = 0; i < 16; ++i)
            lost -= droptable[keep][static_cast<unsigned char>(from[i])];
    *stored += kept;
    *dropped += lost;
    return 16 * done;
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

__attribute__((target("ssse3"))) static inline bool holdsstop(__m128i bytes)
{
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('*')),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('>'))),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';')));
    return _mm_movemask_epi8(stop) != 0;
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
// takes two stores of 8 bytes, so no write goes past 16 * blocks bytes.
__attribute__((target("ssse3,popcnt"))) static inline unsigned packblock(__m128i bytes, unsigned kept, char *to)
{
    __m128i packed = _mm_shuffle_epi8(bytes, packingorder(kept));
    unsigned low = static_cast<unsigned>(_mm_popcnt_u32(kept & 0xffu));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to + low), _mm_unpackhi_epi64(packed, packed));
    return static_cast<unsigned>(_mm_popcnt_u32(kept));
}

// Dropped bytes that are not white space among the 16 of a block.
template <keepset keep> __attribute__((target("ssse3,popcnt"))) static inline unsigned droppedin(__m128i bytes, unsigned kept)
{
    if constexpr (keep == KEEP_NONWHITE)
        return 0;
    unsigned white = static_cast<unsigned>(_mm_movemask_epi8(whitemask(bytes)));
    return static_cast<unsigned>(_mm_popcnt_u32(~(kept | white) & 0xffffu));
}

// One shuffle per block.
template <keepset keep>
__attribute__((target("ssse3,popcnt"))) static size_t packssse3(const char *from, size_t blocks, char *to,
                                                                 size_t *stored, size_t *dropped)
{
    char *start = to;
    size_t done = 0, lost = 0;
    for (; done < blocks; ++done, from += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        if (holdsstop(bytes))
            break;
        unsigned kept = keepmask<keep>(bytes);
        lost += droppedin<keep>(bytes, kept);
        to += packblock(bytes, kept, to);
    }
    *stored += static_cast<size_t>(to - start);
    *dropped += lost;
    return 16 * done;
}

// The 256-bit forms of inrange, whitemask, keepmask and holdsstop above.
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

__attribute__((target("avx2"))) static inline bool holdsstop256(__m256i bytes)
{
    __m256i stop = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('*')),
                                                   _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('>'))),
                                   _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(';')));
    return !_mm256_testz_si256(stop, stop);
}

// Two blocks at a time: one test for stop bytes and one shuffle (within
// each 16-byte lane) for both, then four stores of 8 bytes. The pair that
// holds a stop byte, and a last odd block, go one block at a time as in
// packssse3, which stops exactly before the block that holds it.
template <keepset keep>
__attribute__((target("avx2,popcnt"))) static size_t packavx2(const char *from, size_t blocks, char *to,
                                                               size_t *stored, size_t *dropped)
{
    char *start = to;
    size_t done = 0, lost = 0;
    for (; done + 2 <= blocks; done += 2, from += 32) {
        __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
        if (holdsstop256(bytes))
            break;
        uint32_t kept = keepmask256<keep>(bytes);
        if constexpr (keep != KEEP_NONWHITE)
            lost += static_cast<size_t>(
                _mm_popcnt_u32(~(kept | static_cast<uint32_t>(_mm256_movemask_epi8(whitemask256(bytes))))));
        __m256i order = _mm256_set_m128i(packingorder(kept >> 16), packingorder(kept & 0xffffu));
        __m256i packed = _mm256_shuffle_epi8(bytes, order);
        __m128i first = _mm256_castsi256_si128(packed), second = _mm256_extracti128_si256(packed, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), first);
        to += _mm_popcnt_u32(kept & 0xffu);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), _mm_unpackhi_epi64(first, first));
        to += _mm_popcnt_u32(kept & 0xff00u);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), second);
        to += _mm_popcnt_u32(kept & 0xff0000u);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), _mm_unpackhi_epi64(second, second));
        to += _mm_popcnt_u32(kept & 0xff000000u);
    }
    for (; done < blocks; ++done, from += 16) {
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        if (holdsstop(bytes))
            break;
        unsigned kept = keepmask<keep>(bytes);
        lost += droppedin<keep>(bytes, kept);
        to += packblock(bytes, kept, to);
    }
    *stored += static_cast<size_t>(to - start);
    *dropped += lost;
    return 16 * done;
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

// The classes of 64 bytes, for keep.
template <keepset keep> __attribute__((target(AVX512_TARGET))) static inline __m512i classify(__m512i bytes)
{
    const __m512i low = _mm512_load_si512(classtable[keep].data());
    const __m512i high = _mm512_load_si512(classtable[keep].data() + 64);
    const __m512i above = _mm512_set1_epi8(static_cast<char>(classof(keep, 128)));
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(bytes), _mm512_permutex2var_epi8(low, bytes, high), above);
}

// Packs the first count blocks (at most four; valid marks their bytes) up
// to the first block that holds a stop byte: stores the kept bytes at *to
// and moves *to past them, adds the dropped ones to *lost, and returns the
// blocks gone through. The compression goes into a register and, when
// whole, the whole vector is stored (the form that writes memory is slow
// on some processors); else the store is masked to the kept bytes.
template <keepset keep, bool whole>
__attribute__((target(AVX512_TARGET))) static inline size_t packvector(__m512i bytes, size_t count, __mmask64 valid,
                                                                       char **to, size_t *lost)
{
    __m512i classes = classify<keep>(bytes);
    __mmask64 stops = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(CLASS_STOP));
    if (stops != 0) {
        count = _tzcnt_u64(stops) / 16;
        valid = _bzhi_u64(~0ull, static_cast<unsigned>(16 * count));
    }
    __mmask64 kept = _mm512_test_epi8_mask(classes, _mm512_set1_epi8(CLASS_KEPT)) & valid;
    if constexpr (keep != KEEP_NONWHITE)
        *lost += _mm_popcnt_u64(_mm512_test_epi8_mask(classes, _mm512_set1_epi8(CLASS_DROPPED)) & valid);
    __m512i packed = _mm512_maskz_compress_epi8(kept, bytes);
    const unsigned packedcount = static_cast<unsigned>(_mm_popcnt_u64(kept));
    if constexpr (whole)
        _mm512_storeu_si512(*to, packed);
    else
        _mm512_mask_storeu_epi8(*to, _bzhi_u64(~0ull, packedcount), packed);
    *to += packedcount;
    return count;
}

// Four blocks at a time, then the last one to three with a masked load:
// the first block that holds a stop byte and those after it are masked
// off, so one compression packs exactly the blocks before it. Each step's
// output starts at most 16 bytes per block after the previous one's, so no
// write goes past 16 * blocks bytes.
template <keepset keep>
__attribute__((target(AVX512_TARGET))) static size_t packavx512(const char *from, size_t blocks, char *to,
                                                                size_t *stored, size_t *dropped)
{
    char *start = to;
    size_t done = 0, lost = 0;
    bool stopped = false;
    for (; !stopped && blocks - done >= 4; from += 64) {
        size_t count = packvector<keep, true>(_mm512_loadu_si512(from), 4, ~0ull, &to, &lost);
        done += count;
        stopped = count < 4;
    }
    if (!stopped && done < blocks) {
        __mmask64 valid = _bzhi_u64(~0ull, static_cast<unsigned>(16 * (blocks - done)));
        // The zeros the masked load puts in place of the rest are no stop bytes.
        done += packvector<keep, false>(_mm512_maskz_loadu_epi8(valid, from), blocks - done, valid, &to, &lost);
    }
    *stored += static_cast<size_t>(to - start);
    *dropped += lost;
    return 16 * done;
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

static const blockpacker packers[PACKLEVEL_COUNT][KEEPSET_COUNT] = {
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

blockpacker choosepacker(keepset keep)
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
