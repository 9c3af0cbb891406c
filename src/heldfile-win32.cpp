// The mission file held for its in-place update, through Windows' own
// calls: no library buffer stands between a write and the file, so
// nothing reaches the file later than the program believes, and the
// program alone writes to the file while it holds it.
#include <cerrno>

#include <windows.h>

#include "celobj.h"
#include "orbset.h"

static bool inuse(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

bool holdfile(const char *path, heldfile *held)
{
    // Others may go on reading, but none may write while we hold it.
    // GetTickCount wraps after 49 days: the time waited is a difference.
    DWORD start = GetTickCount();
    HANDLE h;
    for (;;) {
        h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE || !inuse(GetLastError()) ||
            GetTickCount() - start >= WAITMS)
            break;
        Sleep(WAITSTEPMS);
    }
    if (h == INVALID_HANDLE_VALUE)
        return false;
    if (!isdiskfile(h)) {
        CloseHandle(h);
        return false;
    }
    held->handle = h;
    held->path = path;
    return true;
}

// What path names, held against the open file: its attributes alone are
// asked for, which no share mode keeps from anyone.
static naming samefile(const char *path, HANDLE held, int *error)
{
    HANDLE named = CreateFileA(path, FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (named == INVALID_HANDLE_VALUE) {
        DWORD e = GetLastError();
        *error = e == ERROR_ACCESS_DENIED ? EACCES : EIO;
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? NAMED_NOTHING
                                                                        : NAMED_UNKNOWN;
    }
    BY_HANDLE_FILE_INFORMATION a, b;
    bool known = GetFileInformationByHandle(held, &a) && GetFileInformationByHandle(named, &b);
    CloseHandle(named);
    if (!known) {
        *error = EIO;
        return NAMED_UNKNOWN;
    }
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                   a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow
               ? NAMED_HELD
               : NAMED_OTHER;
}

// Without FILE_SHARE_DELETE in the share mode, no Windows program can
// rename the held file, nor move another over its name; under Wine a
// Linux program can, so the name is asked all the same.
naming stillnamed(heldfile *held, int *error)
{
    DWORD start = GetTickCount();
    for (;;) {
        naming named = samefile(held->path, held->handle, error);
        if (named != NAMED_UNKNOWN || GetTickCount() - start >= WAITMS)
            return named;
        Sleep(WAITSTEPMS);
    }
}

// The file that bears the name now is not read: a handle that reads it
// could not put it on the disk. A file saved anew over the name after our
// write, which holds the new record, is called changed, as it has.
bool pathholdsrecord(heldfile *, int64_t, const unsigned char *)
{
    return false;
}

char *heldpathnow(heldfile *, bool *deleted)
{
    *deleted = false;
    return nullptr;
}

bool heldseek(heldfile *held, int64_t offset)
{
    LARGE_INTEGER to;
    to.QuadPart = offset;
    return SetFilePointerEx(held->handle, to, nullptr, FILE_BEGIN) != 0;
}

long heldread(heldfile *held, unsigned char *buf, long size)
{
    long got = 0;
    while (got < size) {
        DWORD n = 0;
        if (!ReadFile(held->handle, buf + got, static_cast<DWORD>(size - got), &n, nullptr))
            return -1;
        if (n == 0)
            break;
        got += static_cast<long>(n);
    }
    return got;
}

long heldwrite(heldfile *held, const unsigned char *buf, long size)
{
    long done = 0;
    while (done < size) {
        DWORD n = 0;
        if (!WriteFile(held->handle, buf + done, static_cast<DWORD>(size - done), &n, nullptr) ||
            n == 0)
            break;
        done += static_cast<long>(n);
    }
    return done;
}

bool heldsync(heldfile *held)
{
    return FlushFileBuffers(held->handle) != 0;
}

void releasefile(heldfile *held)
{
    CloseHandle(held->handle);
}
