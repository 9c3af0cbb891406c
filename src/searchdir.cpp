// Finding the game's installation directory by climbing from the
// current directory towards the root.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "orbset.h"

enum { MAXLEVELS = 128 };  // the start directory and 127 ancestors

#if !defined(_WIN32)
static char *gamedir;  // as the run printed it, or null

// Whether the path printed leads to the current folder: a folder above it
// that may not be searched (a run started inside by another user) leaves
// names to the current folder alone, as they were looked up.
static bool leadshere(const char *path)
{
    struct stat there, here;
    return statpath(path, &there) == 0 && stat(".", &here) == 0 &&
           there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}
#endif

// Returns true when path can be opened for binary reading.
static bool fileexists(const char *path)
{
    if (par.verbosity > 2)
        ENTRY();
    FILE *f = openread(path);
    bool exists = f != nullptr;
    if (f)
        fclose(f);
    if (par.verbosity > 1)
        TRACE("File %s %s.", printable(path), exists ? "exists" : "doesn't exist");
    return exists;
}

// Returns only with the game directory as the current directory.
void searchdir()
{
    if (par.verbosity > 2)
        ENTRY();
    char *previous = nullptr;
    for (int count = 0;;) {
        char *path = curdir();
        if (!path)
            FATAL("getcwd()");
        if (par.verbosity > 3)
            TRACE("%s", printable(path));
        // At the root ".." is the root again, and a failed chdir leaves us
        // where we were: either way the search has nowhere left to go.
        if (previous && strcmp(path, previous) == 0)
            FATAL("Cannot find Thief2 installation directory.");
        char *exe = diskname("thief2.exe");
        bool found = fileexists(exe);
        free(exe);
        if (found) {
            printf("Thief2 directory is %s.\n", printable(path));
#if !defined(_WIN32)
            if (leadshere(path))
                gamedir = copyof(path);
#endif
            free(path);
            free(previous);
            return;
        }
        if (chdir("..") != 0) {
            // Caught by the comparison in the next pass.
        }
        free(previous);
        previous = path;
        if (++count >= MAXLEVELS)
            FATAL("Cannot find Thief2 installation directory.");
    }
}

char *gamepath(const char *path)
{
#if defined(_WIN32)
    // A held file cannot be renamed on Windows, nor the folder that holds
    // it; and a relative path is not bound by MAX_PATH.
    return copyof(path);
#else
    if (!gamedir || *path == '/')
        return copyof(path);
    size_t dirlen = strlen(gamedir);
    bool slash = dirlen > 0 && gamedir[dirlen - 1] == '/';  // the root
    char *full = static_cast<char *>(emalloc(dirlen + 1 + strlen(path) + 1));
    memcpy(full, gamedir, dirlen);
    strcpy(full + dirlen, slash ? "" : "/");
    strcat(full, path);
    return full;
#endif
}
