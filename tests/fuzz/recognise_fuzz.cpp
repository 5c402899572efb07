// Recognition over any bytes:
// - it takes nothing: every byte is still to be read afterwards;
// - the answer is the same over a memory source and over a callback that
//   gives the bytes in pieces of any size;
// - a name says A2M or A3M only where the content says FASTA;
// - no byte at or past QV_LOOKAHEAD is looked at: the bytes placed just
//   below that bound, after lines that mark nothing, give the answer of
//   those bytes cut at the bound, whatever follows, and a callback is not
//   asked for bytes past it.
// The last bytes choose the name, the size of the pieces, what stands
// before the bytes and how far below the bound they begin.
#include <algorithm>
#include <cstring>
#include <string>

#include "seqio/seqio.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/pieces.h"

namespace {

entryformat inmemory(const std::string &text, const char *name)
{
    QVsource *source = QVsourcememory(text.data(), text.size(), name);
    FUZZ_CHECK(source != nullptr);
    const entryformat format = QVrecognise(source, name);
    FUZZ_CHECK(source->next == text.data() && source->end == text.data() + text.size());
    QVsourceclose(source, nullptr);
    return format;
}

// Over a callback in pieces of step bytes; *asked says how many bytes the
// source took from the callback.
entryformat inpieces(const std::string &text, const char *name, size_t step, size_t *asked)
{
    Pieces given = {&text, step};
    QVsource *source = QVsourcecallback(givepieces, &given, name);
    FUZZ_CHECK(source != nullptr);
    const entryformat format = QVrecognise(source, name);
    FUZZ_CHECK(source->error == 0);
    *asked = given.at;
    std::string rest;
    char buffer[4096];
    for (long n; (n = QVsourceread(source, buffer, sizeof buffer)) > 0;)
        rest.append(buffer, static_cast<size_t>(n));
    FUZZ_CHECK(rest == text);
    QVsourceclose(source, nullptr);
    return format;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzbytes bytes = {data, size};
    static const char *const names[] = {nullptr, "x.a3m", "y.A2M.gz", "z.fasta"};
    const char *name = names[take_number(bytes, 0, 3)];
    const size_t step = static_cast<size_t>(take_number(bytes, 1, 17));
    const int fillerkind = take_number(bytes, 0, 3);
    const size_t below = static_cast<size_t>(take_number(bytes, 0, 600));
    const std::string input = take_rest(bytes);

    size_t asked = 0;
    const entryformat format = inmemory(input, name);
    FUZZ_CHECK(format == inpieces(input, name, step, &asked));
    FUZZ_CHECK(format == inpieces(input, name, 1, &asked));
    FUZZ_CHECK(format == inpieces(input, name, input.size() + 1, &asked));
    const entryformat bycontent = inmemory(input, nullptr);
    if (bycontent != FASTA_ENTRIES)
        FUZZ_CHECK(format == bycontent);
    else if (name == names[1])
        FUZZ_CHECK(format == A3M_ENTRIES);
    else if (name == names[2])
        FUZZ_CHECK(format == A2M_ENTRIES);
    else
        FUZZ_CHECK(format == FASTA_ENTRIES);

    // The bytes near the end of the look.
    // Lines that mark nothing; long ones keep a run short.
    const std::string fillers[] = {"\n", std::string(999, ' ') + "\n", "; " + std::string(997, 'c') + "\n",
                                   "free text 1 " + std::string(987, 'x') + "\n"};
    const std::string &filler = fillers[fillerkind];
    std::string placed;
    // The bytes reach the bound, so that what follows them lies past it.
    const size_t start = QV_LOOKAHEAD - std::min(below, input.size());
    while (placed.size() < start)
        placed += filler;
    placed.resize(start);
    placed.back() = '\n';
    placed += input;
    const std::string cut = placed.substr(0, QV_LOOKAHEAD);
    const entryformat atbound = inmemory(cut, name);
    FUZZ_CHECK(atbound == inmemory(placed, name));
    FUZZ_CHECK(atbound == inmemory(cut + ">P1;T\ntitle\nMKV*\n", name));
    FUZZ_CHECK(atbound == inmemory(cut + "\nLOCUS       T\n", name));
    // In larger pieces, so that a run stays short (the unit tests give
    // such input one byte at a time).
    const size_t bigstep = step * 61;
    const std::string beyond = cut + std::string(4096, '\n');
    FUZZ_CHECK(atbound == inpieces(beyond, name, bigstep, &asked));
    FUZZ_CHECK(asked < QV_LOOKAHEAD + bigstep);
    return 0;
}
