// Makes allocations of a gigabyte or more fail, inside a death test's child.
#ifndef TESTS_SUPPORT_MEMORY_LIMIT_H
#define TESTS_SUPPORT_MEMORY_LIMIT_H

#include <cstdio>

#include <sys/resource.h>
#include <unistd.h>

#include "support/sanitizer.h"

inline void refuse_large_allocations()
{
#ifndef PIRCLEAN_UNDER_ASAN
    // The sanitizer's allocator refuses them by its own option instead
    // (tests/support/sanitizer_options.cpp): it cannot run under RLIMIT_AS.
    struct rlimit limit = {1ul << 30, 1ul << 30};
    setrlimit(RLIMIT_AS, &limit);
#endif
}

// Leaves the process bytes of address space beyond what it holds now, so
// that a buffer growing past them is refused. Not under the sanitizer.
inline void refuse_growth_beyond(unsigned long bytes)
{
    unsigned long pages = 0;
    if (FILE *statm = fopen("/proc/self/statm", "r")) {
        if (fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        fclose(statm);
    }
    const unsigned long size = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + bytes;
    struct rlimit limit = {size, size};
    setrlimit(RLIMIT_AS, &limit);
}

#endif
