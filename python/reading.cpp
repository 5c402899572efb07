// The reading thread of pirclean.read: it reads entries with the
// library's reader and copies each, with the messages about it, into a
// batch (an entry larger than a batch is lent in place: the thread waits
// until it has been built); a batch is posted when it is full, when the
// input ends, and before a read that may wait (a pipe with nothing in
// hand, a Python file object), so that entries from a slow pipe come as
// they are read.
//
// Which entry a message is about follows from the reader's count of lost
// entries: a message after which the count rose was about an entry that
// is lost, kept for the end; the others of a read that returned an entry
// go with it.
#include "python/reading.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <unistd.h>

static void freebatch(batch *b)
{
    free(b->arena);
    b->arena = nullptr;
    b->entries.clear();
    b->entries.shrink_to_fit();
    b->warnings.clear();
    b->warnings.shrink_to_fit();
}

static void clearbatch(batch *b)
{
    b->used = 0;
    b->entries.clear();
    b->warnings.clear();
    b->lent = false;
}

// Hands the batch being filled to the iterating thread (nothing when it
// holds no entry).
static void postfilling(readstate *s)
{
    batch *b = s->filling;
    if (b == nullptr || b->entries.empty())
        return;
    s->filling = nullptr;
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->format == nullptr)
        s->format = QVformatname(s->reader.format);
    s->full.push_back(b);
    s->posted.notify_one();
}

// A batch to fill: a spare one (waiting for one to be given back), or a
// new one when reading unbounded. Null when stopping or memory is short.
static batch *takebatch(readstate *s, size_t least)
{
    if (s->unbounded) {
        batch *b = new (std::nothrow) batch{};
        if (b == nullptr)
            return nullptr;
        try {
            s->owned.push_back(b);
        } catch (const std::bad_alloc &) {
            delete b;
            return nullptr;
        }
        b->capacity = least > batch_bytes ? least : batch_bytes;
        b->arena = static_cast<char *>(malloc(b->capacity));
        return b->arena != nullptr ? b : nullptr;
    }
    std::unique_lock<std::mutex> guard(s->lock);
    s->freed.wait(guard, [s] { return !s->spare.empty() || s->stopping.load(); });
    if (s->stopping.load())
        return nullptr;
    batch *b = s->spare.front();
    s->spare.pop_front();
    guard.unlock();
    clearbatch(b);
    if (b->arena == nullptr) {
        b->capacity = batch_bytes;
        b->arena = static_cast<char *>(malloc(b->capacity));
        if (b->arena == nullptr)
            return nullptr;
    }
    return b;
}

// Waits until the iterating thread gave back the batch that lends the
// reader's buffers, before they are read into again.
static void waitforlent(readstate *s, batch *b)
{
    std::unique_lock<std::mutex> guard(s->lock);
    s->freed.wait(guard, [s, b] {
        if (s->stopping.load())
            return true;
        for (batch *spare : s->spare)
            if (spare == b)
                return true;
        return false;
    });
}

// The message sink: every message is held as the reader tells it. A
// body cut names the body's buffer, two bytes more than the residues it
// keeps: the caller set max_length, and is told that number.
void holdmessage(void *context, const QVmessage *message)
{
    readstate *s = static_cast<readstate *>(context);
    if (message->kind == QV_READ_ERROR)
        return; // the reader's failure is taken from the reader at the end
    try {
        s->pending.push_back(heldmessage{message->kind, message->id != nullptr,
                                         message->id != nullptr ? message->id : "", message->text, 0,
                                         message->ordinal, message->lost, message->line, message->lastline,
                                         message->placed});
        std::string &text = s->pending.back().text;
        const size_t number = text.rfind(": ");
        if (message->kind == QV_BODY_CUT && s->reader.maxlength != QV_NOLIMIT && number != std::string::npos)
            text.replace(number + 2, std::string::npos, std::to_string(s->reader.maxlength));
    } catch (const std::bad_alloc &) {
        s->sinkfull = true;
    }
}

// Sorts the messages of one read: the ones about the entry it returned
// (returned true) wait in about for that entry's batch; the ones about
// entries it lost or lines it skipped, and all of a read that returned
// none, are kept for the end. Returns false when memory ran short.
static bool sortmessages(readstate *s, bool returned)
{
    const size_t n = s->pending.size();
    s->about.clear();
    try {
        for (size_t i = 0; i < n; ++i) {
            heldmessage &message = s->pending[i];
            const bool aboutentry = returned && !message.lost && message.ordinal == s->reader.ordinal;
            if (aboutentry)
                s->about.push_back(std::move(message));
            else
                s->errors.push_back(std::move(message));
        }
    } catch (const std::bad_alloc &) {
        s->sinkfull = true;
    }
    s->pending.clear();
    return !s->sinkfull;
}

