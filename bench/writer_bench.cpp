// Micro-benchmarks of the entry writer: QVwriteentry through a FILE sink
// into /dev/null, beside the floor of writing the same bytes, made ready
// beforehand, with one fwrite per entry. Entries of several shapes: short
// and typical bodies on one line, long ones, and lines of 60 and 10.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DPIRCLEAN_BENCH=ON
//   cmake --build build-bench -j2 --target writer_bench && build-bench/bench/writer_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "seqio/seqio.h"

namespace {

struct shape {
    size_t residues;
    outputformat format;
    int width;
};

const shape shapes[] = {
    {50, PIR_OUTPUT, 0},  {780, PIR_OUTPUT, 0},    {100000, PIR_OUTPUT, 0},
    {300, PIR_OUTPUT, 10}, {50, FASTA_OUTPUT, 60}, {100000, FASTA_OUTPUT, 60},
};

bool appendto(void *context, const char *bytes, size_t n, int *)
{
    static_cast<std::string *>(context)->append(bytes, n);
    return true;
}

// One entry of the shape, over strings that live as long as it, and the
// bytes it is written as.
struct sample {
    std::string body;
    entryview view = {};
    QVwriteoptions options = {};
    std::string written;

    explicit sample(const shape &s) : body(" ")
    {
        for (size_t i = 0; i < s.residues; ++i)
            body += "ACDEFGHIKLMNPQRSTVWY"[i % 20];
        view.id = "sp|P12345|ABC_HUMAN";
        view.idlength = 19;
        view.title = "some protein description of typical length";
        view.titlelength = 43;
        view.body = body.c_str() + 1;
        view.bodylength = s.residues;
        options.format = s.format;
        options.width = s.width;
        QVsink collect;
        QVsinkfunction(&collect, appendto, &written);
        if (QVwriteentry(&collect, &options, &view) != 1)
            abort();
    }
};

FILE *devnull()
{
    static char buffer[1 << 16];
    FILE *out = fopen("/dev/null", "w");
    if (out == nullptr)
        abort();
    setvbuf(out, buffer, _IOFBF, sizeof buffer);
    return out;
}

void label(benchmark::State &state, const shape &s)
{
    state.SetLabel(std::string(s.format == PIR_OUTPUT ? "PIR" : "FASTA") + " width " + std::to_string(s.width) +
                   ", " + std::to_string(s.residues) + " residues");
}

void WriteEntry(benchmark::State &state)
{
    const shape &s = shapes[state.range(0)];
    sample entry(s);
    FILE *out = devnull();
    QVsink sink;
    QVsinkfile(&sink, out);
    size_t bytes = 0;
    for (auto _ : state) {
        if (QVwriteentry(&sink, &entry.options, &entry.view) != 1)
            state.SkipWithError("the sink failed");
        bytes += entry.written.size();
    }
    fclose(out);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    label(state, s);
}

// The floor: the entry's bytes, written once beforehand, in one fwrite.
void WriteReadyBytes(benchmark::State &state)
{
    const shape &s = shapes[state.range(0)];
    sample entry(s);
    const std::string &ready = entry.written;
    FILE *out = devnull();
    size_t bytes = 0;
    for (auto _ : state) {
        fwrite_unlocked(ready.data(), 1, ready.size(), out);
        bytes += ready.size();
    }
    fclose(out);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    label(state, s);
}

BENCHMARK(WriteEntry)->DenseRange(0, std::size(shapes) - 1);
BENCHMARK(WriteReadyBytes)->DenseRange(0, std::size(shapes) - 1);

} // namespace

BENCHMARK_MAIN();
