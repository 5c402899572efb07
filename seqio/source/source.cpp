// Byte sources: one row per kind (sourcekind, source.h) over a shared
// buffer. A descriptor, a caller's callback and a decoder reading another
// source are read into the source's own buffer; a read-ahead source hands
// out in place the blocks that a second thread reads from the source below
// it into a ring; memory and a caller's FILE * have every byte in hand.
//
// A source is a stack: the top is what the readers take bytes from; below
// it may stand a read-ahead source, a decoder and the source the decoder
// reads, and at the bottom a descriptor or a callback. Compressed data is
// recognised by looking at the bottom source's first bytes without taking
// them, so the decoder (or the readers, for plain data) still get every
// byte.
#include "seqio/seqio.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "seqio/source/decode.h"
#include "seqio/source/source.h"

int seqreadaheadcpus = 2;

// The ring the reading thread fills: eight blocks of 64 KiB, refilled by
// halves, which read and decode as fast as larger blocks on large inputs
// with the least memory. A source's own buffer starts at one block: a pipe
// gives no more at a time, and a larger one only costs a file read ahead
// memory that its blocks make unneeded; it grows when a look ahead asks
// for more.
enum { ring_blocks = 8 };
static const size_t block_size = 64 * 1024;

// The ring of blocks the reading thread fills. lock guards first, count,
// lengths, done and stopping; the blocks from first to first + count - 1
// are the reader's, the others the thread's.
struct blockring {
    pthread_t thread;
    pthread_mutex_t lock;
    pthread_cond_t filled, emptied;
    char *blocks[ring_blocks];
    size_t lengths[ring_blocks];
    int first, count;
    bool done;     // no more blocks come: the data ended or failed
    bool stopping; // the source is being closed
    int error;     // why the thread's read failed, or 0
    bool trailing; // error is a fault that follows the data's clean end
    char reason[200];
};

// A source of the kinds with a buffer of their own, below its QVsource.
// Each kind uses its own fields; kind says which they are.
struct sourcestate {
    QVsource source;
    const sourcekind *kind;
    // A descriptor.
    int fd;      // -1 when none
    bool ownsfd; // closed with the source
    int wakefd;  // an eventfd that wakes a read blocked on fd at close, or -1
    int readaheadcpus; // the option given at open (0: seqreadaheadcpus)
    void (*waiting)(void *context); // called before a read of fd waits (QVsourcewakeable), or null
    void *waitingcontext;
    // A caller's function.
    QVreadfunction read;
    void *readcontext;
    // A decoder, reading below.
    decoder *decoding;
    // A read-ahead source: the thread reading below, and whether next..end
    // lies in the ring's block first.
    blockring *ahead;
    bool borrowed;
    sourcestate *below; // what a decoder or a reading thread reads, released with this one
    // The source's own buffer: what refill gathers when the bytes in hand
    // are not a block of the ring.
    char *buffer;
    size_t size;
    size_t buffersize; // what to allocate at the first refill
    bool crlines; // every CR that comes in hand becomes a line feed (endlinesatcr)
};

// CR as the line end: each CR of the bytes from `from` to end becomes a
// line feed.
static void crtolinefeed(char *from, const char *end)
{
    while ((from = static_cast<char *>(memchr(from, '\r', static_cast<size_t>(end - from)))) != nullptr)
        *from++ = '\n';
}

// What a refill that kept inhand bytes brought, with crlines: the bytes
// behind those it kept.
static void crtolinefeedafter(sourcestate *state, size_t inhand)
{
    QVsource *source = &state->source;
    if (state->crlines && static_cast<size_t>(source->end - source->next) > inhand)
        crtolinefeed(const_cast<char *>(source->next) + inhand, source->end);
}

static void sourcefails(QVsource *source, int error, const char *reason)
{
    if (source->error != 0)
        return;
    source->error = error != 0 ? error : EIO;
    snprintf(source->reason, sizeof source->reason, "%s", reason != nullptr ? reason : strerror(source->error));
}

// The data ended cleanly, and a fault follows it: told once the reader has
// read to the end.
static void endsbeforefault(QVsource *source, int error, const char *reason)
{
    source->ended = true;
    if (source->error != 0 || source->trailingerror != 0)
        return;
    source->trailingerror = error != 0 ? error : EIO;
    snprintf(source->reason, sizeof source->reason, "%s", reason);
}

