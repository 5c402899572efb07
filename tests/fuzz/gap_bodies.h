// The gap class held to the letters class over the same bytes, for the
// fuzz targets of the formats that read both.
#ifndef TESTS_FUZZ_GAP_BODIES_H
#define TESTS_FUZZ_GAP_BODIES_H

#include <cstdio>
#include <string>

#include "seqio/seqio.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/entries.h"
#include "tests/support/pieces.h"

// Every entry read with the gap class against the same entry read for
// letters, in one format, by two readers read in turn (one over the bytes
// in pieces of 3, one over them in memory): a body of the first holds only
// letters and "-", "." and "/", and without those marks it is the body of
// the second; the first reader's view stays intact while the second reads.
// With sameentries both give the same entries, by identifier, and lose as
// many; without, the check ends at the first entry that either reader does
// not give, or gives cut.
inline void checkgapbodies(const std::string &given, entryformat format, bool sameentries)
{
    // Both readers get the text that input of CR line ends is read as.
    const std::string input = crlines(given);
    Pieces pieces = {&input, 3};
    QVsource *gapsource = QVsourcecallback(givepieces, &pieces, "gaps");
    QVsource *plainsource = QVsourcememory(input.data(), input.size(), "letters");
    FUZZ_CHECK(gapsource != nullptr && plainsource != nullptr);
    QVreader gapped, letters;
    QVreaderinit(&gapped, gapsource, format, KEEP_GAPS);
    QVreaderinit(&letters, plainsource, format, KEEP_LETTERS);
    std::string ignored;
    gapped.sink = letters.sink = keepmessagetexts;
    gapped.sinkcontext = letters.sinkcontext = &ignored;
    for (;;) {
        entryview withgaps, plainview;
        const int a = readentry(&gapped, &withgaps);
        const std::string id = a > 0 ? std::string(withgaps.id, withgaps.idlength) : "";
        const std::string body = a > 0 ? std::string(withgaps.body, withgaps.bodylength) : "";
        const bool cut = a > 0 && withgaps.bodycut;
        const int b = readentry(&letters, &plainview);
        if (sameentries)
            FUZZ_CHECK((a > 0) == (b > 0));
        if (a <= 0 || b <= 0 || (!sameentries && (cut || plainview.bodycut)))
            break;
        FUZZ_CHECK(id == std::string(withgaps.id, withgaps.idlength));
        FUZZ_CHECK(body == std::string(withgaps.body, withgaps.bodylength));
        if (sameentries)
            FUZZ_CHECK(id == std::string(plainview.id, plainview.idlength));
        std::string stripped;
        for (char c : body) {
            const bool mark = c == '-' || c == '.' || c == '/';
            FUZZ_CHECK(mark || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
            if (!mark)
                stripped += c;
        }
        FUZZ_CHECK(stripped == std::string(plainview.body, plainview.bodylength));
    }
    if (sameentries)
        FUZZ_CHECK(gapped.counts.lost == letters.counts.lost);
    QVreaderclose(&gapped, nullptr);
    QVreaderclose(&letters, nullptr);
    QVsourceclose(gapsource, nullptr);
    QVsourceclose(plainsource, nullptr);
}

#endif
