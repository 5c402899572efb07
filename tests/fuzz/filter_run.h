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

// The loop over a reader of the input's bytes as the program sets one up
// (its limits from options when they say so), writing into a stream.
inline filterrun run_filter(const std::string &input, const filteroptions &options)
{
    filterrun result;
    QVsource *in = QVsourcememory(input.data(), input.size(), "-");
    char *written = nullptr;
    size_t written_size = 0;
    FILE *out = open_memstream(&written, &written_size);
    if (in == nullptr || out == nullptr)
        abort();
    caught_stderr caught;
    catch_stderr(caught);
    QVreader reader;
    QVreaderinit(&reader, in, options.from, options.keep);
    if (options.limits) {
        reader.maxid = options.maxid;
        reader.maxtitle = options.maxtitle;
        reader.maxlength = options.maxlength;
    }
    QVsink sink;
    QVsinkfile(&sink, out);
    filtercounts counts = {};
    result.status = filterreader(&reader, &sink, &options, &counts);
    QVreaderclose(&reader, nullptr);
    result.messages = release_stderr(caught);
    QVsourceclose(in, nullptr);
    fclose(out);
    result.output.assign(written, written_size);
    free(written);
    return result;
}

// The limits the program had before it kept everything whole: identifier
// lines of 19 characters, titles of 499, bodies of 7998 residues.
inline filteroptions oldlimits(entryformat from)
{
    filteroptions options = {};
    options.write.width = -1;
    options.from = from;
    options.limits = true;
    options.maxid = 19;
    options.maxtitle = 499;
    options.maxlength = 7998;
    return options;
}

// Whether the reader takes input as blank (no entries, and nothing to
// say): white space only, all of it within the reader's first look.
inline bool blankinput(const std::string &input)
{
    return input.size() < 64 * 1024 && input.find_first_not_of(" \t\n\r\f\v") == std::string::npos;
}

#endif
