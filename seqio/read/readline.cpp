// Lines: read whole or in pieces, skipped, and the next byte looked at.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvutil/qvutil.h"
#include "seqio/read/reader.h"

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
#include <emmintrin.h>
#endif

// Copies the bytes from `from` up to the first line feed into to, 64 at
// first and then 16 at a time while as many can be read before end and
// stored within room bytes.
// Returns how many it copied; *linefeed is where the line feed is, or null
// when none was found in the bytes copied (the caller goes on from there),
// and *nul whether a NUL may be among them (the least byte of the vectors
// copied: a NUL behind the line feed in the last one counts too, which
// only costs the caller a look). Most identifier and title lines end
// within a few steps, where a search and a copy would cost a call each;
// the look for a NUL on the way spares a second look at the bytes just
// stored, which the processor would have to wait for.
static inline __attribute__((always_inline)) size_t copytolinefeed(const char *from, const char *end, char *to,
                                                                  size_t room, const char **linefeed, bool *nul)
{
    size_t length = 0;
    *linefeed = nullptr;
    *nul = false;
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    const __m128i lf = _mm_set1_epi8('\n');
    __m128i least = _mm_set1_epi8(-1);
    if (end - from >= 64 && room >= 64) {
        // The first 64 bytes in one step: a line of any length below that
        // ends with no branch on where.
        uint64_t found = 0;
        for (size_t at = 0; at < 64; at += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), bytes);
            least = _mm_min_epu8(least, bytes);
            found |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)))) << at;
        }
        length = 64;
        if (found != 0) {
            *linefeed = from + __builtin_ctzll(found);
            *nul = _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
            return length;
        }
    }
    while (end - from - static_cast<ptrdiff_t>(length) >= 16 && room - length >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + length));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + length), bytes);
        least = _mm_min_epu8(least, bytes);
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        if (found != 0) {
            *linefeed = from + length + __builtin_ctz(found);
            length += 16;
            break;
        }
        length += 16;
    }
    *nul = _mm_movemask_epi8(_mm_cmpeq_epi8(least, _mm_setzero_si128())) != 0;
#else
    (void)from;
    (void)end;
    (void)to;
    (void)room;
#endif
    return length;
}

// Brings a byte in hand when none is. Returns false when no more come.
static inline bool inhand(QVsource *in)
{
    return in->next < in->end || refillsource(in, 1);
}

readend endofinput(const QVsource *in)
{
    return in->error != 0 ? READ_FAILED : INPUT_ENDED;
}

void outofmemory(QVsource *in)
{
    in->error = ENOMEM;
    snprintf(in->reason, sizeof in->reason, "%s", strerror(ENOMEM));
}

int peekbyte(QVsource *in)
{
    return inhand(in) ? static_cast<unsigned char>(*in->next) : -1;
}

bool skipline(QVsource *in)
{
    while (inhand(in)) {
        const char *linefeed = static_cast<const char *>(memchr(in->next, '\n', static_cast<size_t>(in->end - in->next)));
        if (linefeed != nullptr) {
            in->next = linefeed + 1;
            return true;
        }
        in->next = in->end;
    }
    return false;
}

bool skipwholeline(QVsource *in, bool *nonblank)
{
    while (inhand(in)) {
        const char *linefeed = static_cast<const char *>(memchr(in->next, '\n', static_cast<size_t>(in->end - in->next)));
        const char *stop = linefeed != nullptr ? linefeed : in->end;
        for (const char *p = in->next; p < stop && !*nonblank; ++p)
            *nonblank = !iswhite(static_cast<unsigned char>(*p));
        if (linefeed != nullptr) {
            in->next = linefeed + 1;
            return true;
        }
        in->next = in->end;
    }
    return false;
}

bool growbuffer(textbuffer *buffer)
{
    size_t size = buffer->size > buffer->capacity / 2 ? buffer->capacity : 2 * buffer->size;
    char *grown = static_cast<char *>(realloc(buffer->bytes, size));
    if (grown == nullptr)
        return false;
    buffer->bytes = grown;
    buffer->size = size;
    return true;
}

bool readshortline(QVsource *in, textbuffer *buffer, lineread *line)
{
    // The copy stays within the room the buffer has without growing or
    // passing its capacity: a line feed it finds ends a line that fits,
    // with its NUL.
    const size_t room = std::min(buffer->size, buffer->capacity);
    const char *linefeed;
    bool nul;
    copytolinefeed(in->next, in->end, buffer->bytes, room, &linefeed, &nul);
    if (linefeed == nullptr)
        return false;
    size_t n = static_cast<size_t>(linefeed - in->next);
    if (n > 0 && buffer->bytes[n - 1] == '\r')
        --n;
    buffer->bytes[n] = '\0';
    in->next = linefeed + 1;
    line->length = n;
    line->end = ENDED;
    line->overlong = false;
    line->next = -1;
    line->maynul = nul;
    return true;
}

void readline(QVsource *in, textbuffer *buffer, bool whole, lineread *line)
{
    line->overlong = false;
    line->next = -1;
    line->maynul = true;
    size_t n = 0;
    for (;;) {
        const size_t last = buffer->size - 1;
        if (n == last) {
            if (whole && buffer->size < buffer->capacity) {
                if (!growbuffer(buffer)) {
                    outofmemory(in);
                    buffer->bytes[n] = '\0';
                    line->length = n;
                    line->end = READ_FAILED;
                    return;
                }
                continue;
            }
            break;
        }
        if (!inhand(in)) {
            // What was read of a line that the input cut off stays readable.
            buffer->bytes[n] = '\0';
            line->length = n;
            line->end = endofinput(in);
            return;
        }
        const char *from = in->next;
        size_t span = std::min<size_t>(static_cast<size_t>(in->end - from), last - n);
        // The NUL's place may be stored over too: it is written last.
        const char *linefeed;
        bool nul;
        size_t copied = copytolinefeed(from, in->end, buffer->bytes + n, last + 1 - n, &linefeed, &nul);
        if (linefeed != nullptr && static_cast<size_t>(linefeed - from) > span)
            linefeed = nullptr; // beyond what the buffer holds
        if (linefeed == nullptr && copied < span) {
            linefeed = static_cast<const char *>(memchr(from + copied, '\n', span - copied));
            const size_t rest = (linefeed != nullptr ? static_cast<size_t>(linefeed - from) : span) - copied;
            memcpy(buffer->bytes + n + copied, from + copied, rest);
        }
        size_t length = linefeed != nullptr ? static_cast<size_t>(linefeed - from) : span;
        n += length;
        if (linefeed != nullptr) {
            in->next = linefeed + 1;
            if (whole && n > 0 && buffer->bytes[n - 1] == '\r')
                --n;
            buffer->bytes[n] = '\0';
            line->length = n;
            line->end = ENDED;
            return;
        }
        in->next = from + span;
    }

    // The buffer is full. A piece ends here; the rest of the line stays.
    buffer->bytes[n] = '\0';
    line->length = n;
    line->end = ENDED;
    if (!whole)
        return;
    // A whole line may end right here, with LF or CR LF.
    if (!inhand(in)) {
        line->end = endofinput(in);
        return;
    }
    const int c = static_cast<unsigned char>(*in->next++);
    if (c == '\n') {
        if (n > 0 && buffer->bytes[n - 1] == '\r')
            buffer->bytes[--line->length] = '\0';
        return;
    }
    if (c == '\r' && peekbyte(in) == '\n') {
        in->next++;
        return;
    }
    // Longer than the buffer: the rest is thrown away, never stored.
    line->overlong = true;
    line->next = c;
    if (!skipline(in))
        line->end = endofinput(in);
}
