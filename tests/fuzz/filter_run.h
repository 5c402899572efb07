// The program's loop over bytes in memory, for the fuzz targets that hold
// it to a model: what it wrote, what it said and its status.
#ifndef TESTS_FUZZ_FILTER_RUN_H
#define TESTS_FUZZ_FILTER_RUN_H

#include <cstdlib>
#include <string>

#include "filter/filter.h"
#include "tests/fuzz/fuzz_input.h"

struct filterrun {
    std::string output;
    std::string messages;
    int status = 0;
};

inline filterrun run_filter(const std::string &input, const filteroptions &options)
{
    filterrun result;
    FILE *in = stream_over(input);
    char *written = nullptr;
    size_t written_size = 0;
    FILE *out = open_memstream(&written, &written_size);
    if (out == nullptr)
        abort();
    caught_stderr caught;
    catch_stderr(caught);
    filtercounts counts = {};
    result.status = filterstream(in, out, &options, &counts);
    result.messages = release_stderr(caught);
    fclose(in);
    fclose(out);
    result.output.assign(written, written_size);
    free(written);
    return result;
}

#endif
