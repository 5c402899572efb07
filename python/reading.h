// The reading side of pirclean.read (internal to the module): a reader's
// state shared by its reading thread and the thread that iterates, the
// batches that carry entries from one to the other, and the reading
// thread's routines (reading.cpp). The reading thread never touches a
// Python object.
#ifndef PYTHON_READING_H
#define PYTHON_READING_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <pthread.h>
#include <sys/types.h>

#include "seqio/seqio.h"

// Bytes of entries in a batch, and batches in flight: a batch is taken
// over in one lock, and the four hold the reader's memory to 1 MiB beside
// the entry it is reading.
inline constexpr size_t batch_bytes = 256 * 1024;
inline constexpr size_t batch_entries = 8192;
enum { batch_count = 4 };

// A message the reader sent, held until the entry it is about is yielded
// (or the input is done).
struct heldmessage {
    QVmessagekind kind;
    bool hasid;
    std::string id;
    std::string text;
    size_t entry; // the entry of its batch that it is about
    long ordinal; // the number of the entry it is about in its source (0: none)
    bool lost;    // it is about an entry that is not given out
    unsigned long line; // the input line where its entry (or the lines it is about) begins, 0 for none
    unsigned long lastline; // the last line it is about (line where it is about one), 0 for none
    bool placed;            // it names its lines before its text
};

struct batchentry {
    const char *id, *title, *seq;
    size_t idlength, titlelength, seqlength;
    char type[3];
    const char *qual; // null: none (any format but FASTQ)
    size_t quallength;
};

struct batch {
    char *arena; // the entries' bytes
    size_t capacity, used;
    std::vector<batchentry> entries;
    std::vector<heldmessage> warnings; // in order of their entries
    bool lent;                         // its one entry lies in the reader's buffers
};

// What the iterating thread and the reading thread share. Fields under
// "shared" are guarded by lock.
struct readstate {
    QVsource *source;
    QVreader reader;
    QVwaker waker; // wakes a read of a path's source that waits on a pipe or a terminal
    std::string sourcename; // the source's name as the reader's rules see it
    bool named;
    bool unbounded; // read everything at once, on the calling thread (preparsed)
    pthread_t thread;
    bool threadstarted;
    pid_t process; // the process whose threads read: a child made by fork has none of them
    unsigned forks; // forkcount() when it was made: another count says this is such a child

    // Written by the reading thread only.
    batch *filling;
    std::vector<heldmessage> pending;  // the messages of the read under way
    std::vector<heldmessage> about;    // those about the entry it returned
    bool sinkfull;                    // a message could not be held: memory ran short

    // shared
    std::mutex lock;
    std::condition_variable posted; // a batch, a request or the end, for the iterating thread
    std::condition_variable freed;  // a batch given back, a request served, or stopping
    batch batches[batch_count];
    std::deque<batch *> full, spare;
    std::vector<batch *> owned; // every batch made (unbounded)
    bool done;
    std::atomic<bool> stopping;
    const char *format; // the format read, once known
    // A read asked of the Python file object.
    bool requested, served;
    char *into;
    size_t room;
    long got;
    // The end, for the iterating thread once done is set.
    std::vector<heldmessage> errors;
    bool failed;
    int error;
    std::string reason;
};

// Reads every entry of the source into batches, until its end, a failure,
// or stopping; then sets done. Runs on the reading thread (readingthread)
// or, for a state read unbounded, on the caller's.
void readall(readstate *s);
void *readingthread(void *state);

// The message sink of a state's reader.
void holdmessage(void *context, const QVmessage *message);

// What a path's source calls before its read waits on a pipe or a
// terminal: the batch filled so far goes to the iterating thread.
void beforewaiting(void *context);

// The read function of a Python file object's source, read by the
// iterating thread on request.
long readfileobject(void *context, char *into, size_t room, int *error, const char **reason);

// Gives a batch whose entries were built back to the reading thread.
void givebatch(readstate *s, batch *b);

// Releases the reader, the source, the descriptors and every batch of a
// state whose reading thread has ended (or never ran), and the state.
void releasestate(readstate *s);

#endif
