// Body packers: a byte table for every processor, SSSE3 shuffles where the
// processor has them, chosen at run time.
#include "seqio/packers.h"

#include <cstdint>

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

// One shuffle per block moves the kept bytes to the front of each half;
// the output of a block starts at most 16 bytes after the previous one's
// and takes two stores of 8 bytes, so no write goes past 16 * blocks bytes.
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
        if constexpr (keep != KEEP_NONWHITE)
            lost += _mm_popcnt_u32(~(kept | static_cast<unsigned>(_mm_movemask_epi8(whitemask(bytes)))) & 0xffffu);
        unsigned low = kept & 0xffu, high = kept >> 8;
        __m128i order = _mm_set_epi64x(static_cast<long long>(packorder[high] + 0x0808080808080808ull),
                                       static_cast<long long>(packorder[low]));
        __m128i packed = _mm_shuffle_epi8(bytes, order);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), packed);
        to += _mm_popcnt_u32(low);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), _mm_unpackhi_epi64(packed, packed));
        to += _mm_popcnt_u32(high);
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
#else
    {nullptr, nullptr, nullptr},
#endif
};

// The level in use; -1 until first asked. A plain variable: the library is
// single-threaded.
static int chosenlevel = -1;

blockpacker choosepacker(keepset keep)
{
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
    if (!havelevel(level))
        return false;
    chosenlevel = level;
    return true;
}
