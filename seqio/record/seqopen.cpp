// The opener: a FILE * over a byte source, so that the record routines and
// every stdio reader read compressed input as any other, and seqclose's
// verdict on the whole read.
//
// The stream is a fopencookie stream whose read function copies from the
// source (QVsourceopen: compressed data recognised and decoded, large
// files read ahead on a second thread). Where there is no fopencookie, the
// stream is a plain stdio stream: compressed regular files are refused
// with ENOTSUP and a pipe is read as it is.
#include "seqio/seqio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "seqio/source/decode.h"

#if defined(__GLIBC__) && !defined(__UCLIBC__)
#define SEQIO_HAVE_FOPENCOOKIE 1
#endif

// What seqclose says went wrong; valid until the next seqopen or seqclose.
static char closereason[200];

#ifdef SEQIO_HAVE_FOPENCOOKIE

// The stream's own buffer: the readers look at it in place.
static const size_t stream_buffer_size = 256 * 1024;

struct seqstream {
    QVsource *source;
    char *buffer;
};

static ssize_t readstream(void *cookie, char *into, size_t size)
{
    QVsource *source = static_cast<seqstream *>(cookie)->source;
    const long n = QVsourceread(source, into, size);
    if (n < 0)
        errno = source->error;
    // A stream has no reader to tell a fault after the data at its end:
    // every byte before it came, and the fault is the stream's read error.
    if (n == 0 && source->trailingerror != 0) {
        errno = source->trailingerror;
        return -1;
    }
    return n;
}

// Decoded or piped input has no position to go back to; a failed seek
// leaves the stream's buffer as it was.
static int refuseseek(void *, off64_t *, int)
{
    errno = ESPIPE;
    return -1;
}

// The verdict of the close function, for seqclose.
static struct {
    bool seen; // the stream was one of seqopen's
    int whole;
} closing;

static int closestream(void *cookie)
{
    seqstream *s = static_cast<seqstream *>(cookie);
    closing.seen = true;
    closing.whole = QVsourceclose(s->source, closereason);
    free(s->buffer);
    free(s);
    return 0;
}

FILE *seqopen(const char *path)
{
    closereason[0] = '\0';
    QVsource *source = QVsourceopen(path);
    if (source == nullptr)
        return nullptr;
    seqstream *s = static_cast<seqstream *>(calloc(1, sizeof(seqstream)));
    char *buffer = static_cast<char *>(malloc(stream_buffer_size));
    FILE *in = nullptr;
    if (s != nullptr && buffer != nullptr) {
        s->source = source;
        s->buffer = buffer;
        in = fopencookie(s, "r", {readstream, nullptr, refuseseek, closestream});
    }
    if (in == nullptr) {
        free(buffer);
        free(s);
        QVsourceclose(source, nullptr);
        errno = ENOMEM;
        return nullptr;
    }
    setvbuf(in, buffer, _IOFBF, stream_buffer_size);
    return in;
}

// Closes in and says whether it was read whole, with closereason set.
static int closeandjudge(FILE *in)
{
    const bool streamerror = ferror(in) != 0;
    closing.seen = false;
    const int status = fclose(in);
    if (closing.seen)
        return closing.whole;
    const int whole = !streamerror && status == 0;
    snprintf(closereason, sizeof closereason, "%s", whole ? "" : "the input could not be read");
    return whole;
}

#else

FILE *seqopen(const char *path)
{
    closereason[0] = '\0';
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // Descriptor 0 stays open after seqclose.
    const bool standard = strcmp(path, "-") == 0;
    int fd = standard ? dup(0) : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat status;
    if (fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(fd);
        errno = EISDIR;
        return nullptr;
    }
    if (S_ISREG(status.st_mode)) {
        unsigned char head[magic_length];
        const ssize_t length = pread(fd, head, magic_length, lseek(fd, 0, SEEK_CUR));
        if (length > 0 && recogniseformat(head, static_cast<int>(length)) != plain_input) {
            close(fd);
            errno = ENOTSUP;
            return nullptr;
        }
    }
    FILE *in = fdopen(fd, "r");
    if (in == nullptr) {
        const int fault = errno;
        close(fd);
        errno = fault;
    }
    return in;
}

// Closes in and says whether it was read whole, with closereason set.
static int closeandjudge(FILE *in)
{
    int whole = !ferror(in) && feof(in);
    snprintf(closereason, sizeof closereason, "%s",
             ferror(in) ? "the input could not be read" : feof(in) ? "" : "the input was not read to its end");
    if (fclose(in) != 0)
        whole = 0;
    return whole;
}

#endif

int seqclose(FILE *in, const char **reason)
{
    int whole = 0;
    if (in == nullptr)
        snprintf(closereason, sizeof closereason, "%s", strerror(EINVAL));
    else
        whole = closeandjudge(in);
    if (!whole && reason != nullptr)
        *reason = closereason;
    return whole;
}
