// The lookup of a name in any letter case: the path as it lies on the
// disk, found folder by folder among the entries that equal it ignoring
// case.
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "orbset.h"

#if defined(_WIN32)
#include <windows.h>
#endif

static int bytecompare(const void *a, const void *b)
{
    return strcmp(*static_cast<char *const *>(a), *static_cast<char *const *>(b));
}

// A tree may hold a great many folders that equal each other ignoring
// case, and links back to a folder above among them: the entries read for
// one path are counted, and past this many the path is not found.
enum { MAXENTRIES = 1 << 20 };

// The entries of folder ("" for the current one) that equal name ignoring
// case but are not name itself, in byte order, since the order of a
// listing differs from one file system to the next: a null-terminated
// array, malloc'd, as are its names. Each entry read is taken from
// *budget; when it runs out, the listing ends there.
static char **casetwins(const char *folder, const char *name, long *budget)
{
#if defined(_WIN32)
    (void)folder;  // Windows finds any case itself, but in the current folder
    listing *l = openlisting();
#else
    listing *l = openfolder(*folder ? folder : ".");
#endif
    size_t count = 0, room = 4;
    char **found = static_cast<char **>(emalloc(room * sizeof *found));
    // A read error ends the twins as the listing's end does: the name is
    // looked for among those read.
    while (const char *entry = l && --*budget >= 0 ? nextentry(l, nullptr) : nullptr) {
        if (!foldequal(entry, name) || strcmp(entry, name) == 0)
            continue;
        if (count + 1 == room) {
            room *= 2;
            found = static_cast<char **>(erealloc(found, room * sizeof *found));
        }
        found[count++] = copyof(entry);
    }
    if (l)
        closelisting(l);
    found[count] = nullptr;
    qsort(found, count, sizeof *found, bytecompare);
    return found;
}

static void freenames(char **names)
{
    for (char **n = names; *n; n++)
        free(*n);
    free(names);
}

#if defined(_WIN32)
// Whether path names anything but a folder: a file, readable or not, or
// a device.
static bool namesfile(const char *path)
{
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Windows finds any case itself: only a name in the current folder that
// names nothing but a folder as given is looked for among its twins, and
// the first in byte order that names anything else is taken. A path is
// always looked up whole here (from is 0).
char *diskname(const char *path, size_t)
{
    if (namesfile(path))
        return copyof(path);
    long budget = MAXENTRIES;
    char **names = casetwins("", path, &budget);
    char *found = nullptr;
    for (char **n = names; *n && !found; n++)
        if (namesfile(*n))
            found = copyof(*n);
    freenames(names);
    return found ? found : copyof(path);
}
#else
// Whether path, its links followed, names a FOLDER or anything else
// (NOFOLDER): a file, readable or not, a FIFO or a device. A missing name
// or a dangling link names neither.
enum kind { FOLDER, NOFOLDER };

static bool existsas(const char *path, kind k)
{
    struct stat st;
    return statpath(path, &st) == 0 && S_ISDIR(st.st_mode) == (k == FOLDER);
}

// The first len bytes of text.
static char *copyprefix(const char *text, size_t len)
{
    char *out = static_cast<char *>(emalloc(len + 1));
    memcpy(out, text, len);
    out[len] = '\0';
    return out;
}

// path with the len bytes from at replaced by name, a twin of that part.
static char *replacepart(const char *path, size_t at, size_t len, const char *name)
{
    size_t namelen = strlen(name), restlen = strlen(path + at + len);
    char *out = static_cast<char *>(emalloc(at + namelen + restlen + 1));
    memcpy(out, path, at);
    memcpy(out + at, name, namelen);
    memcpy(out + at + namelen, path + at + len, restlen + 1);
    return out;
}

static char *lookuppart(const char *path, size_t at, long *budget);

// The path found when its part that ends at end is what it must be, or
// null: the last part anything but a folder (which then wins even when
// it cannot be opened, as given or as a twin), or a folder below which
// the rest of the path is found.
static char *lookupafter(const char *path, size_t end, long *budget)
{
    bool last = path[end + strspn(path + end, "/")] == '\0';
    char *upto = copyprefix(path, end);
    bool fits = existsas(upto, last ? NOFOLDER : FOLDER);
    free(upto);
    if (!fits)
        return nullptr;
    return last ? copyof(path) : lookuppart(path, end, budget);
}

// The path found from its part that begins at at, the folders before it
// being found: that part as given, else the first in byte order of the
// entries that equal it ignoring case through which the rest is found.
static char *lookuppart(const char *path, size_t at, long *budget)
{
    at += strspn(path + at, "/");
    size_t len = strcspn(path + at, "/");
    if (len == 0)
        return copyof(path);
    char *found = lookupafter(path, at + len, budget);
    if (found || *budget < 0)
        return found;
    char *folder = copyprefix(path, at);
    char *name = copyprefix(path + at, len);
    char **names = casetwins(folder, name, budget);
    for (char **n = names; *n && !found && *budget >= 0; n++) {
        char *other = replacepart(path, at, len, *n);
        found = lookupafter(other, at + strlen(*n), budget);
        free(other);
    }
    freenames(names);
    free(name);
    free(folder);
    return found;
}

// Installations copied from the game's CD or a store may name their files
// in any letter case, and a player types a name as Windows takes it: where
// the file system tells case apart, the path is looked up folder by
// folder. In each folder the name as given wins, otherwise the first in
// byte order of the entries that equal it ignoring case; a folder only
// when the rest of the path is found below it, so that an empty or
// unreadable twin cannot hide the file; the last part when it is anything
// but a folder, readable or not, so that one rule says which file a name
// means. A path not found so comes back as given. The parts before from
// are taken as given.
char *diskname(const char *path, size_t from)
{
    long budget = MAXENTRIES;
    char *found = lookuppart(path, from, &budget);
    return found ? found : copyof(path);
}
#endif
