// gzip, BGZF included (a BGZF file is gzip members one after another),
// decoded with ISA-L where the build has it (SEQIO_HAVE_ISAL).
#include "seqio/source/codec.h"

#ifdef SEQIO_HAVE_ISAL
#include <isa-l/igzip_lib.h>

#include <cstdint>
#include <cstdlib>

// The inflater, and what BGZF data must end with: its first member says
// whether the data is BGZF (the "BC" extra field), and BGZF ends with an
// empty member, its end-of-file block, which a file cut at a block
// boundary lacks.
struct gzipstate {
    inflate_state inflate;
    bool first;     // no member has begun yet
    bool bgzf;      // the first member is a BGZF block
    bool atstart;   // the member's first bytes are yet to come
    size_t made;    // bytes the member has made so far
    bool lastempty; // the last complete member made no bytes
};

static void *startgzip()
{
    gzipstate *s = static_cast<gzipstate *>(malloc(sizeof(gzipstate)));
    if (s != nullptr) {
        isal_inflate_init(&s->inflate);
        s->first = true;
        s->bgzf = false;
        s->lastempty = false;
    }
    return s;
}

static bool begingzip(void *state)
{
    gzipstate *s = static_cast<gzipstate *>(state);
    isal_inflate_reset(&s->inflate);
    s->inflate.crc_flag = ISAL_GZIP; // parse the header, check CRC-32 and length
    s->atstart = true;
    s->made = 0;
    return true;
}

// Whether a member's first bytes are a BGZF block's header: the extra
// field's flag, and its first subfield "BC".
static bool bgzfheader(const unsigned char *in, size_t length)
{
    return length >= 16 && (in[3] & 4) != 0 && in[12] == 'B' && in[13] == 'C';
}

static bool stepgzip(void *state, codecstep *step)
{
    gzipstate *g = static_cast<gzipstate *>(state);
    if (g->atstart) {
        if (g->first)
            g->bgzf = bgzfheader(step->in, step->inlength);
        g->first = g->atstart = false;
    }
    inflate_state *s = &g->inflate;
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
    g->made += step->made;
    if (step->streamended)
        g->lastempty = g->made == 0;
    return true;
}

static const char *unfinishedgzip(void *state)
{
    const gzipstate *s = static_cast<const gzipstate *>(state);
    return s->bgzf && !s->lastempty ? "is cut short (BGZF data without its end-of-file block)" : nullptr;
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
    startgzip, begingzip, stepgzip, endgzip, unfinishedgzip,
#else
    nullptr, nullptr, nullptr, nullptr, nullptr,
#endif
};
