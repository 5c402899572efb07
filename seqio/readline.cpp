// Lines: read whole or in pieces, skipped, and the next byte looked at.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qvutil/qvutil.h"
#include "seqio/reader.h"
#include "seqio/streamview.h"

#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
#include <emmintrin.h>
#endif

// Copies the bytes from `from` up to the first line feed into to, 16 at a
// time while 16 can be read before end and stored within room bytes.
// Returns how many it copied; *linefeed is where the line feed is, or null
// when none was found in the bytes copied (the caller goes on from there).
// Most identifier and title lines end within a few steps, where a search
// and a copy would cost a call each.
static size_t copytolinefeed(const char *from, const char *end, char *to, size_t room, const char **linefeed)
{
    size_t length = 0;
    *linefeed = nullptr;
#if defined(__SSE2__) && !defined(SEQIO_PORTABLE_MASKS)
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - from - static_cast<ptrdiff_t>(length) >= 16 && room - length >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + length));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + length), bytes);
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
        if (found != 0) {
            *linefeed = from + length + __builtin_ctz(found);
            return length + 16;
        }
        length += 16;
    }
#else
    (void)from;
    (void)end;
    (void)to;
    (void)room;
#endif
    return length;
}

// How a read that found no more bytes ended.
static readend endofinput(FILE *in)
{
    return ferror(in) ? READ_FAILED : INPUT_ENDED;
}

// Where a line ends, for the portable stream view.
static constexpr bool linefeeds[256] = {false, false, false, false, false, false, false, false, false, false, true};

int peekbyte(FILE *in)
{
    streamview view;
    if (!viewbytes(in, &view, 1))
        return EOF;
    unsigned char c = static_cast<unsigned char>(*view.next);
    takebytes(in, &view, view.next);
    return c;
}

bool skipline(FILE *in)
{
    streamview view;
    while (viewbytes(in, &view, SIZE_MAX, linefeeds)) {
        const char *linefeed = static_cast<const char *>(memchr(view.next, '\n', view.end - view.next));
        if (linefeed != nullptr) {
            takebytes(in, &view, linefeed + 1);
            return true;
        }
        takebytes(in, &view, view.end);
    }
    return false;
}

void growbuffer(textbuffer *buffer)
{
    int size = buffer->size > buffer->capacity / 2 ? buffer->capacity : 2 * buffer->size;
    char *grown = static_cast<char *>(realloc(buffer->bytes, static_cast<size_t>(size)));
    mcheck(grown, buffer->growtext); // reports and ends the process when null
    buffer->bytes = grown;
    buffer->size = size;
}

void readline(FILE *in, textbuffer *buffer, bool whole, lineread *line)
{
    line->overlong = false;
    line->next = EOF;
    int n = 0;
    streamview view;
    for (;;) {
        const int last = buffer->size - 1;
        if (n == last) {
            if (whole && buffer->size < buffer->capacity) {
                growbuffer(buffer);
                continue;
            }
            break;
        }
        if (!viewbytes(in, &view, static_cast<size_t>(last - n), linefeeds)) {
            // What was read of a line that the input cut off stays readable.
            buffer->bytes[n] = '\0';
            line->length = n;
            line->end = endofinput(in);
            return;
        }
        size_t span = std::min<size_t>(view.end - view.next, last - n);
        // The NUL's place may be stored over too: it is written last.
        const char *linefeed;
        size_t copied = copytolinefeed(view.next, view.end, buffer->bytes + n, last + 1 - n, &linefeed);
        if (linefeed != nullptr && static_cast<size_t>(linefeed - view.next) > span)
            linefeed = nullptr; // beyond what the buffer holds
        if (linefeed == nullptr && copied < span) {
            linefeed = static_cast<const char *>(memchr(view.next + copied, '\n', span - copied));
            const size_t rest = (linefeed != nullptr ? static_cast<size_t>(linefeed - view.next) : span) - copied;
            memcpy(buffer->bytes + n + copied, view.next + copied, rest);
        }
        size_t length = linefeed != nullptr ? linefeed - view.next : span;
        n += static_cast<int>(length);
        if (linefeed != nullptr) {
            takebytes(in, &view, linefeed + 1);
            if (whole && n > 0 && buffer->bytes[n - 1] == '\r')
                --n;
            buffer->bytes[n] = '\0';
            line->length = n;
            line->end = ENDED;
            return;
        }
        takebytes(in, &view, view.next + span);
    }

    // The buffer is full. A piece ends here; the rest of the line stays.
    buffer->bytes[n] = '\0';
    line->length = n;
    line->end = ENDED;
    if (!whole)
        return;
    // A whole line may end right here, with LF or CR LF.
    int c = getc_unlocked(in);
    if (c == '\n') {
        if (n > 0 && buffer->bytes[n - 1] == '\r')
            buffer->bytes[--line->length] = '\0';
        return;
    }
    if (c == EOF) {
        line->end = endofinput(in);
        return;
    }
    if (c == '\r' && peekbyte(in) == '\n') {
        getc_unlocked(in);
        return;
    }
    // Longer than the buffer: the rest is thrown away, never stored.
    line->overlong = true;
    line->next = c;
    if (!skipline(in))
        line->end = endofinput(in);
}