// read(2) on fd, again after EINTR. With a wake-up descriptor (a reading
// thread on a pipe or a terminal, or a wakeable source), waits in poll on
// both first, so that closing the source never waits for the writer at the
// other end: the read then fails with ECANCELED. A wakeable source's
// waiting hook is called before a wait, when nothing is ready.
static long readdescriptor(sourcestate *state, char *into, size_t room, int *error)
{
    bool waited = state->waiting == nullptr;
    for (;;) {
        if (state->wakefd >= 0) {
            pollfd waits[2] = {{state->fd, POLLIN, 0}, {state->wakefd, POLLIN, 0}};
            const int ready = poll(waits, 2, waited ? -1 : 0);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                *error = errno;
                return -1;
            }
            if (waits[1].revents != 0) {
                *error = ECANCELED;
                return -1;
            }
            if (ready == 0) {
                state->waiting(state->waitingcontext);
                waited = true;
                continue;
            }
        }
        ssize_t n = read(state->fd, into, room);
        if (n >= 0)
            return n;
        if (state->wakefd >= 0 && errno == EAGAIN) {
            waited = true; // a descriptor set not to block: poll waits for it
            continue;
        }
        if (errno != EINTR) {
            *error = errno;
            return -1;
        }
    }
}

// The bytes of a source's own origin, through its kind's read, never
// through a ring. On a failure returns -1 with *error and reason (200
// bytes) set; the reading thread keeps them apart from the source's, which
// belong to the reader.
static long readorigin(sourcestate *state, char *into, size_t room, int *error, char *reason)
{
    const char *why = nullptr;
    *error = 0;
    const long n = state->kind->read(state, into, room, error, &why);
    if (n < 0) { // trailing_fault too
        if (*error == 0)
            *error = EIO;
        snprintf(reason, 200, "%s", why != nullptr ? why : strerror(*error));
    }
    return n;
}

// Makes room in the own buffer for total bytes in hand, moving the bytes
// in hand to its front. Returns false when memory is short.
static bool makeroom(sourcestate *state, size_t total)
{
    QVsource *source = &state->source;
    const size_t inhand = static_cast<size_t>(source->end - source->next);
    if (state->buffer != nullptr && total <= state->size) {
        if (source->next != state->buffer && inhand > 0)
            memmove(state->buffer, source->next, inhand);
        source->next = state->buffer;
        source->end = state->buffer + inhand;
        return true;
    }
    size_t size = std::max({total, state->buffersize, 2 * state->size});
    char *grown = static_cast<char *>(malloc(size));
    if (grown == nullptr) {
        sourcefails(source, ENOMEM, nullptr);
        return false;
    }
    if (inhand > 0)
        memcpy(grown, source->next, inhand);
    free(state->buffer);
    state->buffer = grown;
    state->size = size;
    source->next = grown;
    source->end = grown + inhand;
    return true;
}

// Hands the ring's first block back to the reading thread.
static void handback(blockring *ahead)
{
    pthread_mutex_lock(&ahead->lock);
    ahead->first = (ahead->first + 1) % ring_blocks;
    ahead->count--;
    if (ahead->count <= ring_blocks / 2)
        pthread_cond_signal(&ahead->emptied);
    pthread_mutex_unlock(&ahead->lock);
}

// Waits for a block; returns false when no more come (the source then
// says why). A reader that found the ring empty waits until half of it is
// filled: a wake-up then takes several blocks (each costs both threads a
// switch).
static bool waitforblock(sourcestate *state)
{
    blockring *ahead = state->ahead;
    pthread_mutex_lock(&ahead->lock);
    if (ahead->count == 0)
        while (ahead->count < ring_blocks / 2 && !ahead->done)
            pthread_cond_wait(&ahead->filled, &ahead->lock);
    const bool ready = ahead->count > 0;
    pthread_mutex_unlock(&ahead->lock);
    if (!ready) {
        if (ahead->trailing)
            endsbeforefault(&state->source, ahead->error, ahead->reason);
        else if (ahead->error != 0)
            sourcefails(&state->source, ahead->error, ahead->reason);
        else
            state->source.ended = true;
    }
    return ready;
}

