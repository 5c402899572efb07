// The stdio adapter: seqio's bridge to a caller's FILE *, and the only
// file that looks inside glibc's FILE (its _IO_ fields). Built for another
// C library, or with SEQIO_PORTABLE_STREAM, it keeps to the stdio calls.
//
// The sink writes the stream as fwrite_unlocked does, without the stream's
// lock: one thread writes a stream at a time.
#include <cerrno>
#include <cstdio>
#include <cstring>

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

void QVsinkfile(QVsink *sink, FILE *out)
{
    sink->write = writestream;
    sink->context = out;
    sink->error = 0;
}
