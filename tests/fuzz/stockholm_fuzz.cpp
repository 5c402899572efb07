// The Stockholm reader over any bytes: the reader, read whole and in
// pieces, with and without limits, keeping letters or gaps, and the
// program's loop with --from stockholm give what a plain model of the
// Stockholm rules gives (alignment_model.h): entries, titles, messages,
// entries lost and status.
#include <cstdint>
#include <string>

#include "tests/fuzz/alignment_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkalignmentformat(std::string(reinterpret_cast<const char *>(data), size), STOCKHOLM_ENTRIES);
    return 0;
}
