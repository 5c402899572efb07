// The main of the reader tests that run once per packing level: the level
// that PIRCLEAN_PACKLEVEL names is forced before any test runs, and a level
// this processor lacks skips the whole run (exit status 77, which CTest
// counts as skipped).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "seqio/read/packers.h"

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    const char *name = std::getenv("PIRCLEAN_PACKLEVEL");
    if (name != nullptr && *name != '\0' && !GTEST_FLAG_GET(list_tests)) {
        int level = findpacklevel(name);
        if (level < 0) {
            std::fprintf(stderr, "PIRCLEAN_PACKLEVEL=%s names no packing level\n", name);
            return 1;
        }
        if (!forcepacklevel(static_cast<packlevel>(level))) {
            std::printf("this processor lacks packing level %s: skipped\n", name);
            return 77;
        }
    }
    return RUN_ALL_TESTS();
}
