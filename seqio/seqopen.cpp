// Opening input with compressed data recognised by its first bytes, and
// closing it with a verdict on the whole read.
//
// On glibc the stream is a fopencookie stream over the descriptor. A
// regular file is read, and compressed input decoded, on a second thread
// into a small ring of blocks, so that reading or decoding the next block
// overlaps filtering the last. The readers look at the current block in
// place (inplace and nextblock in streamview.h) and take what they use; the
// stream's read function, which every other reader of the stream goes
// through, copies from the same blocks at the same position. Plain input
// from a pipe or a terminal is read with read(2) straight into the stream's
// own buffer (1 MiB, page-aligned, set with setvbuf), which the readers
// look at as on any file: a thread blocked reading a pipe could not be
// stopped when the stream is closed before its end. The first bytes are
// looked at on the first read, not at open, so that opening a terminal or a
// pipe whose writer has not written yet never blocks.
//
// Elsewhere (no fopencookie), and in the build that reads streams as off
// glibc (SEQIO_PORTABLE_STREAM), the stream is a plain stdio stream:
// regular files are recognised and compressed ones refused with ENOTSUP; a
// pipe or terminal cannot be looked at without taking its bytes and is read
// as it is.
#include "seqio/seqio.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "seqio/decode.h"
#include "seqio/streamview.h"

#ifdef SEQIO_GLIBC_STREAM
#include <pthread.h>
#include <sched.h>
#endif

int seqreadaheadcpus = 2;

// What seqclose says went wrong; valid until the next seqopen or seqclose.
static char closereason[200];

static void setclosereason(const char *text)
{
    snprintf(closereason, sizeof closereason, "%s", text);
}

