// bzip2, decoded with libbz2 where the build has it (SEQIO_HAVE_BZ2).
#include "seqio/source/codec.h"

#ifdef SEQIO_HAVE_BZ2
#include <bzlib.h>

#include <climits>
#include <cstdlib>
#include <cstring>

// Per-stream decoder state. started records whether stream holds libbz2's state, so beginbzip2 can
// end it before starting the next stream, and endbzip2 knows whether to end it at all.
struct bzip2state {
    bz_stream stream;
    bool started; // stream holds libbz2's state, which BZ2_bzDecompressEnd releases
};

static void *startbzip2()
{
    // calloc zeroes started, so the first beginbzip2 does not call BZ2_bzDecompressEnd on state
    // that was never set up.
    return calloc(1, sizeof(bzip2state));
}

static bool beginbzip2(void *state)
{
    bzip2state *b = static_cast<bzip2state *>(state);
    if (b->started)
        BZ2_bzDecompressEnd(&b->stream);
    memset(&b->stream, 0, sizeof b->stream);
    // Verbosity 0 and small 0 are libbz2's defaults. A failed init leaves started false, so later
    // calls do not end it.
    b->started = BZ2_bzDecompressInit(&b->stream, 0, 0) == BZ_OK;
    return b->started;
}

static bool stepbzip2(void *state, codecstep *step)
{
    bz_stream *s = &static_cast<bzip2state *>(state)->stream;
    s->next_in = const_cast<char *>(reinterpret_cast<const char *>(step->in));
    // bz_stream counts are unsigned int. A longer piece or room is given only in part, and used
    // and made report what was actually taken and written.
    s->avail_in = step->inlength < UINT_MAX ? step->inlength : UINT_MAX;
    s->next_out = step->out;
    s->avail_out = step->room < UINT_MAX ? step->room : UINT_MAX;
    const unsigned given = s->avail_in, before = s->avail_out;
    const int ret = BZ2_bzDecompress(s);
    // used is set before the fault checks, so the caller knows how much input a failing step
    // consumed.
    step->used = given - s->avail_in;
    if (ret == BZ_MEM_ERROR)
        return memoryshort(step);
    if (ret != BZ_OK && ret != BZ_STREAM_END)
        return datafault(step, "is corrupt");
    // After BZ_STREAM_END, beginbzip2 must run again before the next concatenated stream can be
    // decoded.
    step->streamended = ret == BZ_STREAM_END;
    step->made = before - s->avail_out;
    return true;
}

static void endbzip2(void *state)
{
    bzip2state *b = static_cast<bzip2state *>(state);
    // Accepts null, as the codec contract requires.
    if (b != nullptr && b->started)
        BZ2_bzDecompressEnd(&b->stream);
    free(b);
}
#endif

const codec bzip2codec = {
    "bzip2",
    {{4, {'B', 'Z', 'h', '1'}, {'B', 'Z', 'h', '9'}}},
    1,
    zeros_refused,
    "bzip2 input needs pirclean built with libbz2 (Debian package libbz2-dev)",
#ifdef SEQIO_HAVE_BZ2
    startbzip2, beginbzip2, stepbzip2, endbzip2,
    nullptr,
#else
    nullptr, nullptr, nullptr, nullptr, nullptr,
#endif
};
