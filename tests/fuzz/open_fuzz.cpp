// The opener over any bytes, compressed or not, read from a file and from a
// pipe: never a crash or a hang; both reads give the same bytes and the same
// verdict; a stream whose read failed is never called whole, and a fault
// always has a reason; input that is no compressed format comes back
// exactly as it was.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "seqio/source/decode.h"
#include "seqio/seqio.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct verdict {
    std::string text;
    int whole;
    std::string reason;
};

// Reads the descriptor's input through seqopen, by its /proc path.
verdict readthrough(int fd)
{
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    FILE *in = seqopen(path.c_str());
    FUZZ_CHECK(in != nullptr);
    verdict result;
    char chunk[4099]; // not a divisor of any buffer size
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0)
        result.text.append(chunk, n);
    bool failed = ferror(in) != 0;
    const char *reason = nullptr;
    result.whole = seqclose(in, &reason);
    FUZZ_CHECK(result.whole == (failed ? 0 : 1));
    FUZZ_CHECK(result.whole == 1 || (reason != nullptr && reason[0] != '\0'));
    if (reason != nullptr)
        result.reason = reason;
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    int file = memfd_create("open_fuzz", MFD_CLOEXEC);
    FUZZ_CHECK(file >= 0);
    FUZZ_CHECK(write(file, data, size) == static_cast<ssize_t>(size));
    verdict fromfile = readthrough(file);
    close(file);

    int plain = recogniseformat(data, size < size_t{magic_length} ? static_cast<int>(size) : int{magic_length}) == plain_input;
    if (plain) {
        FUZZ_CHECK(fromfile.whole == 1);
        FUZZ_CHECK(fromfile.text.size() == size && memcmp(fromfile.text.data(), data, size) == 0);
    }

    // A pipe holds 64 KiB: all of a fuzzer's input is written before reading.
    int ends[2];
    if (size <= 65536 && pipe(ends) == 0) {
        bool written = write(ends[1], data, size) == static_cast<ssize_t>(size);
        close(ends[1]);
        if (written) {
            verdict frompipe = readthrough(ends[0]);
            FUZZ_CHECK(frompipe.text == fromfile.text);
            FUZZ_CHECK(frompipe.whole == fromfile.whole);
            FUZZ_CHECK(frompipe.reason == fromfile.reason);
        }
        close(ends[0]);
    }
    return 0;
}