// Opens path ("-" for descriptor 0) for reading and refuses a directory.
// Returns the descriptor, or -1 with errno set.
static int openinput(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    bool standard = strcmp(path, "-") == 0;
    int fd = standard ? 0 : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat status;
    int fault = 0;
    if (fstat(fd, &status) != 0)
        fault = errno;
    else if (S_ISDIR(status.st_mode))
        fault = EISDIR;
    if (fault != 0) {
        if (!standard)
            close(fd);
        errno = fault;
        return -1;
    }
    if (S_ISREG(status.st_mode))
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Reads the first bytes of a regular file without taking them, with pread
// at the current offset. Returns the count (0 to magic_length), or -1 when
// the descriptor cannot be read that way (a pipe, a terminal) or on error.
static int peekfile(int fd, unsigned char *head)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return -1;
    off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return -1;
    int length = 0;
    while (length < magic_length) {
        ssize_t n = pread(fd, head + length, magic_length - length, at + length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        length += n;
    }
    return length;
}

#ifdef SEQIO_GLIBC_STREAM

// The stream's buffer, and the ring the reading thread fills: eight blocks
// of 64 KiB, refilled by halves, read and decode as fast as larger blocks on
// 200 MB inputs with the least memory (peak RSS about 3 MB for plain input;
// zstd's window at its default level takes 2 MB more).
static const size_t stream_buffer_size = 1 << 20;
enum { ring_blocks = 8 };
static const size_t block_size = 64 * 1024;

// A bridge until seqopen reads through the byte sources: the source a
// decoder reads, over the descriptor, with the bytes taken to recognise the
// format in hand first. refill reads with read(2) into the bridge's own
// buffer, which grows to hold what is asked for.
struct fdbridge {
    QVsource source;
    int fd;
    char *buffer;
    size_t capacity;
};

static const size_t bridge_buffer_size = 256 * 1024;

static bool refillfd(QVsource *source, size_t want)
{
    fdbridge *b = static_cast<fdbridge *>(source->context);
    const size_t have = static_cast<size_t>(source->end - source->next);
    if (have + want > b->capacity) {
        size_t capacity = have + want > 2 * b->capacity ? have + want : 2 * b->capacity;
        char *buffer = static_cast<char *>(malloc(capacity));
        if (buffer == nullptr) {
            source->error = ENOMEM;
            snprintf(source->reason, sizeof source->reason, "%s", strerror(ENOMEM));
            return false;
        }
        memcpy(buffer, source->next, have);
        free(b->buffer);
        b->buffer = buffer;
        b->capacity = capacity;
    } else {
        memmove(b->buffer, source->next, have);
    }
    source->next = b->buffer;
    size_t added = 0;
    while (added < want) {
        ssize_t n = read(b->fd, b->buffer + have + added, b->capacity - have - added);
        if (n > 0) {
            added += static_cast<size_t>(n);
        } else if (n == 0) {
            source->ended = true;
            break;
        } else if (errno != EINTR) {
            source->error = errno;
            snprintf(source->reason, sizeof source->reason, "%s", strerror(errno));
            break;
        }
    }
    source->end = b->buffer + have + added;
    return added > 0;
}

// Sets up the bridge over fd with the length bytes at head in hand. Returns
// false when its buffer cannot be had.
static bool startbridge(fdbridge *b, int fd, const unsigned char *head, int length)
{
    b->buffer = static_cast<char *>(malloc(bridge_buffer_size));
    if (b->buffer == nullptr)
        return false;
    b->fd = fd;
    b->capacity = bridge_buffer_size;
    memcpy(b->buffer, head, static_cast<size_t>(length));
    b->source.next = b->buffer;
    b->source.end = b->buffer + length;
    b->source.refill = refillfd;
    b->source.context = b;
    return true;
}

struct seqstream {
    FILE *stream;         // the stream this is the cookie of
    seqstream *nextopen;  // the next of seqopen's open streams
    int fd;
    bool ownsfd; // closed with the stream (not so descriptor 0)
    char *buffer;
    bool looked; // the first bytes were looked at
    unsigned char head[magic_length]; // bytes taken from the input to look at them
    int headlength, headserved;
    inputformat format;
    decoder *decoding; // null for plain input
    fdbridge bridge;   // what decoding reads
    int readerrno;     // why the reading thread's read(2) failed, or 0
    bool ended;  // the read function returned 0
    bool failed; // it returned -1; every later call does too
    int failerrno;
    char reason[200];

    // The reading thread writes the blocks from first + count on (modulo
    // ring_blocks); the readers take the blocks first to first + count - 1,
    // in place or by copying, and hand them back. lock guards first, count,
    // lengths, decoderdone and stopping.
    bool threaded;
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t filled, emptied;
    char *blocks[ring_blocks];
    size_t lengths[ring_blocks];
    int first, count;
    size_t taken; // bytes of block first already taken (while inplace holds
                  // this stream, inplace.next says it)
    bool decoderdone; // the input ended or failed: no more blocks come
    bool stopping;    // the stream is being closed
};

static void streamfails(seqstream *s, int code, const char *text)
{
    s->failed = true;
    s->failerrno = code;
    snprintf(s->reason, sizeof s->reason, "%s", text);
}

// A block of input for the reading thread: decoded, or read with read(2).
// Returns the bytes written, 0 at the end, -1 on a fault.
static ssize_t fillblock(seqstream *s, char *block, size_t size)
{
    if (s->decoding != nullptr)
        return decodeinto(s->decoding, block, size);
    ssize_t n;
    do
        n = read(s->fd, block, size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        s->readerrno = errno;
    return n;
}

// The reading thread: fills free blocks until the data ends, a fault is
// found or the stream is closed.
static void *decodeahead(void *cookie)
{
    seqstream *s = static_cast<seqstream *>(cookie);
    pthread_mutex_lock(&s->lock);
    for (;;) {
        // A full ring is filled again once half of it is free: a wake-up
        // then fills several blocks (each costs both threads a switch).
        if (s->count == ring_blocks)
            while (s->count > ring_blocks / 2 && !s->stopping)
                pthread_cond_wait(&s->emptied, &s->lock);
        if (s->stopping)
            break;
        int slot = (s->first + s->count) % ring_blocks;
        pthread_mutex_unlock(&s->lock);
        ssize_t made = fillblock(s, s->blocks[slot], block_size);
        pthread_mutex_lock(&s->lock);
        if (made <= 0) {
            s->decoderdone = true;
            pthread_cond_signal(&s->filled);
            break;
        }
        s->lengths[slot] = made;
        s->count++;
        if (s->count >= ring_blocks / 2)
            pthread_cond_signal(&s->filled);
    }
    pthread_mutex_unlock(&s->lock);
    return nullptr;
}

// Starts the reading thread with every signal blocked in it, so that
// signals keep going to the program's own threads. Returns false when the
// thread or its blocks cannot be had; the caller then decodes in place.
static bool startthread(seqstream *s)
{
    for (char *&block : s->blocks) {
        block = static_cast<char *>(malloc(block_size));
        if (block == nullptr)
            return false;
    }
    if (pthread_mutex_init(&s->lock, nullptr) != 0)
        return false;
    pthread_cond_init(&s->filled, nullptr);
    pthread_cond_init(&s->emptied, nullptr);
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    s->threaded = pthread_create(&s->thread, nullptr, decodeahead, s) == 0;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (!s->threaded) {
        pthread_cond_destroy(&s->filled);
        pthread_cond_destroy(&s->emptied);
        pthread_mutex_destroy(&s->lock);
    }
    return s->threaded;
}

static void stopthread(seqstream *s)
{
    pthread_mutex_lock(&s->lock);
    s->stopping = true;
    pthread_cond_signal(&s->emptied);
    pthread_mutex_unlock(&s->lock);
    pthread_join(s->thread, nullptr);
    pthread_cond_destroy(&s->filled);
    pthread_cond_destroy(&s->emptied);
    pthread_mutex_destroy(&s->lock);
}

// Waits, with s->lock held, while the ring is empty and more may come. A
// reader that found it empty waits until half of it is filled: the thread
// is then the slower one (decoding), and a wake-up takes several blocks
// (each costs both threads a switch).
static void waitforblocks(seqstream *s)
{
    if (s->count == 0)
        while (s->count < ring_blocks / 2 && !s->decoderdone)
            pthread_cond_wait(&s->filled, &s->lock);
}

// Takes the position of s back from the in-place cursor, which then holds
// no stream.
static void takebackcursor(seqstream *s)
{
    if (inplace.stream != s->stream)
        return;
    s->taken = static_cast<size_t>(inplace.next - s->blocks[s->first]);
    inplace = blockcursor{};
}

// Why no more blocks come: -1 with the stream failed on a fault, else 0.
static ssize_t blocksended(seqstream *s)
{
    if (s->decoding != nullptr) {
        const char *reason = decodereason(s->decoding);
        if (reason[0] == '\0')
            return 0;
        streamfails(s, EIO, reason);
    } else {
        if (s->readerrno == 0)
            return 0;
        streamfails(s, s->readerrno, strerror(s->readerrno));
    }
    return -1;
}

// Copies blocks into buffer, waiting for one when none is ready. Returns
// the bytes copied, 0 at the end, -1 on a fault.
static ssize_t takeblocks(seqstream *s, char *buffer, size_t size)
{
    takebackcursor(s);
    pthread_mutex_lock(&s->lock);
    waitforblocks(s);
    int ready = s->count;
    pthread_mutex_unlock(&s->lock);
    if (ready == 0)
        return blocksended(s);
    // The blocks from first to first + ready - 1 are the reader's alone.
    size_t copied = 0;
    int done = 0;
    while (done < ready && copied < size) {
        int slot = (s->first + done) % ring_blocks;
        size_t n = s->lengths[slot] - s->taken;
        if (n > size - copied)
            n = size - copied;
        memcpy(buffer + copied, s->blocks[slot] + s->taken, n);
        copied += n;
        s->taken += n;
        if (s->taken == s->lengths[slot]) {
            s->taken = 0;
            done++;
        }
    }
    if (done > 0) {
        pthread_mutex_lock(&s->lock);
        s->first = (s->first + done) % ring_blocks;
        s->count -= done;
        if (s->count <= ring_blocks / 2)
            pthread_cond_signal(&s->emptied);
        pthread_mutex_unlock(&s->lock);
    }
    return copied;
}

// Whether input from fd is worth a thread: a pipe or a terminal, a
// regular file with at least least bytes left, or one whose size is not
// known (the files of /proc and /sys say 0). Starting the thread and its
// ring costs about as much as reading half a megabyte of plain input (or
// decoding a few dozen KB), and many small files are read fastest one after
// the other on the calling thread.
static bool worthathread(int fd, off_t least)
{
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0)
        return true;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && status.st_size - at >= least;
}

// Whether the process may run on seqreadaheadcpus processors or more.
static bool canreadahead()
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    return CPU_COUNT(&allowed) >= seqreadaheadcpus;
}

