// The mission file held for its in-place update, through the POSIX
// calls: no library buffer stands between a write and the file, so
// nothing reaches the file later than the program believes, and the
// program alone writes to the file while it holds it.
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "celobj.h"
#include "orbset.h"

static int64_t nowms()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

static void waitastep()
{
    struct timespec step = {0, WAITSTEPMS * 1000000L};
    nanosleep(&step, nullptr);
}

enum lockresult { LOCK_HELD, LOCK_BUSY, LOCK_FAILED };

// An exclusive lock on the whole file of the kind fcntl sets, owned by
// the open file, as flock's is, rather than by the process. NFS carries a
// flock out as this kind of lock on the server, where a lock of the
// process would be another owner's and shut our own flock out; two locks
// of one open file are one owner's.
static lockresult tryrangelock(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
        return LOCK_HELD;
    // Kernels before 3.15 know only the process's kind, which the static
    // program may meet.
    if (errno == EINVAL && fcntl(fd, F_SETLK, &lock) == 0)
        return LOCK_HELD;
    return errno == EINTR || errno == EACCES || errno == EAGAIN ? LOCK_BUSY : LOCK_FAILED;
}

static lockresult tryflock(int fd)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0)
        return LOCK_HELD;
    return errno == EINTR || errno == EWOULDBLOCK ? LOCK_BUSY : LOCK_FAILED;
}

// Tries the lock until it is held or the deadline has passed.
static bool waitfor(lockresult (*trylock)(int), int fd, int64_t deadline)
{
    for (;;) {
        lockresult r = trylock(fd);
        if (r != LOCK_BUSY)
            return r == LOCK_HELD;
        if (nowms() >= deadline)
            return false;
        waitastep();
    }
}

// Programs on Linux lock a file in one of two ways that do not see each
// other: a holder of either kind keeps us out, so both are taken.
static bool lockfile(int fd, int64_t deadline)
{
    return waitfor(tryrangelock, fd, deadline) && waitfor(tryflock, fd, deadline);
}

// What path names, held against the open file fd: that file, another, or
// nothing; or, when a stat fails for another reason (a disk error, a
// folder that may not be searched), it cannot be told, and *error says why.
static naming samefile(const char *path, int fd, int *error)
{
    struct stat named, opened;
    if (statpath(path, &named) != 0) {
        *error = errno;
        return errno == ENOENT || errno == ENOTDIR ? NAMED_NOTHING : NAMED_UNKNOWN;
    }
    if (fstat(fd, &opened) != 0) {
        *error = errno;
        return NAMED_UNKNOWN;
    }
    return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino ? NAMED_HELD
                                                                          : NAMED_OTHER;
}

// Editors and mod managers save by renaming a new copy over the old file,
// and some move the old one to a backup name first; a holder may do so
// while we wait for its lock. The file held must be the one that bears
// the name once the locks are ours: otherwise the path is opened again.
bool holdfile(const char *path, heldfile *held)
{
    int64_t deadline = nowms() + WAITMS;
    for (;;) {
        int fd = openregular(path, O_RDWR);
        // A file server's lease on the file is broken when we ask for it,
        // and given up by its holder soon after.
        if (fd < 0 && (errno == EWOULDBLOCK || errno == EAGAIN) && nowms() < deadline) {
            waitastep();
            continue;
        }
        if (fd < 0)
            return false;
        bool locked = lockfile(fd, deadline);
        int error;
        if (locked && samefile(path, fd, &error) == NAMED_HELD) {
            held->fd = fd;
            held->path = path;
            return true;
        }
        close(fd);
        if (!locked || nowms() >= deadline)
            return false;
    }
}

naming stillnamed(heldfile *held, int *error)
{
    int64_t deadline = nowms() + WAITMS;
    for (;;) {
        naming named = samefile(held->path, held->fd, error);
        if (named != NAMED_UNKNOWN || nowms() >= deadline)
            return named;
        waitastep();
    }
}

// A program that saves by renaming a copy over the name may have copied
// the file after our write: then the file of that name holds the record
// too, and is put on the disk as ours was (a descriptor opened for
// reading can be synced).
bool pathholdsrecord(heldfile *held, int64_t offset, const unsigned char *record)
{
    heldfile named = {openregular(held->path, O_RDONLY), held->path};
    if (named.fd < 0)
        return false;
    unsigned char now[RECLEN];
    bool holds = heldseek(&named, offset) && heldread(&named, now, RECLEN) == RECLEN &&
                 memcmp(now, record, RECLEN) == 0 && heldsync(&named);
    close(named.fd);
    return holds;
}

// The path of the held file as the kernel knows it now, wherever it was
// renamed to, or null. The kernel marks a name that was removed with
// " (deleted)" though the file may live on under another: only a path
// that names the file now is told.
char *heldpathnow(heldfile *held, bool *deleted)
{
    struct stat st;
    *deleted = fstat(held->fd, &st) == 0 && st.st_nlink == 0;
    if (*deleted)
        return nullptr;
    char link[32], where[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", held->fd);
    ssize_t len = readlink(link, where, sizeof where);
    if (len <= 0 || len == static_cast<ssize_t>(sizeof where))
        return nullptr;
    where[len] = '\0';
    int error;
    return samefile(where, held->fd, &error) == NAMED_HELD ? copyof(where) : nullptr;
}

bool heldseek(heldfile *held, int64_t offset)
{
    return lseek(held->fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

long heldread(heldfile *held, unsigned char *buf, long size)
{
    long got = 0;
    while (got < size) {
        ssize_t n = read(held->fd, buf + got, static_cast<size_t>(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

long heldwrite(heldfile *held, const unsigned char *buf, long size)
{
    long done = 0;
    while (done < size) {
        ssize_t n = write(held->fd, buf + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

bool heldsync(heldfile *held)
{
    int r;
    do
        r = fdatasync(held->fd);
    while (r != 0 && errno == EINTR);
    return r == 0;
}

void releasefile(heldfile *held)
{
    // The lock goes with the descriptor. A failing close changes nothing
    // that the sync has already put on the disk.
    close(held->fd);
}
