// The platform's own file calls: a file opened for reading (a regular
// file, never waited for), the base name of a path, the current directory.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orbset.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

#if defined(_WIN32)
bool isdiskfile(void *handle)
{
    // CON, NUL and pipes open like files; only a file on a disk is one.
    // Windows refuses to open a directory.
    return GetFileType(handle) == FILE_TYPE_DISK;
}

FILE *openread(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return nullptr;
    if (!isdiskfile(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f))))) {
        fclose(f);
        return nullptr;
    }
    return f;
}
#else
// Closes a folder opened for a path's sake (none for AT_FDCWD), keeping
// errno for the caller.
static void closefolder(int dir)
{
    int error = errno;
    if (dir != AT_FDCWD)
        close(dir);
    errno = error;
}

// The folder to take the last part of path from, and *last that part:
// the path whole from the current folder, or, for a path longer than the
// system takes whole (a game folder deep below others), the folder that
// holds its last part, opened part by part from the root or the current
// folder. -1 with errno set when that cannot be opened.
static int folderof(const char *path, const char **last)
{
    *last = path;
    if (strlen(path) < PATH_MAX)
        return AT_FDCWD;
    int dir = open(*path == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const char *part = path + strspn(path, "/");
    for (;;) {
        size_t len = strcspn(part, "/");
        const char *next = part + len + strspn(part + len, "/");
        if (dir < 0 || *next == '\0') {
            *last = part;
            return dir;
        }
        char name[NAME_MAX + 1];
        int sub = -1;
        errno = ENAMETOOLONG;
        if (len <= NAME_MAX) {
            memcpy(name, part, len);
            name[len] = '\0';
            sub = openat(dir, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        closefolder(dir);
        dir = sub;
        part = next;
    }
}

int openpath(const char *path, int flags)
{
    const char *last;
    int dir = folderof(path, &last);
    if (dir == -1)
        return -1;
    int fd = openat(dir, last, flags);
    closefolder(dir);
    return fd;
}

int statpath(const char *path, struct stat *st)
{
    const char *last;
    int dir = folderof(path, &last);
    if (dir == -1)
        return -1;
    int r = fstatat(dir, last, st, 0);
    closefolder(dir);
    return r;
}

int openregular(const char *path, int mode)
{
    // Opening a FIFO would wait for its other end: open without waiting,
    // then accept a regular file only (a directory, a device or a FIFO is
    // no mission file), and read and write it as usual from then on.
    int fd;
    do
        fd = openpath(path, mode | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        errno = ENXIO;  // no file to take, and nothing to wait for
        return -1;
    }
    return fd;
}

FILE *openread(const char *path)
{
    int fd = openregular(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    FILE *f = fdopen(fd, "rb");
    if (!f)
        close(fd);
    return f;
}
#endif

const char *basepart(const char *path)
{
    const char *base = path;
    for (const char *p = path; *p; p++) {
#if defined(_WIN32)
        // In a double-byte code page (Japanese 932 among them) the second
        // byte of a character may be a backslash that separates nothing.
        // UTF-8 has no such bytes, and no lead bytes either.
        if (IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1]) {
            p++;
            continue;
        }
#endif
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

char *curdir()
{
    for (size_t size = 256; size <= 1 << 20; size *= 2) {
        char *buf = static_cast<char *>(malloc(size));
        if (!buf)
            return nullptr;
        if (getcwd(buf, size))
            return buf;
        free(buf);
        if (errno != ERANGE)
            return nullptr;
    }
    return nullptr;
}