// Takes the first bytes to recognise the format: without taking them from
// a regular file, else with read(2), stopping as soon as they can be no
// magic number (so a line typed at a terminal is enough). Returns false
// on a read error.
static bool lookatinput(seqstream *s)
{
    s->looked = true;
    unsigned char first[magic_length];
    int length = peekfile(s->fd, first);
    const bool regular = length >= 0;
    if (length < 0) {
        length = 0;
        while (length < magic_length && couldbemagic(s->head, length)) {
            ssize_t n = read(s->fd, s->head + length, magic_length - length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                streamfails(s, errno, strerror(errno));
                return false;
            }
            if (n == 0)
                break;
            length += n;
        }
        s->headlength = length;
        memcpy(first, s->head, length);
    }
    s->format = recogniseformat(first, length);
    if (s->format == plain_input) {
        // A regular file never blocks a read for long: the thread can be
        // stopped whenever the stream is closed.
        if (regular && canreadahead() && worthathread(s->fd, 1 << 20))
            startthread(s);
        return true;
    }
    if (startbridge(&s->bridge, s->fd, s->head, s->headlength))
        s->decoding = startdecoder(s->format, &s->bridge.source);
    s->headlength = 0;
    if (s->decoding == nullptr) {
        streamfails(s, ENOMEM, strerror(ENOMEM));
        return false;
    }
    if (worthathread(s->fd, 64 << 10))
        startthread(s);
    return true;
}

