// The MSF reader over any bytes: the reader, read whole and in pieces,
// with and without limits, keeping letters or gaps, and the program's loop
// with --from msf give what a plain model of the MSF rules gives
// (alignment_model.h): entries, messages, entries lost and status.
#include <cstdint>
#include <string>

#include "tests/fuzz/alignment_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    checkalignmentformat(std::string(reinterpret_cast<const char *>(data), size), MSF_ENTRIES);
    return 0;
}
