// The record routines' own machinery (internal): the one reader of the
// process that gseq, getid and the others read through.
#ifndef SEQIO_RECORD_RECORD_H
#define SEQIO_RECORD_RECORD_H

#include <cstdio>

#include "seqio/seqio.h"

// The record routines' process-wide reader, over a FILE * source
// attached to in for the call; detach hands the position back.
QVreader *recordreader(FILE *in);
void detachrecordreader(QVreader *reader);

#endif
