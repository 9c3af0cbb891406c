// The patch command: the first enabled record of each mission file gets
// the new moon of its mission, after the user has said yes.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "celobj.h"
#include "orbset.h"

static const char prompt[] =
    "\nPatching is not undoable. Information will be lost.\n"
    "Are you sure you've made backups and want to continue (y/n)? ";

// What the scan found: the first enabled record, where it lies, and
// whether the file holds all of it.
static bool enabledfound;
static int64_t enabledoffset;
static bool enabledwhole;

static bool stopatenabled(int64_t offset, bool whole)
{
    if (celobj_int(CO_ENA) != 1)
        return true;
    enabledfound = true;
    enabledoffset = offset;
    enabledwhole = whole;
    return false;
}

// The number in the base name ("miss5.mis", "levels\miss5.mis"): "miss",
// then a decimal number as %d reads it (leading blanks and a sign allowed).
// False when there is none, or when it does not fit an int, which %d
// would silently wrap into some other mission's number.
static bool missionnumber(const char *path, int *number)
{
    const char *base = basepart(path);
    if (strncmp(base, "miss", 4) != 0)
        return false;
    char *end;
    errno = 0;
    long long n = strtoll(base + 4, &end, 10);
    if (end == base + 4 || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return false;
    *number = static_cast<int>(n);
    return true;
}

static void applyrow(const celobjrow *row)
{
    memset(celobj + CO_TEX, 0, TEXLEN);
    memcpy(celobj + CO_TEX, row->tex, strlen(row->tex));
    celobj_setfloat(CO_SIZ, row->siz);
    celobj_setfloat(CO_ROT, row->rot);
    for (int i = 0; i < 3; i++)
        celobj_setfloat(CO_COL + 4 * i, row->col[i]);
    celobj_setfloat(CO_A, 1.0f);
    celobj_setint(CO_FOG, 1);
}

void mispatch(const char *path, const char *ondisk, const char *stockname)
{
    if (par.verbosity > 2)
        TRACE("name=%s", printable(path));
    FILE *f = openread(ondisk);
    if (!f) {
        if (par.verbosity > 0)
            TRACE("Cannot open file %s.", printable(path));
        return;
    }
    int number;
    if (!missionnumber(stockname ? stockname : path, &number)) {
        fclose(f);
        if (par.verbosity > 0)
            TRACE("Cannot get mission number for file %s.", printable(path));
        return;
    }
    if (par.verbosity > 0)
        TRACE("Mission number %d. sizeof=%d", number, static_cast<int>(MISSIONS));
    const celobjrow *row = number >= 1 && number <= MISSIONS ? &celobj_miss[number - 1] : nullptr;
    if (!row || !row->tex) {
        fclose(f);
        if (par.verbosity > 0)
            TRACE("Don't know how to patch mission number %d.", number);
        return;
    }

    enabledfound = false;
    scanresult scan = scancelobj(f, __func__, stopatenabled);
    fclose(f);  // not held open while the user is asked
    if (scan == SCAN_READERROR) {
        if (par.verbosity > 0)
            TRACE("Cannot read file %s.", printable(path));
        return;
    }
    // The file never grows: a record cut off by its end is left alone.
    if (!enabledfound || !enabledwhole) {
        if (par.verbosity > 0)
            TRACE("I don't know what to do with file %s.", printable(path));
        return;
    }

    unsigned char old[RECLEN];
    memcpy(old, celobj, RECLEN);
    printf("\nPatching file %s:\n", printable(path));
    printf("Old values:\n");
    print_celobj();
    printf("New values:\n");
    applyrow(row);
    print_celobj();
    if (!confirm(prompt)) {
        printf("No changes made to %s.\n", printable(path));
        return;
    }

    unsigned long long at = static_cast<unsigned long long>(enabledoffset);
    blocksignals();  // until the player has been told what became of the file
    // The file written is the one the lookup names now: with -f the path
    // as typed is looked up again, below the game folder as printed; a
    // stock name is written as shown.
    char *full = gamepath(stockname ? ondisk : path);
    char *target = stockname ? full : diskname(full, strlen(full) - strlen(path));
    writeoutcome w = writerecord(target, enabledoffset, old, celobj);
    // A file that lost its name is named by where it lies now. printable
    // shows one text at a time, so the first is copied.
    const char *now = w.deleted ? "now deleted" : w.movedto ? "now " : "no longer named so";
    const char *where = w.movedto ? copyof(printable(w.movedto)) : "";
    const char *name = printable(path);
    switch (w.result) {
    case WRITE_NOOPEN:
        FATAL("Cannot open %s for writing.", name);
    case WRITE_NOSEEK:
        FATAL("Cannot seek to 0x%llx in %s.", at, name);
    case WRITE_NOREAD:
        FATAL("Cannot read file %s.", name);
    case WRITE_CHANGED:
        FATAL("%s changed since it was read.", name);
    case WRITE_FAILED:
        FATAL("Cannot write to %s.", name);
    case WRITE_DAMAGED:
        FATAL("Cannot write to %s, nor put its old record back: the file may be damaged. "
              "Restore it from your backup.", name);
    case WRITE_UNCHECKED:
        FATAL("The new record is written to %s, but whether that name still names the file "
              "written cannot be checked: %s.", name, strerror(w.error));
    case WRITE_REPLACEDDAMAGED:
        FATAL("%s was replaced while it was written: the file written, %s%s, may be damaged, "
              "since its old record cannot be put back. The file named %s is another file.",
              name, now, where, name);
    case WRITE_MOVED:
        FATAL("%s was moved away or deleted while it was written: the file written, %s%s, "
              "holds its old record again. Nothing is named %s now.", name, now, where, name);
    case WRITE_MOVEDDAMAGED:
        FATAL("%s was moved away or deleted while it was written: the file written, %s%s, "
              "may be damaged, since its old record cannot be put back. Nothing is named %s "
              "now.", name, now, where, name);
    case WRITE_OK:
        break;
    }
    if (target != full)
        free(target);
    free(full);
    printf("%s patched.\n", name);
    unblocksignals();
}

void cmd_mispatch()
{
    if (par.verbosity > 2)
        ENTRY();
    if (par.file) {
        // Found as Windows would find it, but named as the user wrote it.
        char *ondisk = diskname(par.file);
        mispatch(par.file, ondisk);
        free(ondisk);
        return;
    }
    for (const char *stock : missionlist) {
        char *name = diskname(stock);
        mispatch(name, name, stock);
        free(name);
    }
}
