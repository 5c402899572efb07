// The line count of the bytes a reader took: one pass of vector compares
// over each byte, made just before the bytes in hand may be given up, with
// the widest instructions the processor has (chosen once); or, for a
// regular file whose reader counts later, made when a line is asked for,
// over the bytes given up read again from the file.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>

#include <unistd.h>

#include "seqio/source/source.h"

#if defined(__x86_64__) && !defined(SEQIO_PORTABLE_MASKS)
#include <immintrin.h>
#define SEQIO_VECTOR_COUNT 1
#endif

namespace {

size_t countbytewise(const char *p, size_t n)
{
    size_t count = 0;
    for (size_t i = 0; i < n; ++i)
        count += p[i] == '\n';
    return count;
}

#ifdef SEQIO_VECTOR_COUNT
// Each byte of the sums counts up to 255 line feeds before they are added
// up; four sums let the steps overlap.
size_t countsse2(const char *p, size_t n)
{
    size_t count = 0, i = 0;
    const __m128i linefeed = _mm_set1_epi8('\n');
    auto ones = [&](size_t at) {
        return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + at)), linefeed);
    };
    while (n - i >= 64) {
        __m128i a = _mm_setzero_si128(), b = a, c = a, d = a;
        for (int step = 0; step < 255 && n - i >= 64; ++step, i += 64) {
            a = _mm_sub_epi8(a, ones(i));
            b = _mm_sub_epi8(b, ones(i + 16));
            c = _mm_sub_epi8(c, ones(i + 32));
            d = _mm_sub_epi8(d, ones(i + 48));
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i sums = _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)),
                                           _mm_add_epi64(_mm_sad_epu8(c, zero), _mm_sad_epu8(d, zero)));
        count += static_cast<size_t>(_mm_cvtsi128_si64(sums)) + static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    return count + countbytewise(p + i, n - i);
}

// Byte sums of the compares, added up at most 255 steps at a time: runs of
// a record's few hundred bytes take the same loop as long ones, 64 bytes
// a step; what is left under 64 is counted 32 bytes a step, the last step
// overlapping the one before rather than going byte by byte.
__attribute__((target("avx2,popcnt"))) size_t countavx2(const char *p, size_t n)
{
    if (n < 32)
        return countbytewise(p, n);
    const __m256i linefeed = _mm256_set1_epi8('\n');
    size_t count = 0, i = 0;
    // (A lambda would not take the function's target.)
#define ones(at) _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + (at))), linefeed)
    // The steps of 64 bytes, at most 255 to a sum.
    for (size_t steps = n / 64; steps > 0;) {
        const size_t now = steps < 255 ? steps : 255;
        steps -= now;
        __m256i a = _mm256_setzero_si256(), b = a;
        const char *at = p + i;
        for (const char *const stop = at + 64 * now; at != stop; at += 64) {
            a = _mm256_sub_epi8(a, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)), linefeed));
            b = _mm256_sub_epi8(b, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 32)), linefeed));
        }
        i += 64 * now;
        const __m256i zero = _mm256_setzero_si256();
        const __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero));
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        count += static_cast<size_t>(_mm_cvtsi128_si64(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half))));
    }
    if (n - i >= 32) {
        count += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(ones(i)))));
        i += 32;
    }
    if (i < n) {
        // The last 32 bytes, less those counted already.
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(ones(n - 32)));
        count += static_cast<size_t>(__builtin_popcount(mask >> (32 - (n - i))));
    }
#undef ones
    return count;
}

// 64 bytes a step into a mask of its line feeds, the last step a masked
// load that reads no byte past the run.
__attribute__((target("avx512f,avx512bw,bmi2,popcnt"))) size_t countavx512(const char *p, size_t n)
{
    const __m512i linefeed = _mm512_set1_epi8('\n');
    size_t count = 0, i = 0;
    for (; n - i >= 64; i += 64)
        count += static_cast<size_t>(__builtin_popcountll(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p + i), linefeed)));
    if (i < n) {
        const __mmask64 in = _bzhi_u64(~0ULL, static_cast<unsigned>(n - i));
        count += static_cast<size_t>(
            __builtin_popcountll(_mm512_mask_cmpeq_epi8_mask(in, _mm512_maskz_loadu_epi8(in, p + i), linefeed)));
    }
    return count;
}

