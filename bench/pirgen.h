// The benchmark's input: realistic PIR text from a fixed seed.
#ifndef BENCH_PIRGEN_H
#define BENCH_PIRGEN_H

#include <cstdint>
#include <cstdio>

// What writepir wrote.
struct pirsummary {
    long long entries;
    long long residues; // body letters, gap marks and numbers not counted
    long long bytes;
};

// The kinds of file writepir makes; every entry has the same identifier and
// title lines in all of them.
enum class pirshape {
    // Bodies of a few hundred residues (some thousands), each laid out in
    // one of the common ways: numbered lines, plain lines of 60 with gap
    // marks, or blocks of ten behind a blank ("default" to pirgen).
    mixed,
    // Entries of about 500 bytes whose bodies are numbered lines of five
    // blocks of ten residues: "   1 MKVLAAGIVG LLLAAGCSSS ...".
    numbered,
    // Bodies of 5500 to 6500 residues, all on one line with the "*".
    longline,
};

// Writes entries to out until at least bytes bytes are written (the last
// entry is completed). The same bytes, seed and shape give the same text on
// every machine: only integer arithmetic is used. Every entry is one that
// any PIR reader accepts: a ">P1;" or ">F1;" identifier line of at most 19
// characters, a title line, a body of 1 to 7998 upper-case residues laid
// out as shape says, and "*" at the end of its last line or alone on a line.
pirsummary writepir(FILE *out, long long bytes, uint64_t seed, pirshape shape = pirshape::mixed);

#endif
