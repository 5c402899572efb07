// xz, decoded with liblzma where the build has it (SEQIO_HAVE_LZMA).
#include "seqio/source/codec.h"

#ifdef SEQIO_HAVE_LZMA
#include <lzma.h>

#include <cstdint>
#include <cstdlib>

static void *startxz()
{
    lzma_stream *s = static_cast<lzma_stream *>(malloc(sizeof(lzma_stream)));
    if (s != nullptr)
        *s = LZMA_STREAM_INIT;
    return s;
}

static bool beginxz(void *state)
{
    // UINT64_MAX sets no memory limit. Flags 0 decode a single stream, so each stream ends with
    // LZMA_STREAM_END and is begun again on the same lzma_stream.
    return lzma_stream_decoder(static_cast<lzma_stream *>(state), UINT64_MAX, 0) == LZMA_OK;
}

static bool stepxz(void *state, codecstep *step)
{
    lzma_stream *s = static_cast<lzma_stream *>(state);
    s->next_in = step->in;
    // avail_in and avail_out are size_t here, so nothing needs clamping, unlike bzip2.
    s->avail_in = step->inlength;
    s->next_out = reinterpret_cast<uint8_t *>(step->out);
    s->avail_out = step->room;
    // LZMA_FINISH once no byte follows, so a stream cut short yields LZMA_BUF_ERROR rather than a
    // wait for more input.
    const lzma_ret ret = lzma_code(s, step->inputended ? LZMA_FINISH : LZMA_RUN);
    step->used = step->inlength - s->avail_in;
    switch (ret) {
    case LZMA_OK:
        break;
    case LZMA_STREAM_END:
        step->streamended = true;
        break;
    case LZMA_BUF_ERROR:
        // no progress was possible: the input ended inside the stream
        return datafault(step, "ends early");
    case LZMA_MEM_ERROR:
    case LZMA_MEMLIMIT_ERROR:
        return memoryshort(step);
    case LZMA_OPTIONS_ERROR:
        return datafault(step, "uses options this decoder does not support");
    default:
        return datafault(step, "is corrupt");
    }
    // made is reported only on success; every fault path returns before reaching it.
    step->made = step->room - s->avail_out;
    return true;
}

static void endxz(void *state)
{
    if (state == nullptr)
        return;
    // lzma_end releases liblzma's internal state; free then releases the struct that startxz
    // allocated.
    lzma_end(static_cast<lzma_stream *>(state));
    free(state);
}
#endif

const codec xzcodec = {
    "xz",
    {{6, {0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00}, {0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00}}},
    1,
    zeros_in_fours,
    "xz input needs pirclean built with liblzma (Debian package liblzma-dev)",
#ifdef SEQIO_HAVE_LZMA
    startxz, beginxz, stepxz, endxz,
    nullptr,
#else
    nullptr, nullptr, nullptr, nullptr, nullptr,
#endif
};
