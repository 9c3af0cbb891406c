// The checked write of one record: the file held, its record compared
// with the one the scan found, the new one written and synced, and, when
// that fails, the old one put back.
#include <cstring>

#include "celobj.h"
#include "orbset.h"

// After a failed write or sync: the bytes written go back, and the record
// is read again, since only the file itself can say that it holds its old
// bytes.
static bool putback(heldfile *f, int64_t offset, const unsigned char *old, long written)
{
    unsigned char now[RECLEN];
    return heldseek(f, offset) && heldwrite(f, old, written) == written && heldsync(f) &&
           heldseek(f, offset) && heldread(f, now, RECLEN) == RECLEN &&
           memcmp(now, old, RECLEN) == 0;
}

// Writes record over the one at offset and puts it on the disk,
// provided the file still holds the bytes the scan found there (old).
// Whatever goes wrong, the file is left holding old, or the result says
// that it may not. A name that cannot be checked after the sync leaves
// the record where it is: the file was the named one when it was held.
// A name that no longer names the file written, since a program that
// takes no lock saved the file anew, gives the file written, perhaps now
// a backup, its old bytes back, and what the player is told is true of
// the file that bears the name, which holds the new record if it was
// copied after our write.
static writeresult overwrite(heldfile *f, int64_t offset, const unsigned char *old,
                             const unsigned char *record, int *error)
{
    unsigned char ondisk[RECLEN];
    if (!heldseek(f, offset))
        return WRITE_NOSEEK;
    long got = heldread(f, ondisk, RECLEN);
    if (got < 0)
        return WRITE_NOREAD;
    if (got != RECLEN || memcmp(ondisk, old, RECLEN) != 0)
        return WRITE_CHANGED;
    if (!heldseek(f, offset))
        return WRITE_NOSEEK;
    long written = heldwrite(f, record, RECLEN);
    bool failed = written != RECLEN || !heldsync(f);
    if (failed && putback(f, offset, old, written))
        return WRITE_FAILED;
    naming named = stillnamed(f, error);
    if (failed && (named == NAMED_HELD || named == NAMED_UNKNOWN))
        return WRITE_DAMAGED;
    if (named == NAMED_HELD)
        return WRITE_OK;
    if (named == NAMED_UNKNOWN)
        return WRITE_UNCHECKED;
    bool back = !failed && putback(f, offset, old, RECLEN);
    if (named == NAMED_NOTHING)
        return back ? WRITE_MOVED : WRITE_MOVEDDAMAGED;
    if (!back)
        return WRITE_REPLACEDDAMAGED;
    return pathholdsrecord(f, offset, record) ? WRITE_OK : WRITE_CHANGED;
}

// The file is held from the re-read to the sync, so no other writer comes
// between the comparison and the write.
writeoutcome writerecord(const char *ondisk, int64_t offset, const unsigned char *old,
                         const unsigned char *record)
{
    writeoutcome outcome = {WRITE_NOOPEN, nullptr, false, 0};
    heldfile f;
    if (!holdfile(ondisk, &f))
        return outcome;
    outcome.result = overwrite(&f, offset, old, record, &outcome.error);
    if (outcome.result == WRITE_MOVED || outcome.result == WRITE_MOVEDDAMAGED ||
        outcome.result == WRITE_REPLACEDDAMAGED)
        outcome.movedto = heldpathnow(&f, &outcome.deleted);
    releasefile(&f);
    return outcome;
}
