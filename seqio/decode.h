// Compressed input (internal to seqio): recognising a format by its first
// bytes, and decoding gzip, zstd, xz and bzip2 from a file descriptor, each
// where the build has its library (see seqdecoders in seqio.h).
//
// A decoder reads its input with read(2) from the descriptor it is given,
// after first serving the bytes that were already taken from it to recognise
// the format. It never releases or closes the descriptor. Everything it
// allocates is released by enddecoder.
#ifndef SEQIO_DECODE_H
#define SEQIO_DECODE_H

#include <cstddef>
#include <sys/types.h>

enum inputformat { plain_input, gzip_input, zstd_input, xz_input, bzip2_input };

// The longest magic number: as many first bytes as recognising needs.
enum { magic_length = 6 };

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

// A decoder of format reading fd; the length bytes at head, already read
// from fd, come first. Returns null with errno ENOMEM when its state cannot
// be allocated. For a format this build cannot decode, the decoder fails at
// the first decodeinto with cannotdecode's reason. Release it with
// enddecoder.
decoder *startdecoder(inputformat format, int fd, const unsigned char *head, int length);

// Decodes into out until size bytes are written, the data ends or a fault is
// found. Returns the number of bytes written when it is above 0; 0 when the
// data ended cleanly and everything was written; -1 on a fault. Bytes
// decoded before a fault are returned first; every call after the fault
// returns -1 again. After a -1, decodereason tells what went wrong.
ssize_t decodeinto(decoder *d, char *out, size_t size);

// A short text saying why decodeinto failed ("gzip data ends early"); it
// lives as long as the decoder.
const char *decodereason(const decoder *d);

// Releases the decoder and everything it holds (not the descriptor).
void enddecoder(decoder *d);

#endif
