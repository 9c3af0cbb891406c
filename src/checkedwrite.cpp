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
// that it may not.
static writeresult overwrite(heldfile *f, int64_t offset, const unsigned char *old,
                             const unsigned char *record)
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
    if (written != RECLEN || !heldsync(f)) {
        if (putback(f, offset, old, written))
            return WRITE_FAILED;
        return stillnamed(f) ? WRITE_DAMAGED : WRITE_DAMAGEDELSEWHERE;
    }
    if (stillnamed(f))
        return WRITE_OK;
    // Renamed away while it was written, by a program that takes no lock:
    // the one written, perhaps now a backup, gets its old bytes back, and
    // what the player is told is true of the file that bears the name,
    // which holds the new record if it was copied after our write.
    if (!putback(f, offset, old, RECLEN))
        return WRITE_DAMAGEDELSEWHERE;
    return pathholdsrecord(f, offset, record) ? WRITE_OK : WRITE_CHANGED;
}

// The file is held from the re-read to the sync, so no other writer comes
// between the comparison and the write. *movedto is where a file damaged
// elsewhere lies, or null.
writeresult writerecord(const char *ondisk, int64_t offset, const unsigned char *old,
                        const unsigned char *record, char **movedto)
{
    heldfile f;
    if (!holdfile(ondisk, &f))
        return WRITE_NOOPEN;
    writeresult result = overwrite(&f, offset, old, record);
    *movedto = result == WRITE_DAMAGEDELSEWHERE ? heldpathnow(&f) : nullptr;
    releasefile(&f);
    return result;
}
