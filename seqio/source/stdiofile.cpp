// The stdio adapter: seqio's bridge to a caller's FILE *, and the only
// file that looks inside glibc's FILE (its _IO_ fields). Built for another
// C library, or with SEQIO_PORTABLE_STREAM, it keeps to the stdio calls.
//
// The source reads a caller's stream: the readers look at the bytes the
// stream holds in its own buffer and take as many as they use, and
// QVsourcesync hands the position back, so that the stream stands exactly
// where reading one character at a time would have left it. On glibc the
// bytes in hand are the stream's read buffer (or its push-back area), seen
// through its read pointers. Elsewhere one byte is in hand at a time, taken
// with getc_unlocked and put back with ungetc when it was not used: one
// byte of push-back is all that stdio promises.
//
// The sink writes the stream as fwrite_unlocked does, without the stream's
// lock: one thread writes a stream at a time.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "seqio/source/source.h"
#include "seqio/seqio.h"

#if defined(__GLIBC__) && !defined(__UCLIBC__) && !defined(SEQIO_PORTABLE_STREAM)
#define SEQIO_GLIBC_STREAM 1
#endif

// A write error is the stream's error flag: errno says why, EIO when the
// reason is lost. A stream that has failed takes nothing more.
static bool writestream(void *context, const char *bytes, size_t n, int *error)
{
    FILE *out = static_cast<FILE *>(context);
    if (!ferror_unlocked(out)) {
#ifdef SEQIO_GLIBC_STREAM
        // Bytes that fit the buffer are copied straight into it, as
        // putc_unlocked puts one. A line-buffered or unbuffered stream leaves
        // no room there, so that its own rules apply: its write pointer may
        // even stand past the end, which is then no room at all.
        if (out->_IO_write_ptr < out->_IO_write_end &&
            static_cast<size_t>(out->_IO_write_end - out->_IO_write_ptr) >= n) {
            memcpy(out->_IO_write_ptr, bytes, n);
            out->_IO_write_ptr += n;
            return true;
        }
#endif
        if (fwrite_unlocked(bytes, 1, n, out) == n && !ferror_unlocked(out))
            return true;
    }
    *error = errno != 0 ? errno : EIO;
    return false;
}

#ifdef SEQIO_GLIBC_STREAM
// The free part of the stream's buffer, which a writer fills as
// putc_unlocked would; none on a stream that failed, and none on a
// line-buffered or unbuffered one, whose write pointer may stand at or past
// its end, so that its own rules apply.
static char *streamroom(void *context, size_t *size)
{
    FILE *out = static_cast<FILE *>(context);
    if (ferror_unlocked(out) || out->_IO_write_ptr >= out->_IO_write_end)
        return nullptr;
    *size = static_cast<size_t>(out->_IO_write_end - out->_IO_write_ptr);
    return out->_IO_write_ptr;
}

static void streamput(void *context, size_t n)
{
    static_cast<FILE *>(context)->_IO_write_ptr += n;
}
#endif

void QVsinkfile(QVsink *sink, FILE *out)
{
    sink->write = writestream;
    sink->context = out;
    sink->error = 0;
#ifdef SEQIO_GLIBC_STREAM
    sink->room = streamroom;
    sink->put = streamput;
#else
    sink->room = nullptr;
    sink->put = nullptr;
#endif
}

struct filesource {
    QVsource source;
    FILE *in;
#ifndef SEQIO_GLIBC_STREAM
    char byte; // the byte in hand
#endif
};

// The stream's failure as the source's: ferror is set, errno says why.
static void streamfailed(QVsource *source)
{
    source->error = errno != 0 ? errno : EIO;
    snprintf(source->reason, sizeof source->reason, "%s", strerror(source->error));
}

// More bytes come only once those in hand are taken: the stream cannot
// show more than its buffer without taking it.
static bool refillfile(QVsource *source, size_t /*want*/)
{
    filesource *file = static_cast<filesource *>(source->context);
    FILE *in = file->in;
    if (source->next < source->end || source->error != 0)
        return false;
#ifdef SEQIO_GLIBC_STREAM
    // Detached (nothing in hand yet), the stream's buffer is looked at
    // where the stream stands; else all of it was taken.
    if (source->next == nullptr && in->_IO_read_ptr < in->_IO_read_end) {
        source->next = in->_IO_read_ptr;
        source->end = in->_IO_read_end;
        return true;
    }
    in->_IO_read_ptr = in->_IO_read_end;
    // getc refills the buffer; ungetc steps back over the byte it took,
    // which stays in the buffer.
    const int c = getc_unlocked(in);
    if (c == EOF) {
        if (ferror_unlocked(in))
            streamfailed(source);
        else
            source->ended = true;
        source->next = source->end = nullptr;
        return false;
    }
    ungetc(c, in);
    source->next = in->_IO_read_ptr;
    source->end = in->_IO_read_end;
#else
    const int c = getc_unlocked(in);
    if (c == EOF) {
        if (ferror(in))
            streamfailed(source);
        else
            source->ended = true;
        source->next = source->end = nullptr;
        return false;
    }
    file->byte = static_cast<char>(c);
    source->next = &file->byte;
    source->end = &file->byte + 1;
#endif
    return true;
}

static void releasefile(QVsource *source)
{
    QVsourcesync(source);
    free(source->context);
}

// The stream's own buffer, in place.
static const sourcekind filekind = {refillfile, releasefile, nullptr, nullptr, nullptr};

QVsource *QVsourcefile(FILE *in)
{
    filesource *file = static_cast<filesource *>(calloc(1, sizeof(filesource)));
    if (file == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    file->in = in;
    file->source.refill = filekind.refill;
    file->source.release = filekind.release;
    file->source.context = file;
    file->source.name = nullptr;
    file->source.shortlook = true;
    return &file->source;
}

void retargetfile(QVsource *source, FILE *in)
{
    static_cast<filesource *>(source->context)->in = in;
}

bool QVsourceisfile(const QVsource *source)
{
    return source->refill == refillfile;
}

void QVsourcesync(QVsource *source)
{
    if (source->refill != refillfile)
        return;
    filesource *file = static_cast<filesource *>(source->context);
#ifdef SEQIO_GLIBC_STREAM
    if (source->next != nullptr)
        file->in->_IO_read_ptr = const_cast<char *>(source->next);
#else
    if (source->next != nullptr && source->next < source->end)
        ungetc(static_cast<unsigned char>(*source->next), file->in);
#endif
    // Nothing in hand: the next refill starts where the stream stands then,
    // whatever the caller read, pushed back or cleared in between.
    source->next = source->end = nullptr;
    source->counted = nullptr;
    source->error = 0;
    source->ended = false;
}
