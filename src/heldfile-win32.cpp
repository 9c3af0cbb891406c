// The mission file held for its in-place update, through Windows' own
// calls: no library buffer stands between a write and the file, so
// nothing reaches the file later than the program believes, and the
// program alone writes to the file while it holds it.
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
    return true;
}

naming stillnamed(heldfile *, int *)
{
    // Without FILE_SHARE_DELETE in the share mode, nobody can rename the
    // held file, nor move another file over its name, until it is let go.
    return NAMED_HELD;
}

// Never asked, since the held file keeps its name.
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