linecounter choosecounter()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2"))
        return countavx512;
    return __builtin_cpu_supports("avx2") ? countavx2 : countsse2;
}
#endif

} // namespace

linecounter linecounterat(int level)
{
    switch (level) {
    case 0:
        return countbytewise;
#ifdef SEQIO_VECTOR_COUNT
    case 1:
        return countsse2;
    case 2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? countavx2 : nullptr;
    case 3:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("bmi2") ? countavx512 : nullptr;
#endif
    default:
        return nullptr;
    }
}

#ifdef SEQIO_VECTOR_COUNT
// The counter for this processor, chosen at the first count (a plain
// atomic: every thread that races to choose chooses the same).
static std::atomic<linecounter> chosencounter{nullptr};
#endif

size_t countlinefeeds(const char *p, size_t n)
{
#ifdef SEQIO_VECTOR_COUNT
    linecounter count = chosencounter.load(std::memory_order_relaxed);
    if (count == nullptr) {
        count = choosecounter();
        chosencounter.store(count, std::memory_order_relaxed);
    }
    return count(p, n);
#else
    return countbytewise(p, n);
#endif
}

void giveupuncounted(QVsource *source)
{
    const char *from = source->counted;
    const char *to = source->next;
    if (from == nullptr)
        return;
    const char *mark = source->mark;
    if (mark != nullptr && !source->markcounted && mark >= from && mark <= to) {
        source->markat = source->countedbytes + static_cast<size_t>(mark - from);
        source->markgivenup = true;
    }
    source->mark = nullptr; // its bytes are given up
    if (to > from) {
        source->uncounted += static_cast<size_t>(to - from);
        source->countedbytes += static_cast<size_t>(to - from);
        source->midline = to[-1] != '\n';
    }
}

// The bytes given up uncounted, read again from the file and counted, a
// mark given up with them passed on the way. A file that no longer holds
// them (cut short while read) ends the counting later: the lines from here
// on are counted as the bytes go.
static void recount(QVsource *source)
{
    const unsigned long long fileto = source->endat - static_cast<size_t>(source->end - source->counted);
    unsigned long long at = source->countedbytes - source->uncounted; // in the data
    const unsigned long long shift = fileto - source->countedbytes;   // the file offset of data offset 0
    char bytes[16 * 1024];
    while (at < source->countedbytes) {
        const size_t want = static_cast<size_t>(std::min<unsigned long long>(sizeof bytes, source->countedbytes - at));
        const ssize_t got = pread(source->recountfd, bytes, want, static_cast<off_t>(at + shift));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            source->countlater = false;
            source->recountable = false;
            break;
        }
        size_t n = static_cast<size_t>(got);
        if (source->markgivenup && !source->markcounted && source->markat <= at + n) {
            const size_t before = static_cast<size_t>(source->markat - at);
            source->linefeeds += countlinefeeds(bytes, before);
            source->markline = source->linefeeds;
            source->markcounted = true;
            source->linefeeds += countlinefeeds(bytes + before, n - before);
        } else {
            source->linefeeds += countlinefeeds(bytes, n);
        }
        at += n;
    }
    if (source->markgivenup && !source->markcounted) {
        source->markline = source->linefeeds;
        source->markcounted = true;
    }
    source->uncounted = 0;
}

void countlines(QVsource *source)
{
    if (source->uncounted > 0) [[unlikely]]
        recount(source);
    const char *from = source->counted;
    const char *to = source->next;
    if (from == nullptr || to <= from) {
        // Nothing taken since: a mark here is at the count's end.
        if (source->mark != nullptr && !source->markcounted && source->mark == from && from != nullptr) {
            source->markline = source->linefeeds;
            source->markcounted = true;
        }
        source->counted = to;
        return;
    }
    source->countedbytes += static_cast<size_t>(to - from);
    const char *mark = source->mark;
    if (mark != nullptr && !source->markcounted && mark >= from && mark <= to) [[unlikely]] {
        // The mark's line, on the way: the bytes before it may go now.
        source->linefeeds += countlinefeeds(from, static_cast<size_t>(mark - from));
        source->markline = source->linefeeds;
        source->markcounted = true;
        from = mark;
    }
    source->linefeeds += countlinefeeds(from, static_cast<size_t>(to - from));
    source->midline = to[-1] != '\n';
    source->counted = to;
}