// refill for a source read ahead: a block of the ring in place when the
// bytes in hand are used up, else the blocks gathered into the own buffer
// after the bytes in hand (a look ahead beyond a block).
static bool refillaheadonly(QVsource *source, size_t want);

static bool refillahead(QVsource *source, size_t want)
{
    const size_t inhand = static_cast<size_t>(source->end - source->next);
    const bool more = refillaheadonly(source, want);
    crtolinefeedafter(static_cast<sourcestate *>(source->context), inhand);
    return more;
}

static bool refillaheadonly(QVsource *source, size_t want)
{
    sourcestate *state = static_cast<sourcestate *>(source->context);
    blockring *ahead = state->ahead;
    if (source->error != 0 || source->ended)
        return false;
    size_t inhand = static_cast<size_t>(source->end - source->next);
    if (state->borrowed) {
        // Whatever is left of the block moves to the own buffer first.
        if (inhand > 0 && !makeroom(state, inhand + want))
            return false;
        if (inhand == 0)
            source->next = source->end = state->buffer;
        state->borrowed = false;
        handback(ahead);
    }
    if (inhand == 0 && want <= block_size) {
        if (!waitforblock(state))
            return false;
        const char *block = ahead->blocks[ahead->first];
        if (ahead->lengths[ahead->first] >= want) {
            source->next = block;
            source->end = block + ahead->lengths[ahead->first];
            source->endat += ahead->lengths[ahead->first];
            state->borrowed = true;
            return true;
        }
    }
    const size_t total = inhand + want;
    while (static_cast<size_t>(source->end - source->next) < total) {
        if (!waitforblock(state))
            break;
        const size_t length = ahead->lengths[ahead->first];
        if (!makeroom(state, static_cast<size_t>(source->end - source->next) + length))
            return false;
        memcpy(const_cast<char *>(source->end), ahead->blocks[ahead->first], length);
        source->end += length;
        source->endat += length;
        handback(ahead);
    }
    return static_cast<size_t>(source->end - source->next) > inhand;
}

// refill for a source read on the calling thread: its origin read into the
// own buffer, after the bytes in hand.
static bool refillplain(QVsource *source, size_t want)
{
    sourcestate *state = static_cast<sourcestate *>(source->context);
    if (source->error != 0 || source->ended)
        return false;
    const size_t inhand = static_cast<size_t>(source->end - source->next);
    const size_t total = inhand + (want > 0 ? want : 1);
    if (!makeroom(state, total))
        return false;
    while (static_cast<size_t>(source->end - source->next) < total) {
        char *into = const_cast<char *>(source->end);
        int error;
        char reason[200];
        long n = readorigin(state, into, state->size - static_cast<size_t>(into - state->buffer), &error, reason);
        if (n <= 0) {
            if (n == 0)
                source->ended = true;
            else if (n == trailing_fault)
                endsbeforefault(source, error, reason);
            else
                sourcefails(source, error, reason);
            break;
        }
        source->end += n;
        source->endat += static_cast<unsigned long long>(n);
    }
    crtolinefeedafter(state, inhand);
    return static_cast<size_t>(source->end - source->next) > inhand;
}

size_t QVsourcelook(QVsource *source, size_t want)
{
    const size_t inhand = static_cast<size_t>(source->end - source->next);
    if (inhand < want)
        while (refillsource(source, want - static_cast<size_t>(source->end - source->next)) &&
               static_cast<size_t>(source->end - source->next) < want)
            ;
    return static_cast<size_t>(source->end - source->next);
}

long QVsourceread(QVsource *source, char *into, size_t room)
{
    if (room == 0)
        return 0;
    if (source->next == source->end && !refillsource(source, 1))
        return source->error != 0 ? -1 : 0;
    const size_t n = std::min(room, static_cast<size_t>(source->end - source->next));
    memcpy(into, source->next, n);
    source->next += n;
    return static_cast<long>(n);
}

