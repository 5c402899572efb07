// zstd, decoded with libzstd where the build has it (SEQIO_HAVE_ZSTD).
// libzstd goes on with the next frame by itself and skips skippable frames.
#include "seqio/source/codec.h"

#ifdef SEQIO_HAVE_ZSTD
#include <zstd.h>
#include <zstd_errors.h>

static void *startzstd()
{
    ZSTD_DStream *z = ZSTD_createDStream();
    // Frames up to the format's largest window (2 GiB: zstd --long=31;
    // 1 GiB on 32-bit systems), not only libzstd's default of 128 MiB.
    const int largestwindow = sizeof(size_t) == 4 ? 30 : 31;
    if (z != nullptr && (ZSTD_isError(ZSTD_initDStream(z)) ||
                         ZSTD_isError(ZSTD_DCtx_setParameter(z, ZSTD_d_windowLogMax, largestwindow)))) {
        ZSTD_freeDStream(z);
        return nullptr;
    }
    return z;
}

static bool beginzstd(void *)
{
    return true;
}

static bool stepzstd(void *state, codecstep *step)
{
    ZSTD_inBuffer in = {step->in, step->inlength, 0};
    ZSTD_outBuffer out = {step->out, step->room, 0};
    const size_t ret = ZSTD_decompressStream(static_cast<ZSTD_DStream *>(state), &out, &in);
    step->used = in.pos;
    if (ZSTD_isError(ret) && ZSTD_getErrorCode(ret) == ZSTD_error_memory_allocation) {
        // The window a frame asks for could not be had.
        step->error = ENOMEM;
        snprintf(step->fault, sizeof step->fault,
                 "needs more memory for its window than can be had (written with zstd --long=N, it needs 2^N bytes)");
        return false;
    }
    if (ZSTD_isError(ret)) {
        step->error = EIO;
        snprintf(step->fault, sizeof step->fault, "is corrupt (%s)", ZSTD_getErrorName(ret));
        return false;
    }
    step->streamended = ret == 0;
    step->made = out.pos;
    return true;
}

static void endzstd(void *state)
{
    ZSTD_freeDStream(static_cast<ZSTD_DStream *>(state));
}
#endif

const codec zstdcodec = {
    "zstd",
    {{4, {0x28, 0xb5, 0x2f, 0xfd}, {0x28, 0xb5, 0x2f, 0xfd}}, {4, {0x50, 0x2a, 0x4d, 0x18}, {0x5f, 0x2a, 0x4d, 0x18}}},
    2,
    zeros_refused,
    "zstd input needs pirclean built with libzstd (Debian package libzstd-dev)",
#ifdef SEQIO_HAVE_ZSTD
    startzstd, beginzstd, stepzstd, endzstd,
    nullptr,
#else
    nullptr, nullptr, nullptr, nullptr, nullptr,
#endif
};
