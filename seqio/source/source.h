// What the byte sources give the rest of seqio beyond seqio.h (internal):
// the line count of the bytes taken, and the FILE * source's hooks for the
// record routines.
#ifndef SEQIO_SOURCE_SOURCE_H
#define SEQIO_SOURCE_SOURCE_H

#include <cstdio>

#include "seqio/seqio.h"

// Counts the line feeds among the bytes taken since the last count (from
// source->counted up to source->next) into source->linefeeds.
void countlines(QVsource *source);

// source->refill for the readers: the bytes taken are counted first, since
// a refill may give them up.
inline bool refillsource(QVsource *source, size_t want)
{
    countlines(source);
    const bool more = source->refill(source, want);
    source->counted = source->next;
    return more;
}

// Points a detached FILE * source at another stream.
void retargetfile(QVsource *source, FILE *in);

// Whether source is a FILE * source (its read errors stay on the stream).
bool QVsourceisfile(const QVsource *source);

#endif