// The reading thread: fills free blocks from the source below until the
// data ends, a fault is found or the source is closed.
static void *readaheadthread(void *argument)
{
    sourcestate *state = static_cast<sourcestate *>(argument);
    blockring *ahead = state->ahead;
    pthread_mutex_lock(&ahead->lock);
    for (;;) {
        // A full ring is filled again once half of it is free: a wake-up
        // then fills several blocks.
        if (ahead->count == ring_blocks)
            while (ahead->count > ring_blocks / 2 && !ahead->stopping)
                pthread_cond_wait(&ahead->emptied, &ahead->lock);
        if (ahead->stopping)
            break;
        const int slot = (ahead->first + ahead->count) % ring_blocks;
        pthread_mutex_unlock(&ahead->lock);
        int error;
        char reason[200];
        long made = readorigin(state->below, ahead->blocks[slot], block_size, &error, reason);
        pthread_mutex_lock(&ahead->lock);
        if (made <= 0) {
            // The reader reports a fault when it reaches it.
            if (made < 0) {
                ahead->error = error;
                ahead->trailing = made == trailing_fault;
                memcpy(ahead->reason, reason, sizeof ahead->reason);
            }
            ahead->done = true;
            pthread_cond_signal(&ahead->filled);
            break;
        }
        ahead->lengths[slot] = static_cast<size_t>(made);
        ahead->count++;
        if (ahead->count >= ring_blocks / 2)
            pthread_cond_signal(&ahead->filled);
    }
    pthread_mutex_unlock(&ahead->lock);
    return nullptr;
}

static void freeahead(blockring *ahead)
{
    for (char *block : ahead->blocks)
        free(block);
    free(ahead);
}

static void freestate(sourcestate *state)
{
    free(state->buffer);
    free(state);
}

// Moves what a source reads from (its kind and their fields) into a new
// source below it, which the caller then makes the top read. With bytes,
// the own buffer and the bytes in hand go below too (a decoder reads
// them); else they stay on top, read first. The top keeps its QVsource
// (the caller holds it) and its name. Returns null when memory is short,
// nothing changed.
static sourcestate *splitorigin(sourcestate *state, bool bytes)
{
    sourcestate *below = static_cast<sourcestate *>(malloc(sizeof(sourcestate)));
    if (below == nullptr)
        return nullptr;
    *below = *state;
    below->source.context = below;
    below->source.refill = below->kind->refill;
    below->source.release = below->kind->release;
    sourcestate top = {};
    top.source = state->source;
    top.fd = top.wakefd = -1;
    top.below = below;
    if (bytes) {
        // The top starts afresh: its bytes are yet to come from below.
        top.source.next = top.source.end = nullptr;
        top.source.ended = false;
        top.buffersize = block_size;
    } else {
        top.buffer = state->buffer;
        top.size = state->size;
        top.buffersize = state->buffersize;
        below->buffer = nullptr;
        below->size = 0;
        below->source.next = below->source.end = nullptr;
    }
    *state = top;
    return below;
}

// Undoes splitorigin(state, false): the source below comes back up, the
// bytes in hand stay.
static void joinorigin(sourcestate *state)
{
    sourcestate *below = state->below;
    sourcestate top = *below;
    top.source = state->source;
    top.source.refill = top.kind->refill;
    top.source.release = top.kind->release;
    top.buffer = state->buffer;
    top.size = state->size;
    top.buffersize = state->buffersize;
    *state = top;
    free(below);
}

static void releaseahead(QVsource *source);

// Blocks of a ring, handed out in place, that a second thread fills by
// reading the source below.
static const sourcekind readaheadkind = {refillahead, releaseahead, nullptr, nullptr, nullptr};

// Makes state a read-ahead source over what it read until now, which moves
// below it, and starts the reading thread with every signal blocked in it,
// so that signals keep going to the program's own threads. The bytes in
// hand stay and come first. Returns false when the thread, its blocks or
// the state below cannot be had; the source is then read on the calling
// thread as before.
static bool startahead(sourcestate *state)
{
    blockring *ahead = static_cast<blockring *>(calloc(1, sizeof(blockring)));
    if (ahead == nullptr)
        return false;
    for (char *&block : ahead->blocks)
        if ((block = static_cast<char *>(malloc(block_size))) == nullptr) {
            freeahead(ahead);
            return false;
        }
    if (splitorigin(state, false) == nullptr) {
        freeahead(ahead);
        return false;
    }
    pthread_mutex_init(&ahead->lock, nullptr);
    pthread_cond_init(&ahead->filled, nullptr);
    pthread_cond_init(&ahead->emptied, nullptr);
    state->kind = &readaheadkind;
    state->ahead = ahead;
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    const bool started = pthread_create(&ahead->thread, nullptr, readaheadthread, state) == 0;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (!started) {
        pthread_cond_destroy(&ahead->filled);
        pthread_cond_destroy(&ahead->emptied);
        pthread_mutex_destroy(&ahead->lock);
        freeahead(ahead);
        joinorigin(state);
        return false;
    }
    state->source.refill = readaheadkind.refill;
    state->source.release = readaheadkind.release;
    return true;
}

