// The encoders of the libraries that seqio decodes with, for the tests that
// make compressed inputs in memory: only those of the formats the build has
// (SEQIO_HAVE_ISAL and the like, as seqio was built).
#ifndef TESTS_SUPPORT_ENCODERS_H
#define TESTS_SUPPORT_ENCODERS_H

#include <gtest/gtest.h>

#ifdef SEQIO_HAVE_BZ2
#include <bzlib.h>
#endif
#ifdef SEQIO_HAVE_ISAL
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#endif
#ifdef SEQIO_HAVE_LZMA
#include <lzma.h>
#endif
#ifdef SEQIO_HAVE_ZSTD
#include <zstd.h>
#endif

#include <cstdint>
#include <string>
#include <vector>

#ifdef SEQIO_HAVE_ISAL
inline std::string deflated(const std::string &text, uint16_t wrapper)
{
    isal_zstream z;
    isal_deflate_init(&z);
    std::vector<uint8_t> level(ISAL_DEF_LVL1_DEFAULT);
    z.level = 1;
    z.level_buf = level.data();
    z.level_buf_size = level.size();
    z.gzip_flag = wrapper;
    z.end_of_stream = 1;
    z.next_in = reinterpret_cast<uint8_t *>(const_cast<char *>(text.data()));
    z.avail_in = text.size();
    std::string out(text.size() + 65536, '\0');
    z.next_out = reinterpret_cast<uint8_t *>(out.data());
    z.avail_out = out.size();
    EXPECT_EQ(COMP_OK, isal_deflate(&z));
    EXPECT_EQ(ZSTATE_END, z.internal_state.state);
    out.resize(z.total_out);
    return out;
}

inline std::string gzipped(const std::string &text)
{
    return deflated(text, IGZIP_GZIP);
}

inline std::string littleendian(uint32_t value, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; i++)
        out += static_cast<char>(value >> (8 * i));
    return out;
}

// BGZF: gzip members of at most 64 KiB of text, each with the "BC" extra
// field giving its size, and the empty member that marks the end.
inline std::string bgzf(const std::string &text)
{
    std::string out;
    for (size_t at = 0; at < text.size(); at += 60000) {
        std::string piece = text.substr(at, 60000);
        std::string body = deflated(piece, IGZIP_DEFLATE);
        std::string header("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0", 16);
        header += littleendian(header.size() + 2 + body.size() + 8 - 1, 2);
        auto crc = crc32_gzip_refl(0, reinterpret_cast<const unsigned char *>(piece.data()), piece.size());
        out += header + body + littleendian(crc, 4) + littleendian(piece.size(), 4);
    }
    out += std::string("\x1f\x8b\x08\x04\0\0\0\0\0\xff\x06\0BC\x02\0\x1b\0\x03\0\0\0\0\0\0\0\0\0", 28);
    return out;
}
#endif

#ifdef SEQIO_HAVE_ZSTD
inline std::string zstded(const std::string &text)
{
    ZSTD_CCtx *context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    size_t n = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
    ZSTD_freeCCtx(context);
    EXPECT_FALSE(ZSTD_isError(n));
    out.resize(n);
    return out;
}
#endif

#ifdef SEQIO_HAVE_LZMA
inline std::string xzed(const std::string &text)
{
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    size_t n = 0;
    EXPECT_EQ(LZMA_OK, lzma_easy_buffer_encode(0, LZMA_CHECK_CRC64, nullptr,
                                               reinterpret_cast<const uint8_t *>(text.data()), text.size(),
                                               reinterpret_cast<uint8_t *>(out.data()), &n, out.size()));
    out.resize(n);
    return out;
}
#endif

#ifdef SEQIO_HAVE_BZ2
inline std::string bzipped(const std::string &text)
{
    std::string out(text.size() + text.size() / 100 + 600, '\0');
    unsigned n = out.size();
    // Blocks of 100 kB, so that the sample spans many.
    EXPECT_EQ(BZ_OK, BZ2_bzBuffToBuffCompress(out.data(), &n, const_cast<char *>(text.data()), text.size(), 1, 0, 0));
    out.resize(n);
    return out;
}
#endif

#endif
