// scanlines: the floor for any tool that finds the lines of a file.
//
//   scanlines FILE
//
// Reads FILE with read(2) into one aligned 128 KiB buffer, the size cat
// reads in, and counts its line feeds with memchr; writes the count to
// standard output. A file that cannot be opened or read is reported on
// standard error and makes the status 1; a usage error makes it 2.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

alignas(4096) static char chunk[128 * 1024];

int main(int argc, char **argv)
{
    if (argc != 2) {
        fputs("usage: scanlines FILE\n", stderr);
        return 2;
    }
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) {
        fprintf(stderr, "scanlines: %s: %s\n", argv[1], strerror(errno));
        return 1;
    }
    long long lines = 0;
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fprintf(stderr, "scanlines: %s: %s\n", argv[1], strerror(errno));
            close(fd);
            return 1;
        }
        if (n == 0)
            break;
        const char *at = chunk;
        const char *end = chunk + n;
        while ((at = static_cast<const char *>(memchr(at, '\n', end - at))) != nullptr) {
            lines++;
            at++;
        }
    }
    close(fd);
    printf("%lld\n", lines);
    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;
}
