// What the byte sources give the rest of seqio beyond seqio.h (internal):
// the FILE * source's hooks for the record routines.
#ifndef SEQIO_SOURCE_SOURCE_H
#define SEQIO_SOURCE_SOURCE_H

#include <cstdio>

#include "seqio/seqio.h"

// Points a detached FILE * source at another stream.
void retargetfile(QVsource *source, FILE *in);

// Whether source is a FILE * source (its read errors stay on the stream).
bool QVsourceisfile(const QVsource *source);

#endif
