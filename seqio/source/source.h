// What the byte sources give the rest of seqio beyond seqio.h (internal):
// the row that each kind of source is, the line count of the bytes taken,
// and the FILE * source's hooks for the record routines.
#ifndef SEQIO_SOURCE_SOURCE_H
#define SEQIO_SOURCE_SOURCE_H

#include <cstdio>
#include <sys/types.h>

#include "seqio/seqio.h"

struct sourcestate;

// What a kind's read returns at the clean end of data that a fault follows
// (see QVsource's trailingerror).
enum { trailing_fault = -2 };

// What sets one kind of source apart from the others (descriptor,
// callback, decoder and read-ahead in source.cpp, memory there too, FILE *
// in stdiofile.cpp); one constant row each. The rest is shared: the own
// buffer that refill fills, looking ahead, reading, the verdict at close.
struct sourcekind {
    // The source's QVsource hooks: how bytes come in hand, and what closing
    // releases (the source below included).
    bool (*refill)(QVsource *source, size_t want);
    void (*release)(QVsource *source);
    // Null for the kinds without a sourcestate (memory, FILE *) and for
    // read-ahead, whose thread reads the source below it.
    // read: up to room bytes of the kind's origin at into, on the thread
    // that reads or on a reading thread; the count above 0, 0 at the end of
    // the data, -1 on a failure with *error and, where the kind has a text,
    // *why set; trailing_fault (a decoder) at the clean end of data that a
    // fault follows, *error and *why set as for a failure.
    long (*read)(sourcestate *state, char *into, size_t room, int *error, const char **why);
    // wake: makes a read of the kind that waits (on a pipe) end at once as
    // if the data ended, so that closing never waits for a writer; null
    // where reads never wait long.
    void (*wake)(sourcestate *state);
    // aheadpays: whether a second thread reading the origin pays: a regular
    // file with least bytes left, or (with pipes) a pipe or a terminal,
    // whose reads it then makes wakeable. Null: never (a callback runs on
    // the caller's thread).
    bool (*aheadpays)(sourcestate *state, off_t least, bool pipes);
};

// How many line feeds the n bytes at p hold, counted with the widest
// instructions the processor has.
size_t countlinefeeds(const char *p, size_t n);

// Each line counter by itself, for tests: 0 byte by byte, 1 SSE2, 2 AVX2,
// 3 AVX-512; null where this build or this processor has none.
using linecounter = size_t (*)(const char *p, size_t n);
linecounter linecounterat(int level);

// Counts the line feeds among the bytes taken since the last count (from
// source->counted up to source->next) into source->linefeeds.
void countlines(QVsource *source);

// Where the source's next byte stands in the data: the bytes taken before
// it (see QVsource's countedbytes). Only once a reader's first look has
// set counted.
inline unsigned long long sourceoffset(const QVsource *source)
{
    return source->countedbytes + static_cast<size_t>(source->next - source->counted);
}

// Where a reader counts later (countlater): the bytes taken are given up
// uncounted, to be read again from the file when a line is asked for, and
// a mark among them is kept as its place in the data.
void giveupuncounted(QVsource *source);

// source->refill for the readers: the bytes taken are counted first, since
// a refill may give them up (or left for later, as giveupuncounted says).
inline bool refillsource(QVsource *source, size_t want)
{
    if (source->countlater)
        giveupuncounted(source);
    else
        countlines(source);
    const bool more = source->refill(source, want);
    source->counted = source->next;
    return more;
}

// From here on every CR of the source, in hand or to come, is a line feed
// (input whose lines end in CR alone). Returns false, changing nothing, for
// a FILE * source, or when memory is short (a memory source reads a copy).
bool endlinesatcr(QVsource *source);

// Points a detached FILE * source at another stream.
void retargetfile(QVsource *source, FILE *in);

// Whether source is a FILE * source (its read errors stay on the stream).
bool QVsourceisfile(const QVsource *source);

#endif
