// orbset: what each source file of the program offers the others, one
// section per file in the order of HACKING.md's map, each declaration with
// its contract. A module has a header of its own only when it stands
// apart from the program: celobj.h, the record as it lies in a mission
// file, its one copy and its scanner; getoption.h, the option parser,
// which knows nothing of orbset. Everything else is declared here.
#ifndef ORBSET_H
#define ORBSET_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#if defined(__MINGW32__)
#define ORBSET_PRINTF(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#else
#define ORBSET_PRINTF(f, a) __attribute__((format(printf, f, a)))
#endif

// ---- main.cpp offers main alone.

// ---- params.cpp
// The run parameters, filled once from the command line.
struct params {
    int32_t verbosity;  // -v
    char *file;         // -f, a private copy, or null
};
extern params par;
// Fixed, not taken from argv: it names the program in hints and usage.
extern const char progname[];

// ---- help.cpp
[[noreturn]] void cmd_help();  // prints the help text, ends with status 1

// ---- diag.cpp
// Trace line "func(line): text" and error line "func(line): ERROR: text";
// the error line ends the process with status 1.
void trace(const char *func, int line, const char *fmt, ...) ORBSET_PRINTF(3, 4);
[[noreturn]] void fatal(const char *func, int line, const char *fmt, ...)
    ORBSET_PRINTF(3, 4);
#define TRACE(...) trace(__func__, __LINE__, __VA_ARGS__)
#define FATAL(...) fatal(__func__, __LINE__, __VA_ARGS__)
// An entry trace is a trace line whose text is a single blank.
#define ENTRY() TRACE(" ")
// malloc, realloc and strdup, whose failure ends the run with "Out of
// memory." from outofmemory.
void *emalloc(size_t size);
void *erealloc(void *p, size_t size);
char *copyof(const char *text);

// ---- stdstreams.cpp
// Closed standard streams taken by the null device, SIGPIPE and SIGXFSZ
// ignored: before anything else runs.
void startstreams();

// ---- console.cpp
// The Windows console set up for the run: wildcards, code pages, binary
// output, and a pause before a window opened for the program closes.
void consolestart();

// ---- printable.cpp
// Text from outside the program (a name, the texture, a word of the
// command line) as it is printed: on a terminal with each control
// character, bidirectional control and line or paragraph separator shown
// as '?', elsewhere as it is. The result lasts until the next call.
const char *printable(const char *text);
// The length of the well-formed UTF-8 character of two bytes or more at
// p, or 0 when none begins there: no overlong forms, no surrogates,
// nothing past U+10FFFF. A NUL ends the check before any byte after it is
// read.
size_t utf8len(const unsigned char *p);

// ---- searchdir.cpp
// Returns only with the game directory, the one that holds thief2.exe,
// as the current directory.
void searchdir();
// path joined to the game directory's path as the run printed it (an
// absolute path as it is), so that the name is held to that folder and a
// folder saved anew under its path is seen; path as it is on Windows, and
// where the printed path cannot be searched. malloc'd.
char *gamepath(const char *path);

// ---- fileio.cpp
// Opens path for reading without waiting; null unless it is a regular file.
FILE *openread(const char *path);
const char *basepart(const char *path);  // after the last slash or backslash
char *curdir();  // full path of the current directory, malloc'd, or null

// ---- diskname.cpp
// path as it lies on the disk, its parts from the byte from on found in
// any letter case; a path not found comes back as given. malloc'd.
char *diskname(const char *path, size_t from = 0);

// ---- casefold.cpp
// Whether two names are the same ignoring letter case, as Windows takes
// them: letters of every script folded in UTF-8, any byte that is no
// part of a UTF-8 character compared as it is. Names the same so are of
// the same length.
bool foldequal(const char *a, const char *b);

// ---- listing.cpp
// The listing of the current directory: null when it cannot be opened;
// nextentry returns null at its end, with *failed (unless failed is null)
// set when that end is a read error.
struct listing;
listing *openlisting();
const char *nextentry(listing *l, bool *failed);
void closelisting(listing *l);

// ---- missions.cpp
struct celobjrow {
    const char *tex;  // null: the mission is not patched
    float siz;
    float rot;
    float col[3];  // red, green, blue
};
enum {
    MISSIONS = 16,      // the rows of the table, missions 1 to 16
    STOCKMISSIONS = 13  // the missions that have a new moon
};
// Row k - 1 holds the values for mission number k.
extern const celobjrow celobj_miss[MISSIONS];
// The stock mission files patched when no file is named, in order:
// exactly the missions whose rows have a texture.
extern const char *const missionlist[STOCKMISSIONS];

// ---- misinfo.cpp
// Both workers name the file path in what they print and open ondisk,
// the name it has on the disk.
void cmd_misinfo();  // the report of the -f file or of the game folder's
void misinfo(const char *path, const char *ondisk);  // reports one file

