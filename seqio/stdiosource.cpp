// The byte source over a caller's FILE *: the readers look at the bytes the
// stream holds in its own buffer and take as many as they use, so that the
// stream stands exactly where reading one character at a time would have
// left it once QVsourcesync has handed the position back.
//
// On glibc the bytes in hand are the stream's own read buffer (or its
// push-back area), seen through the FILE's read pointers. Elsewhere, and in
// the build that reads streams as off glibc (SEQIO_PORTABLE_STREAM), one
// byte is in hand at a time, taken with getc_unlocked and put back with
// ungetc when it was not used: one byte of push-back is all that stdio
// promises.
#include "seqio/seqio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__) && !defined(__UCLIBC__) && !defined(SEQIO_PORTABLE_STREAM)
#define SEQIO_GLIBC_STREAM 1
#endif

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

QVsource *QVsourcefile(FILE *in)
{
    filesource *file = static_cast<filesource *>(calloc(1, sizeof(filesource)));
    if (file == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    file->in = in;
    file->source.refill = refillfile;
    file->source.release = releasefile;
    file->source.context = file;
    file->source.name = nullptr;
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
    source->error = 0;
    source->ended = false;
}
