// gzip, BGZF included (a BGZF file is gzip members one after another),
// decoded with ISA-L where the build has it (SEQIO_HAVE_ISAL).
#include "seqio/source/codec.h"

#ifdef SEQIO_HAVE_ISAL
#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <cstdlib>

static void *startgzip()
{
    inflate_state *s = static_cast<inflate_state *>(malloc(sizeof(inflate_state)));
    if (s != nullptr)
        isal_inflate_init(s);
    return s;
}

static bool begingzip(void *state)
{
    inflate_state *s = static_cast<inflate_state *>(state);
    isal_inflate_reset(s);
    s->crc_flag = ISAL_GZIP; // parse the header, check CRC-32 and length
    return true;
}

static bool stepgzip(void *state, codecstep *step)
{
    inflate_state *s = static_cast<inflate_state *>(state);
    s->next_in = const_cast<unsigned char *>(step->in);
    s->avail_in = step->inlength < UINT32_MAX ? step->inlength : UINT32_MAX;
    s->next_out = reinterpret_cast<unsigned char *>(step->out);
    s->avail_out = step->room < UINT32_MAX ? step->room : UINT32_MAX;
    const uint32_t given = s->avail_in, before = s->avail_out;
    const int ret = isal_inflate(s);
    step->used = given - s->avail_in;
    if (ret == ISAL_INCORRECT_CHECKSUM)
        return datafault(step, "is corrupt (checksum mismatch)");
    if (ret != ISAL_DECOMP_OK)
        return datafault(step, "is corrupt");
    step->streamended = s->block_state == ISAL_BLOCK_FINISH;
    step->made = before - s->avail_out;
    return true;
}

static void endgzip(void *state)
{
    free(state);
}
#endif

const codec gzipcodec = {
    "gzip",
    {{2, {0x1f, 0x8b}, {0x1f, 0x8b}}},
    1,
    zeros_at_end,
    "gzip input needs pirclean built with ISA-L (Debian package libisal-dev)",
#ifdef SEQIO_HAVE_ISAL
    startgzip, begingzip, stepgzip, endgzip,
#else
    nullptr, nullptr, nullptr, nullptr,
#endif
};