static ssize_t readstream(void *cookie, char *buffer, size_t size)
{
    seqstream *s = static_cast<seqstream *>(cookie);
    if (!s->failed && !s->looked)
        lookatinput(s);
    if (s->failed) {
        errno = s->failerrno;
        return -1;
    }
    ssize_t n;
    if (s->threaded) {
        n = takeblocks(s, buffer, size);
    } else if (s->format == plain_input) {
        if (s->headserved < s->headlength) {
            n = s->headlength - s->headserved;
            if (static_cast<size_t>(n) > size)
                n = size;
            memcpy(buffer, s->head + s->headserved, n);
            s->headserved += n;
            return n;
        }
        do
            n = read(s->fd, buffer, size);
        while (n < 0 && errno == EINTR);
        if (n < 0)
            streamfails(s, errno, strerror(errno));
    } else {
        // In blocks of the thread's size: what a decoder says of a fault
        // may depend on the room it is given (zstd's does), and a file
        // must get the verdict a pipe of the same bytes gets.
        n = decodeinto(s->decoding, buffer, size < block_size ? size : block_size);
        if (n < 0)
            streamfails(s, EIO, decodereason(s->decoding));
    }
    if (n < 0)
        errno = s->failerrno;
    if (n == 0)
        s->ended = true;
    return n;
}

// Decoded or piped input has no position to go back to; a failed seek
// leaves the stream's buffer as it was.
static int refuseseek(void *, off64_t *, int)
{
    errno = ESPIPE;
    return -1;
}

// What the close function found, for seqclose.
static struct {
    bool seen; // the stream was one of seqopen's
    bool whole;
    char reason[200];
} closing;

static seqstream *openstreams; // seqopen's streams that are open

static int closestream(void *cookie)
{
    seqstream *s = static_cast<seqstream *>(cookie);
    if (inplace.stream == s->stream)
        inplace = blockcursor{};
    for (seqstream **link = &openstreams; *link != nullptr; link = &(*link)->nextopen)
        if (*link == s) {
            *link = s->nextopen;
            break;
        }
    if (s->threaded)
        stopthread(s);
    closing.seen = true;
    closing.whole = s->ended && !s->failed;
    snprintf(closing.reason, sizeof closing.reason, "%s",
             s->failed ? s->reason : s->ended ? "" : "the input was not read to its end");
    enddecoder(s->decoding);
    free(s->bridge.buffer);
    for (char *block : s->blocks)
        free(block);
    int status = 0;
    if (s->ownsfd)
        status = close(s->fd);
    free(s->buffer);
    free(s);
    return status;
}