// Copies the entry, with the messages about it, into the batch being
// filled, or lends it in place when it is larger than a batch (the batch
// filled so far goes first). Returns false when stopping or memory is
// short.
static bool addentry(readstate *s, const entryview *view)
{
    const size_t quallength = view->qual != nullptr ? view->quallength : 0;
    const size_t size = view->idlength + view->titlelength + view->bodylength + quallength;
    const bool lend = size > batch_bytes && !s->unbounded;
    batch *b = s->filling;
    if (b != nullptr && !b->entries.empty() &&
        (lend || b->used + size > b->capacity || b->entries.size() >= batch_entries)) {
        postfilling(s);
        b = nullptr;
    }
    if (b == nullptr && (b = s->filling = takebatch(s, size)) == nullptr)
        return false;
    if (!lend && b->used + size > b->capacity) {
        // Read unbounded, an entry larger than an empty batch's room.
        char *grown = static_cast<char *>(realloc(b->arena, size));
        if (grown == nullptr)
            return false;
        b->arena = grown;
        b->capacity = size;
    }
    // The entry is made in its place in the batch, field by field: one made
    // aside and copied in would be loaded in wide pieces right after its
    // narrow stores, which the processor waits for.
    const size_t index = b->entries.size();
    try {
        for (heldmessage &message : s->about) {
            message.entry = index;
            b->warnings.push_back(std::move(message));
        }
        b->entries.emplace_back();
    } catch (const std::bad_alloc &) {
        return false;
    }
    batchentry &entry = b->entries.back();
    entry.idlength = view->idlength;
    entry.titlelength = view->titlelength;
    entry.seqlength = view->bodylength;
    entry.quallength = quallength;
    memcpy(entry.type, view->type, sizeof entry.type);
    if (lend) {
        entry.id = view->id;
        entry.title = view->title;
        entry.seq = view->body;
        entry.qual = view->qual;
        b->lent = true;
    } else {
        char *at = b->arena + b->used;
        memcpy(at, view->id, view->idlength);
        memcpy(at + view->idlength, view->title, view->titlelength);
        memcpy(at + view->idlength + view->titlelength, view->body, view->bodylength);
        char *qual = at + view->idlength + view->titlelength + view->bodylength;
        if (quallength > 0)
            memcpy(qual, view->qual, quallength);
        entry.id = at;
        entry.title = at + view->idlength;
        entry.seq = at + view->idlength + view->titlelength;
        entry.qual = view->qual != nullptr ? qual : nullptr;
        b->used += size;
    }
    s->about.clear();
    if (lend) {
        postfilling(s);
        waitforlent(s, b);
        return !s->stopping.load();
    }
    return true;
}

// Reads every entry of the source into batches, until its end, a failure,
// or stopping.
void readall(readstate *s)
{
    bool memoryshort = false;
    for (;;) {
        entryview view;
        const int got = readentry(&s->reader, &view);
        if (!sortmessages(s, got > 0)) {
            memoryshort = true;
            break;
        }
        if (got <= 0)
            break;
        if (!addentry(s, &view)) {
            memoryshort = !s->stopping.load();
            break;
        }
        if (s->stopping.load(std::memory_order_relaxed))
            break;
    }
    postfilling(s);
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->format == nullptr && s->reader.looked)
        s->format = QVformatname(s->reader.format);
    s->failed = s->reader.failed || memoryshort;
    s->error = memoryshort ? ENOMEM : s->reader.error;
    try {
        s->reason = memoryshort ? strerror(ENOMEM) : s->reader.reason;
    } catch (const std::bad_alloc &) {
    }
    s->done = true;
    s->posted.notify_one();
}

void *readingthread(void *argument)
{
    readall(static_cast<readstate *>(argument));
    return nullptr;
}

void beforewaiting(void *context)
{
    postfilling(static_cast<readstate *>(context));
}

// A read of the Python file object: asked of the iterating thread, which
// calls it with the GIL and answers.
long readfileobject(void *context, char *into, size_t room, int *error, const char **reason)
{
    readstate *s = static_cast<readstate *>(context);
    postfilling(s);
    std::unique_lock<std::mutex> guard(s->lock);
    if (s->stopping.load())
        return 0;
    s->into = into;
    s->room = room;
    s->requested = true;
    s->served = false;
    s->posted.notify_one();
    s->freed.wait(guard, [s] { return s->served || s->stopping.load(); });
    s->requested = false;
    if (!s->served)
        return 0;
    if (s->got < 0) {
        *error = EIO;
        *reason = "the file object's read failed";
    }
    return s->got;
}

void releasestate(readstate *s)
{
    if (s->reader.source != nullptr)
        QVreaderclose(&s->reader, nullptr);
    if (s->source != nullptr)
        QVsourceclose(s->source, nullptr);
    for (batch &b : s->batches)
        freebatch(&b);
    for (batch *b : s->owned) {
        freebatch(b);
        delete b;
    }
    delete s;
}

void givebatch(readstate *s, batch *b)
{
    if (s->unbounded)
        return;
    std::lock_guard<std::mutex> guard(s->lock);
    s->spare.push_back(b);
    s->freed.notify_one();
}
