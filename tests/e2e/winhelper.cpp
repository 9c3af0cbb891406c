// Another Windows program beside orbset, for the end-to-end tests under Wine.
//   winhelper hold FILE [MS]  holds FILE with share mode 0, so that nobody
//                             else may open it; says "held", then lets go
//                             after MS milliseconds, or when its standard
//                             input ends
//   winhelper run PROGRAM [ARG...]
//                             runs PROGRAM on this console, outlives Ctrl+C,
//                             and prints "exit 0x%08lX" with its exit code
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

static BOOL WINAPI outlive(DWORD)
{
    return TRUE;
}

static int hold(const char *path, const char *ms)
{
    HANDLE h = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        printf("cannot hold %s: error %lu\n", path, GetLastError());
        return 1;
    }
    printf("held\n");
    fflush(stdout);
    if (ms)
        Sleep(static_cast<DWORD>(atol(ms)));
    else
        while (getchar() != EOF) {
        }
    CloseHandle(h);
    return 0;
}

static int run(int argc, char **argv)
{
    std::string line;
    for (int i = 0; i < argc; i++)
        line += std::string(i ? " \"" : "\"") + argv[i] + "\"";
    SetConsoleCtrlHandler(outlive, TRUE);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        printf("cannot run %s: error %lu\n", argv[0], GetLastError());
        return 1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    printf("exit 0x%08lX\n", code);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc >= 3 && argc <= 4 && strcmp(argv[1], "hold") == 0)
        return hold(argv[2], argc == 4 ? argv[3] : nullptr);
    if (argc >= 3 && strcmp(argv[1], "run") == 0)
        return run(argc - 2, argv + 2);
    printf("usage: winhelper hold FILE [MS] | winhelper run PROGRAM [ARG...]\n");
    return 2;
}