// Ends the reading thread at once: a thread waiting for room is woken, one
// waiting on a pipe is woken through the kind of the source below.
static void stopahead(sourcestate *state)
{
    blockring *ahead = state->ahead;
    pthread_mutex_lock(&ahead->lock);
    ahead->stopping = true;
    pthread_cond_signal(&ahead->emptied);
    pthread_mutex_unlock(&ahead->lock);
    if (state->below->kind->wake != nullptr)
        state->below->kind->wake(state->below);
    pthread_join(ahead->thread, nullptr);
    pthread_cond_destroy(&ahead->filled);
    pthread_cond_destroy(&ahead->emptied);
    pthread_mutex_destroy(&ahead->lock);
    freeahead(ahead);
    state->ahead = nullptr;
}

static void releaseahead(QVsource *source)
{
    sourcestate *state = static_cast<sourcestate *>(source->context);
    stopahead(state);
    state->below->source.release(&state->below->source);
    freestate(state);
}

// Whether the process may run on cpus processors or more.
static bool canreadahead(int cpus)
{
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    return CPU_COUNT(&allowed) >= cpus;
}

// A descriptor, read with read(2).

static long readfromdescriptor(sourcestate *state, char *into, size_t room, int *error, const char **)
{
    return readdescriptor(state, into, room, error);
}

static void wakedescriptor(sourcestate *state)
{
    if (state->wakefd >= 0) {
        const uint64_t one = 1;
        ssize_t written = write(state->wakefd, &one, sizeof one);
        (void)written; // an eventfd takes it unless its count is full, which wakes the poll all the same
    }
}