// ---- mispatch.cpp
void cmd_mispatch();  // offers the -f file, or the stock missions, in turn
// Offers one file's patch. stockname, when given, is the stock name that
// path was found for; the mission number is read from it, else from path.
void mispatch(const char *path, const char *ondisk, const char *stockname = nullptr);

// ---- confirm.cpp
bool confirm(const char *prompt);  // shows prompt; true when the answer is yes

// ---- Each of one platform: fileio.cpp, listing.cpp and the held file.
#if defined(_WIN32)
bool isdiskfile(void *handle);  // a file on a disk, not a device or a pipe
struct heldfile {
    void *handle;
    const char *path;  // must outlive the hold
};
#else
int openregular(const char *path, int mode);  // a descriptor, or -1
// open and stat, for a path of any length.
int openpath(const char *path, int flags);
int statpath(const char *path, struct stat *st);
listing *openfolder(const char *path);  // the listing of a folder by its path
struct heldfile {
    int fd;
    const char *path;  // must outlive the hold
};
#endif

// ---- heldfile-posix.cpp, heldfile-win32.cpp
// A mission file held for its update: opened for reading and writing,
// regular files only, and no other writer while it is held (both kinds of
// lock on Linux, a share mode on Windows).
// Another copy of orbset (or another program) may hold the file for a
// moment; it is waited for this long before the file counts as in use,
// by the clock, since on a busy machine each step sleeps longer than
// asked, and Windows sleeps in ticks of its timer (15.6 ms by default).
enum { WAITSTEPMS = 10, WAITMS = 5000 };
bool holdfile(const char *path, heldfile *held);  // false: cannot, or in use
// What the path the file was held by names now: that file, another, or
// nothing; or it cannot be told (the stat of the name failed for another
// reason all through the wait), and *error says why.
enum naming { NAMED_HELD, NAMED_OTHER, NAMED_NOTHING, NAMED_UNKNOWN };
naming stillnamed(heldfile *held, int *error);
// Whether the file that bears the held path now holds record at offset;
// if so, it is synced too.
bool pathholdsrecord(heldfile *held, int64_t offset, const unsigned char *record);
// Where the held file lies now (malloc'd), or null when no path is known
// to name it; *deleted when it has no name left at all.
char *heldpathnow(heldfile *held, bool *deleted);
// Reads and writes go straight to the file and return the bytes done
// (heldread: -1 on an error, fewer than asked at the end of the file);
// heldsync returns once they are on the disk.
bool heldseek(heldfile *held, int64_t offset);
long heldread(heldfile *held, unsigned char *buf, long size);
long heldwrite(heldfile *held, const unsigned char *buf, long size);
bool heldsync(heldfile *held);
void releasefile(heldfile *held);  // closes it, which lets it go

// ---- checkedwrite.cpp
enum writeresult {
    WRITE_OK,         // the new record is on the disk, in the file named
    WRITE_NOOPEN,     // not held: nothing written
    WRITE_NOSEEK,     // nothing written
    WRITE_NOREAD,     // nothing written
    WRITE_CHANGED,    // the file named holds another record than the one shown
    WRITE_FAILED,     // nothing changed: the old record is back on disk
    WRITE_DAMAGED,    // and not even the old record could be put back
    WRITE_UNCHECKED,  // written, but what the name names cannot be told
    // The file written lost its name while it was written:
    WRITE_REPLACEDDAMAGED,  // another file bears it; the old record not back
    WRITE_MOVED,            // none bears it; the old record back
    WRITE_MOVEDDAMAGED,     // none bears it; the old record not back
};
struct writeoutcome {
    writeresult result;
    char *movedto;  // where a file that lost its name lies (malloc'd), or null
    bool deleted;   // it has no name left
    int error;      // why the name could not be checked
};
// Writes record over old at offset of the file ondisk, provided the file
// still holds old there, and syncs it.
writeoutcome writerecord(const char *ondisk, int64_t offset, const unsigned char *old,
                         const unsigned char *record);

// ---- endsignals.cpp
// From a yes to the line that says what became of the file, the signals
// that end the program (Ctrl+C among them) are blocked; unblocksignals
// flushes that line out, then lets a signal that came meanwhile end the
// program.
void blocksignals();
void unblocksignals();

// ---- Test-only hooks: the parts of printable.cpp and console.cpp that
// depend on the terminal and the console, given those as arguments.
// maskcontrols does the masking for a terminal whose text is in the given
// code page: UTF8PAGE, or one of Windows' ANSI code pages.
const unsigned UTF8PAGE = 65001;  // Windows' number for UTF-8
const char *maskcontrols(const char *text, unsigned codepage);
// Whether to pause before the console window closes: when it was opened
// for the program alone.
bool pauseatexit(unsigned long consoleprocesses, bool stdinisconsole, bool stdoutisconsole);

#endif
