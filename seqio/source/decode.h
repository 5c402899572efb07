// Compressed input (internal to seqio): recognising a format by its first
// bytes, and decoding it from a byte source through its codec's row
// (codec.h), where the build has the codec's library (see seqdecoders in
// seqio.h).
//
// A decoder reads its compressed bytes from the source it is given (owned
// by the caller, never released here) and takes from it, by advancing
// source->next, exactly the bytes it has decoded or skipped; nothing else
// takes bytes from that source while the decoder reads it. It keeps no
// pointer into the source's window from one step to the next: each step
// looks afresh where source->next stands, so a refill may move the window.
// Its library gets the input in pieces of 128 KiB (fewer only at the end
// of the data), cut at the same places whatever chunks the source delivers
// as long as the source can bring 128 KiB in hand: the same bytes get the
// same verdict from a file, a pipe or a callback. Everything it allocates
// is released by enddecoder.
#ifndef SEQIO_DECODE_H
#define SEQIO_DECODE_H

#include <cstddef>
#include <sys/types.h>

#include "seqio/source/codec.h"

struct QVsource;

// The compressed formats, in the order of the codecs' table in decode.cpp
// (the order they are recognised in and seqdecoders names them).
enum inputformat { plain_input, gzip_input, zstd_input, xz_input, bzip2_input, inputformat_count };

// True while the length bytes at start could still be the beginning of a
// magic number and more bytes would be needed to tell (true for length 0).
bool couldbemagic(const unsigned char *start, int length);

// The format whose magic number the length bytes at start begin with;
// plain_input when none matches.
inputformat recogniseformat(const unsigned char *start, int length);

// The name of a compressed format for messages ("gzip"); "plain" for plain.
const char *formatname(inputformat format);

// Why this build cannot decode format ("gzip input needs pirclean built
// with ISA-L (Debian package libisal-dev)"), or null when it can (always
// for plain_input). The text is static.
const char *cannotdecode(inputformat format);

struct decoder;

// A decoder of format reading input, which must stand at the first byte of
// the compressed data (recognising the format looks at the first bytes
// without taking them). Returns null with errno ENOMEM when its state
// cannot be allocated, EINVAL for plain_input. For a format this build
// cannot decode, the decoder fails at the first decodeinto with
// cannotdecode's reason. Release it with enddecoder.
decoder *startdecoder(inputformat format, QVsource *input);

// Decodes into out until size bytes are written, the data ends or a fault is
// found. Returns the number of bytes written when it is above 0; 0 when the
// data ended cleanly and everything was written; -1 on a fault. Bytes
// decoded before a fault are returned first; every call after the fault
// returns -1 again. After a -1, decodereason and decodeerrno tell what went
// wrong.
ssize_t decodeinto(decoder *d, char *out, size_t size);

// A short text saying why decodeinto failed ("gzip data ends early", or the
// input source's own reason when it failed); it lives as long as the
// decoder. "" while it has not failed.
const char *decodereason(const decoder *d);

// The errno value of the failure: the input source's error when the source
// failed, ENOMEM when memory ran short, and EIO for a fault in the data
// (corrupt, ends early, followed by other data) and for a format this build
// cannot decode. 0 while it has not failed.
int decodeerrno(const decoder *d);

// Whether the fault decodeinto met follows the data's last complete
// member, frame or stream (other bytes follow it): every byte decoded
// before it is whole.
bool decodefaultfollowsend(const decoder *d);

// Releases the decoder and everything it holds (not the input source).
void enddecoder(decoder *d);

#endif