// Whether reading fd ahead is worth a thread: a regular file with at least
// least bytes left, or one whose size is not known (the files of /proc and
// /sys say 0); with pipes, a pipe or a terminal too, whose reads are then
// made wakeable (a close must not wait for the writer). Starting the
// thread and its ring costs about as much as reading half a megabyte of
// plain input (or decoding a few dozen KB), and many small files are read
// fastest one after the other on the calling thread.
static bool descriptoraheadpays(sourcestate *state, off_t least, bool pipes)
{
    struct stat status;
    if (fstat(state->fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (!pipes)
            return false;
        state->wakefd = eventfd(0, EFD_CLOEXEC);
        return state->wakefd >= 0;
    }
    if (status.st_size == 0)
        return true;
    const off_t at = lseek(state->fd, 0, SEEK_CUR);
    return at >= 0 && status.st_size - at >= least;
}

static void releasedescriptor(QVsource *source)
{
    sourcestate *state = static_cast<sourcestate *>(source->context);
    if (state->ownsfd && state->fd >= 0)
        close(state->fd);
    if (state->wakefd >= 0)
        close(state->wakefd);
    freestate(state);
}

static const sourcekind descriptorkind = {refillplain, releasedescriptor, readfromdescriptor, wakedescriptor,
                                          descriptoraheadpays};

// A caller's function, read on the caller's thread only.

static long readfromcallback(sourcestate *state, char *into, size_t room, int *error, const char **why)
{
    return state->read(state->readcontext, into, room, error, why);
}

static void releasecallback(QVsource *source)
{
    freestate(static_cast<sourcestate *>(source->context));
}

static const sourcekind callbackkind = {refillplain, releasecallback, readfromcallback, nullptr, nullptr};

// A decoder reading the source below.

static long readfromdecoder(sourcestate *state, char *into, size_t room, int *error, const char **why)
{
    const long n = decodeinto(state->decoding, into, room);
    if (n < 0) {
        *error = decodeerrno(state->decoding);
        *why = decodereason(state->decoding);
        if (decodefaultfollowsend(state->decoding))
            return trailing_fault;
    }
    return n;
}

static void wakebelow(sourcestate *state)
{
    if (state->below->kind->wake != nullptr)
        state->below->kind->wake(state->below);
}

static void releasedecoder(QVsource *source)
{
    sourcestate *state = static_cast<sourcestate *>(source->context);
    enddecoder(state->decoding);
    state->below->source.release(&state->below->source);
    freestate(state);
}

static const sourcekind decoderkind = {refillplain, releasedecoder, readfromdecoder, wakebelow, nullptr};

// Takes the first bytes in hand, without taking them, until they are a
// magic number or cannot become one (so that a line typed at a terminal is
// enough). Returns the format they begin.
static inputformat lookatfirstbytes(sourcestate *state)
{
    QVsource *source = &state->source;
    size_t inhand = 0;
    for (;;) {
        inhand = std::min<size_t>(static_cast<size_t>(source->end - source->next), magic_length);
        if (inhand == magic_length ||
            !couldbemagic(reinterpret_cast<const unsigned char *>(source->next), static_cast<int>(inhand)) ||
            !refillplain(source, 1))
            break;
    }
    return recogniseformat(reinterpret_cast<const unsigned char *>(source->next), static_cast<int>(inhand));
}

// The first refill of a source over a descriptor or a callback: what the
// data is decides what the source becomes. Compressed data moves the
// origin and the bytes in hand to a new source below, which a decoder then
// reads; plain data stays. Either may be read ahead on a second thread,
// where the kind says that pays (a callback never). Nothing is read at
// open: a terminal or a pipe whose writer has not written yet never blocks
// there.
static bool refillfirst(QVsource *source, size_t want)
{
    sourcestate *state = static_cast<sourcestate *>(source->context);
    source->refill = state->kind->refill;
    const inputformat format = lookatfirstbytes(state);
    if (source->error != 0)
        return source->next < source->end;
    const sourcekind *kind = state->kind;
    if (format == plain_input) {
        // A regular file's bytes can be read again for their line count.
        struct stat status;
        if (kind == &descriptorkind && fstat(state->fd, &status) == 0 && S_ISREG(status.st_mode)) {
            const off_t at = lseek(state->fd, 0, SEEK_CUR);
            source->recountable = at >= 0;
            source->recountfd = state->fd;
            source->endat = static_cast<unsigned long long>(at);
        }
        // A regular file never blocks a read for long: its thread can be
        // stopped whenever the source is closed. Plain data from a pipe is
        // read on the calling thread, straight into the source's buffer.
        const int cpus = state->readaheadcpus > 0 ? state->readaheadcpus : seqreadaheadcpus;
        if (kind->aheadpays != nullptr && kind->aheadpays(state, 1 << 20, false) && canreadahead(cpus))
            startahead(state);
    } else {
        sourcestate *raw = splitorigin(state, true);
        if (raw == nullptr) {
            sourcefails(source, ENOMEM, nullptr);
            return false;
        }
        state->kind = &decoderkind;
        source->refill = decoderkind.refill;
        source->release = decoderkind.release;
        state->decoding = startdecoder(format, &raw->source);
        if (state->decoding == nullptr) {
            sourcefails(source, ENOMEM, nullptr);
            return false;
        }
        // A wakeable source reads its pipe on the calling thread, where
        // its waiting hook runs.
        if (raw->waiting == nullptr && kind->aheadpays != nullptr && kind->aheadpays(raw, 64 << 10, true))
            startahead(state);
    }
    if (source->next < source->end && want <= static_cast<size_t>(source->end - source->next))
        return true;
    return source->refill(source, want);
}

// A source of kind that recognises its data at the first refill.
static sourcestate *newstate(const sourcekind *kind, const char *name)
{
    sourcestate *state = static_cast<sourcestate *>(calloc(1, sizeof(sourcestate)));
    if (state == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    state->kind = kind;
    state->source.refill = refillfirst;
    state->source.release = kind->release;
    state->source.context = state;
    state->source.name = name;
    state->fd = -1;
    state->wakefd = -1;
    state->buffersize = block_size;
    return state;
}

QVsource *QVsourcefdwith(int fd, const char *name, const QVsourceoptions *options)
{
    sourcestate *state = newstate(&descriptorkind, name);
    if (state == nullptr)
        return nullptr;
    state->fd = fd;
    state->readaheadcpus = options != nullptr ? options->readaheadcpus : 0;
    return &state->source;
}

QVsource *QVsourcefd(int fd, const char *name)
{
    return QVsourcefdwith(fd, name, nullptr);
}

QVsource *QVsourcecallback(QVreadfunction read, void *context, const char *name)
{
    sourcestate *state = newstate(&callbackkind, name);
    if (state == nullptr)
        return nullptr;
    state->read = read;
    state->readcontext = context;
    return &state->source;
}

// Memory: every byte in hand from the start.

static bool refillnone(QVsource *source, size_t)
{
    source->ended = true;
    return false;
}

static void releasememory(QVsource *source)
{
    free(source->context); // the copy endlinesatcr made, or null
    free(source);
}

static const sourcekind memorykind = {refillnone, releasememory, nullptr, nullptr, nullptr};

QVsource *QVsourcememory(const char *bytes, size_t n, const char *name)
{
    QVsource *source = static_cast<QVsource *>(calloc(1, sizeof(QVsource)));
    if (source == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    source->next = bytes;
    source->end = bytes + n;
    source->refill = memorykind.refill;
    source->release = memorykind.release;
    source->name = name;
    source->ended = true;
    return source;
}

QVsource *QVsourceopenwith(const char *path, const QVsourceoptions *options)
{
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    const bool standard = strcmp(path, "-") == 0;
    int fd = standard ? 0 : open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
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
        return nullptr;
    }
    if (S_ISREG(status.st_mode))
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    QVsource *source = QVsourcefdwith(fd, path, options);
    if (source == nullptr) {
        if (!standard)
            close(fd);
        return nullptr;
    }
    static_cast<sourcestate *>(source->context)->ownsfd = !standard;
    return source;
}

QVsource *QVsourceopen(const char *path)
{
    return QVsourceopenwith(path, nullptr);
}

int QVsourcewakeable(QVsource *source, QVwaker *waker, void (*waiting)(void *context), void *context)
{
    waker->fd = -1;
    // Only a descriptor source before its first read can still be changed;
    // a regular file never waits.
    if (source->refill != refillfirst)
        return 1;
    sourcestate *state = static_cast<sourcestate *>(source->context);
    struct stat status;
    if (state->read != nullptr || state->fd < 0 || (fstat(state->fd, &status) == 0 && S_ISREG(status.st_mode)))
        return 1;
    if (state->wakefd < 0 && (state->wakefd = eventfd(0, EFD_CLOEXEC)) < 0)
        return 0;
    state->waiting = waiting;
    state->waitingcontext = context;
    waker->fd = state->wakefd;
    return 1;
}

void QVwake(const QVwaker *waker)
{
    if (waker->fd < 0)
        return;
    const int saved = errno;
    const uint64_t one = 1;
    ssize_t written = write(waker->fd, &one, sizeof one);
    (void)written; // an eventfd takes it unless its count is full, which wakes the poll all the same
    errno = saved;
}

bool endlinesatcr(QVsource *source)
{
    const size_t inhand = static_cast<size_t>(source->end - source->next);
    if (source->refill == refillnone) {
        // The caller's bytes stay as they are: the rest is read from a copy.
        char *copy = static_cast<char *>(malloc(inhand > 0 ? inhand : 1));
        if (copy == nullptr)
            return false;
        memcpy(copy, source->next, inhand);
        crtolinefeed(copy, copy + inhand);
        free(source->context);
        source->context = copy;
        source->next = copy;
        source->end = copy + inhand;
        return true;
    }
    if (source->refill != refillplain && source->refill != refillahead)
        return false; // a FILE *: its stream's buffer is not the source's
    sourcestate *state = static_cast<sourcestate *>(source->context);
    state->crlines = true;
    source->recountable = false; // the file holds CRs where the count finds line feeds
    // The bytes in hand are the source's own buffer or a block of the ring
    // lent to it.
    crtolinefeed(const_cast<char *>(source->next), source->end);
    return true;
}

int QVsourceclose(QVsource *source, char *reasontext)
{
    if (source == nullptr) {
        if (reasontext != nullptr)
            snprintf(reasontext, 200, "%s", strerror(EINVAL));
        return 0;
    }
    const bool whole = source->ended && source->error == 0 && source->trailingerror == 0 && source->next == source->end;
    if (!whole && reasontext != nullptr)
        snprintf(reasontext, 200, "%s",
                 source->error != 0 || source->trailingerror != 0 ? source->reason : "the input was not read to its end");
    source->release(source);
    return whole ? 1 : 0;
}
