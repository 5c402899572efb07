// Lines: read whole or in pieces, skipped, and the next byte looked at.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qvutil/qvutil.h"
#include "seqio/reader.h"
#include "seqio/streamview.h"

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
        const char *linefeed = static_cast<const char *>(memchr(view.next, '\n', span));
        size_t length = linefeed != nullptr ? linefeed - view.next : span;
        memcpy(buffer->bytes + n, view.next, length);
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
