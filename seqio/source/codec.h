// The compressed formats as rows (internal to seqio): each codec is one
// plain struct of data and functions in a file of its own (codec_gzip.cpp,
// codec_zstd.cpp, codec_xz.cpp, codec_bzip2.cpp), and decode.cpp walks
// the rows to recognise a format and drives a row's functions to decode it.
//
// A row exists whether or not the build has its library: without it the
// functions are null, and the row still gives the magic numbers (its input
// is recognised, then refused with the row's needs text rather than read
// as text).
#ifndef SEQIO_SOURCE_CODEC_H
#define SEQIO_SOURCE_CODEC_H

#include <cerrno>
#include <cstddef>
#include <cstdio>

// The longest magic number: as many first bytes as recognising needs.
enum { magic_length = 6 };

// The first bytes of a stream, each a range: zstd's skippable frames
// (0x184D2A50 to 0x184D2A5F) and bzip2's block size digit need one.
struct magicnumber {
    int length;
    unsigned char low[magic_length];
    unsigned char high[magic_length];
};

// What may follow a complete member, frame or stream besides the next one:
// nothing; zero bytes at the very end only (gzip: the padding that tape
// and archive tools add); zero bytes in multiples of four, between streams
// too (xz's stream padding).
enum trailingzeros { zeros_refused, zeros_at_end, zeros_in_fours };

// One call of a codec's step: the input piece and the room for output go
// in; what was used and made, and a fault, come out.
struct codecstep {
    const unsigned char *in;
    size_t inlength;
    bool inputended; // no byte follows the piece: the data ends there
    char *out;
    size_t room;
    size_t used; // input bytes the step took
    size_t made; // bytes it wrote at out
    bool streamended; // the member, frame or stream is complete
    // On a fault: ENOMEM, or EIO with what is wrong with the data, worded
    // to follow "<name> data " ("is corrupt (checksum mismatch)"); ENOMEM
    // may say what the data needs the memory for the same way.
    int error;
    char fault[120];
};

// Marks a fault of the data in step; returns false for the step to return.
inline bool datafault(codecstep *step, const char *what)
{
    step->error = EIO;
    snprintf(step->fault, sizeof step->fault, "%s", what);
    return false;
}

inline bool memoryshort(codecstep *step)
{
    step->error = ENOMEM;
    return false;
}

struct codec {
    const char *name; // for messages and seqdecoders: "gzip"
    magicnumber magics[2];
    int magiccount;
    trailingzeros zeros;
    // Why a build without the library cannot decode the format: "gzip input
    // needs pirclean built with ISA-L (Debian package libisal-dev)".
    const char *needs;
    // Null when the build lacks the library. start returns the codec's
    // state (null when memory is short), which end releases (end takes
    // null too); begin sets it up for the next member, frame or stream
    // (false when memory is short); step decodes once from the piece into
    // the room, and returns false on a fault.
    void *(*start)();
    bool (*begin)(void *state);
    bool (*step)(void *state, codecstep *step);
    void (*end)(void *state);
    // At the clean end of the data (its last stream complete): null, or
    // what the data still lacks, worded as a fault ("is cut short (...)").
    // Null for formats whose last stream is all they need.
    const char *(*unfinished)(void *state);
};

// The rows, each defined in its codec's file.
extern const codec gzipcodec, zstdcodec, xzcodec, bzip2codec;

#endif