FILE *seqopen(const char *path)
{
    closereason[0] = '\0';
    int fd = openinput(path);
    if (fd < 0)
        return nullptr;
    seqstream *s = static_cast<seqstream *>(calloc(1, sizeof(seqstream)));
    char *buffer = static_cast<char *>(aligned_alloc(4096, stream_buffer_size));
    FILE *in = nullptr;
    if (s != nullptr && buffer != nullptr) {
        s->fd = fd;
        s->ownsfd = fd != 0 || strcmp(path, "-") != 0;
        s->buffer = buffer;
        in = fopencookie(s, "r", {readstream, nullptr, refuseseek, closestream});
    }
    if (in == nullptr) {
        free(buffer);
        free(s);
        if (fd != 0 || strcmp(path, "-") != 0)
            close(fd);
        errno = ENOMEM;
        return nullptr;
    }
    setvbuf(in, buffer, _IOFBF, stream_buffer_size);
    s->stream = in;
    s->nextopen = openstreams;
    openstreams = s;
    return in;
}

blockcursor inplace;

bool nextblock(FILE *in)
{
    seqstream *s = openstreams;
    while (s != nullptr && s->stream != in)
        s = s->nextopen;
    if (s == nullptr || !s->threaded || s->failed)
        return false;
    // Whichever stream the cursor holds takes its position back.
    for (seqstream *open = openstreams; open != nullptr; open = open->nextopen)
        takebackcursor(open);
    pthread_mutex_lock(&s->lock);
    // A block taken whole goes back to the reading thread.
    if (s->count > 0 && s->taken == s->lengths[s->first]) {
        s->first = (s->first + 1) % ring_blocks;
        s->count--;
        s->taken = 0;
        if (s->count <= ring_blocks / 2)
            pthread_cond_signal(&s->emptied);
    }
    waitforblocks(s);
    const bool ready = s->count > 0;
    pthread_mutex_unlock(&s->lock);
    if (!ready)
        return false; // the stream's read function says why
    const char *block = s->blocks[s->first];
    inplace = {in, block + s->taken, block + s->lengths[s->first]};
    return true;
}

// Closes in and says whether it was read whole, with closereason set.
static int closeandjudge(FILE *in)
{
    bool streamerror = ferror(in) != 0;
    closing.seen = false;
    int status = fclose(in);
    if (closing.seen) {
        setclosereason(closing.reason);
        return closing.whole;
    }
    const int whole = !streamerror && status == 0;
    setclosereason(whole ? "" : "the input could not be read");
    return whole;
}

#else

FILE *seqopen(const char *path)
{
    closereason[0] = '\0';
    int fd = openinput(path);
    if (fd < 0)
        return nullptr;
    // Descriptor 0 stays open after seqclose.
    if (strcmp(path, "-") == 0)
        fd = dup(fd);
    if (fd < 0)
        return nullptr;
    unsigned char head[magic_length];
    int length = peekfile(fd, head);
    if (length > 0 && recogniseformat(head, length) != plain_input) {
        close(fd);
        errno = ENOTSUP;
        return nullptr;
    }
    FILE *in = fdopen(fd, "r");
    if (in == nullptr) {
        int fault = errno;
        close(fd);
        errno = fault;
    }
    return in;
}

// Closes in and says whether it was read whole, with closereason set.
static int closeandjudge(FILE *in)
{
    int whole = !ferror(in) && feof(in);
    setclosereason(ferror(in) ? "the input could not be read" : feof(in) ? "" : "the input was not read to its end");
    if (fclose(in) != 0)
        whole = 0;
    return whole;
}

#endif

int seqclose(FILE *in, const char **reason)
{
    int whole = 0;
    if (in == nullptr)
        setclosereason(strerror(EINVAL));
    else
        whole = closeandjudge(in);
    if (!whole && reason != nullptr)
        *reason = closereason;
    return whole;
}

