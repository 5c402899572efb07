// An output file written whole or not at all: a new file beside the one
// asked for takes the bytes, and is renamed over it once everything is
// written, or removed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include "seqio/seqio.h"

// A new file at path + ".XXXXXX" (six random hexadecimal digits) that no
// other file had, made as open(2) makes one: the umask applies, which a
// later chmod could only guess at without changing it for every thread.
static int opentemporary(const char *path, size_t length, char *temporary)
{
    memcpy(temporary, path, length);
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned int random = 0;
        if (getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
            random = static_cast<unsigned int>(getpid()) * 2654435761u + static_cast<unsigned int>(attempt) * 40503u;
        snprintf(temporary + length, 8, ".%06x", random & 0xffffffu);
        const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int QVoutputopen(QVoutput *output, const char *path)
{
    *output = QVoutput{path, nullptr, -1};
    if (path == nullptr) {
        errno = EINVAL;
        return 0;
    }
    const size_t length = strlen(path);
    char *temporary = static_cast<char *>(malloc(length + sizeof ".XXXXXX"));
    if (temporary == nullptr) {
        errno = ENOMEM;
        return 0;
    }
    const int fd = opentemporary(path, length, temporary);
    if (fd < 0) {
        const int error = errno;
        free(temporary);
        errno = error;
        return 0;
    }
    output->temporary = temporary;
    output->fd = fd;
    return 1;
}

// Closes the descriptor unless the caller did. Returns 0, or the errno of
// a failed close (written data may be lost: NFS, a full disk).
static int closeoutput(QVoutput *output)
{
    int error = 0;
    if (output->fd >= 0 && close(output->fd) != 0)
        error = errno;
    output->fd = -1;
    return error;
}

// Forgets the temporary: the handler of a signal that still reads the
// record finds no name rather than a freed one.
static void forgettemporary(QVoutput *output)
{
    char *temporary = output->temporary;
    output->temporary = nullptr;
    free(temporary);
}

int QVoutputcommit(QVoutput *output)
{
    int error = closeoutput(output);
    if (output->temporary != nullptr) {
        if (error == 0 && rename(output->temporary, output->path) != 0)
            error = errno;
        if (error != 0)
            unlink(output->temporary);
        forgettemporary(output);
    }
    errno = error;
    return error == 0 ? 1 : 0;
}

void QVoutputabandon(QVoutput *output)
{
    const int saved = errno;
    closeoutput(output);
    if (output->temporary != nullptr)
        unlink(output->temporary);
    forgettemporary(output);
    errno = saved;
}

void QVoutputremove(const QVoutput *output)
{
    const int saved = errno;
    const char *temporary = output->temporary;
    if (temporary != nullptr)
        unlink(temporary);
    errno = saved;
}
