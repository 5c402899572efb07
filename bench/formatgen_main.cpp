// formatgen: writes realistic input in a format beside PIR to standard
// output.
//
//   formatgen fastq|genbank BYTES [SEED] [--truth FILE]
//   formatgen stockholm|clustal ROWS COLUMNS [SEED] [--truth FILE]
//
// fastq: four-line records of 150-base reads, until at least BYTES bytes;
// genbank: GenBank records with a feature table of about twenty lines and
// their bases in ORIGIN, until at least BYTES bytes; stockholm and clustal:
// one alignment of ROWS rows of COLUMNS columns. The same arguments give
// the same bytes. --truth FILE writes one line per entry to FILE, in
// order: its identifier, a tab and its sequence (upper case, gaps as "-").
// A summary line, "ENTRIES entries RESIDUES residues BYTES bytes", goes to
// standard error. The status is 2 for a usage error and 1 when an output
// cannot be written.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/formatgen.h"

static const char usage[] = "usage: formatgen fastq|genbank BYTES [SEED] [--truth FILE]\n"
                            "       formatgen stockholm|clustal ROWS COLUMNS [SEED] [--truth FILE]\n";

// A whole number from low to high, or -1 when text is none.
static long long numberin(const char *text, long long low, long long high)
{
    char *end;
    errno = 0;
    long long number = strtoll(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < low || number > high)
        return -1;
    return number;
}

int main(int argc, char **argv)
{
    const char *positional[4] = {nullptr, nullptr, nullptr, nullptr};
    const char *truthname = nullptr;
    int npositional = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--truth") == 0 && i + 1 < argc) {
            truthname = argv[++i];
        } else if (npositional < 4 && strcmp(argv[i], "--truth") != 0) {
            positional[npositional++] = argv[i];
        } else {
            fputs(usage, stderr);
            return 2;
        }
    }
    if (npositional == 0) {
        fputs(usage, stderr);
        return 2;
    }
    const char *format = positional[0];
    const bool streamed = strcmp(format, "fastq") == 0 || strcmp(format, "genbank") == 0;
    const bool aligned = strcmp(format, "stockholm") == 0 || strcmp(format, "clustal") == 0;
    if (!streamed && !aligned) {
        fprintf(stderr, "formatgen: not a format: %s (fastq, genbank, stockholm or clustal)\n", format);
        return 2;
    }
    const int sizes = streamed ? 1 : 2;
    if (npositional < 1 + sizes || npositional > 2 + sizes) {
        fputs(usage, stderr);
        return 2;
    }
    long long size[2] = {0, 0};
    for (int i = 0; i < sizes; ++i) {
        size[i] = streamed ? numberin(positional[1 + i], 0, 1LL << 50) : numberin(positional[1 + i], 1, 1000000);
        if (size[i] < 0) {
            fprintf(stderr, "formatgen: not a %s: %s\n",
                    streamed ? "size in bytes" : i == 0 ? "number of rows (1 to 1000000)" : "number of columns (1 to 1000000)",
                    positional[1 + i]);
            return 2;
        }
    }
    uint64_t seed = 20240601;
    if (positional[1 + sizes] != nullptr) {
        char *end;
        errno = 0;
        seed = strtoull(positional[1 + sizes], &end, 10);
        if (errno != 0 || *end != '\0' || end == positional[1 + sizes]) {
            fprintf(stderr, "formatgen: not a seed: %s\n", positional[1 + sizes]);
            return 2;
        }
    }

    FILE *truth = nullptr;
    if (truthname != nullptr && (truth = fopen(truthname, "w")) == nullptr) {
        fprintf(stderr, "formatgen: %s: %s\n", truthname, strerror(errno));
        return 1;
    }
    formatsummary summary;
    if (strcmp(format, "fastq") == 0)
        summary = writefastq(stdout, truth, size[0], seed);
    else if (strcmp(format, "genbank") == 0)
        summary = writegenbank(stdout, truth, size[0], seed);
    else
        summary = writealignment(stdout, truth,
                                 strcmp(format, "stockholm") == 0 ? alignmentlayout::stockholm : alignmentlayout::clustal,
                                 static_cast<int>(size[0]), static_cast<int>(size[1]), seed);
    if (fflush(stdout) != 0 || ferror(stdout)) {
        perror("formatgen: writing output");
        return 1;
    }
    if (truth != nullptr && (ferror(truth) || fclose(truth) != 0)) {
        fprintf(stderr, "formatgen: %s: %s\n", truthname, strerror(errno));
        return 1;
    }
    fprintf(stderr, "%lld entries %lld residues %lld bytes\n", summary.entries, summary.residues, summary.bytes);
    return 0;
}
