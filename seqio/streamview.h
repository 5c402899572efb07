// Bulk access to what an input stream has read ahead (internal to seqio).
//
// The readers look at the bytes the stream holds in its buffer and take as
// many as they use in one step, so the stream stands exactly where reading
// one character at a time would have left it: ftell, getc and every other
// reader of the stream go on from there. On glibc the view is the stream's
// own read buffer. Elsewhere the view is a run of bytes read with
// getc_unlocked (the readers are single-threaded), at most `most` of them
// and up to the first byte that stops marks; the caller takes either all of
// them or all but the stop byte that ends the run, which is put back with
// ungetc (one byte of push-back, all that stdio promises).
//
// A stream of seqopen that a second thread reads ahead into blocks is
// looked at in the current block itself, once its own buffer is empty.
//
// Every viewbytes that returns true must be followed by a takebytes before
// the stream is used in any other way.
#ifndef SEQIO_STREAMVIEW_H
#define SEQIO_STREAMVIEW_H

#include <cstdio>

#if defined(__GLIBC__) && !defined(__UCLIBC__) && !defined(SEQIO_PORTABLE_STREAM)
#define SEQIO_GLIBC_STREAM 1
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

struct streamview {
    const char *next; // first byte not yet taken
    const char *end;  // one past the last byte in view
#ifdef SEQIO_GLIBC_STREAM
    bool inplace; // the view is of inplace's block, not of the stream's buffer
#else
    char bytes[512]; // the run of the portable view
#endif
};

#ifdef SEQIO_GLIBC_STREAM
// The block of a stream of seqopen that the readers look at in place: the
// bytes from next to end are the stream's next ones. It holds one stream at
// a time (stream null: none); the readers are single-threaded.
struct blockcursor {
    FILE *stream;
    const char *next;
    const char *end;
};
extern blockcursor inplace;

// Makes inplace the next bytes of in from its blocks, waiting for the
// reading thread when none is ready. Returns false when in is no stream
// read ahead into blocks, or when no more blocks come (the input ended or
// failed: the stream's own read says which).
bool nextblock(FILE *in);
#endif

// Puts the stream's buffered bytes in view, reading more when it holds
// none. Returns false at the end of input or on a read error (nothing in
// view, nothing to take). most and stops bound the portable view (above);
// the glibc view is the whole buffer whatever they say.
inline bool viewbytes(FILE *in, streamview *view, size_t most = SIZE_MAX, const bool *stops = nullptr)
{
#ifdef SEQIO_GLIBC_STREAM
    // Bytes the stream copied from a block come before the block's rest;
    // a stream with ungetc's push-back area may hold more of them.
    view->inplace = in->_IO_read_ptr >= in->_IO_read_end && in->_IO_save_base == nullptr &&
                    ((in == inplace.stream && inplace.next < inplace.end) || nextblock(in));
    if (view->inplace) {
        view->next = inplace.next;
        view->end = inplace.end;
        return true;
    }
    if (in->_IO_read_ptr >= in->_IO_read_end) {
        // getc refills the buffer; ungetc steps back over the byte it took,
        // which stays in the buffer.
        int c = getc_unlocked(in);
        if (c == EOF)
            return false;
        ungetc(c, in);
    }
    view->next = in->_IO_read_ptr;
    view->end = in->_IO_read_end;
    (void)most;
    (void)stops;
#else
    static constexpr bool nostops[256] = {};
    const bool *const stop = stops != nullptr ? stops : nostops;
    if (most > sizeof view->bytes)
        most = sizeof view->bytes;
    char *const bytes = view->bytes;
    size_t n = 0;
    for (int c; n < most && (c = getc_unlocked(in)) != EOF;) {
        bytes[n++] = static_cast<char>(c);
        if (stop[c])
            break;
    }
    if (n == 0)
        return false;
    view->next = view->bytes;
    view->end = view->bytes + n;
#endif
    return true;
}

// Takes the bytes from view->next up to (not including) upto out of the
// stream; the next read starts at upto.
inline void takebytes(FILE *in, streamview *view, const char *upto)
{
#ifdef SEQIO_GLIBC_STREAM
    if (view->inplace)
        inplace.next = upto;
    else
        in->_IO_read_ptr = const_cast<char *>(upto);
#else
    // Only the stop byte that ends the run can be left.
    if (upto < view->end)
        ungetc(static_cast<unsigned char>(view->end[-1]), in);
#endif
}

#endif
