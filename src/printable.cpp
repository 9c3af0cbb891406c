// Text that comes from outside the program (names of files and folders,
// the texture of a record, words of the command line) as it is printed.
// A terminal acts on the control characters in such text instead of
// showing them: a texture from a downloaded mission could clear the
// screen, retitle the window or draw a false record line or question; a
// bidirectional control could reverse what follows it on a terminal that
// lays out right-to-left text, and a line or paragraph separator could
// start a line of its own. On a terminal each such character is shown as
// '?', as ls does with control characters; a file or a pipe gets every
// byte as the text holds it.
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "orbset.h"

size_t utf8len(const unsigned char *p)
{
    unsigned char lo = 0x80, hi = 0xBF;
    size_t len;
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        len = 2;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF)
        len = 3;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4)
        len = 4;
    else
        return 0;
    if (p[0] == 0xE0)
        lo = 0xA0;
    else if (p[0] == 0xED)
        hi = 0x9F;
    else if (p[0] == 0xF0)
        lo = 0x90;
    else if (p[0] == 0xF4)
        hi = 0x8F;
    if (p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 2; i < len; i++)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return len;
}

// Whether the well-formed UTF-8 character at p, len bytes long, changes
// the order or the lines of the text around it: the Arabic letter mark
// U+061C, the marks U+200E and U+200F, the separators U+2028 and U+2029,
// the embeddings and overrides U+202A to U+202E, the isolates U+2066 to
// U+2069.
static bool reorders(const unsigned char *p, size_t len)
{
    if (len == 2)
        return p[0] == 0xD8 && p[1] == 0x9C;
    if (len != 3 || p[0] != 0xE2)
        return false;
    if (p[1] == 0x80)
        return p[2] == 0x8E || p[2] == 0x8F || (p[2] >= 0xA8 && p[2] <= 0xAE);
    return p[1] == 0x81 && p[2] >= 0xA6 && p[2] <= 0xA9;
}

// The length in bytes of the character at p, and whether it is shown as
// '?'. In UTF-8 the C1 controls are two bytes (C2 80 to C2 9F), and a
// byte 0x80 to 0x9F outside any character is C1 to a terminal that reads
// bytes. In a code page of single and double bytes, 0x80 and up are
// letters or their lead bytes, but for the marks U+200E and U+200F, which
// the Hebrew and Arabic pages hold at FD and FE; no other of the
// characters that reorder text is in any of Windows' ANSI code pages.
static size_t charat(const unsigned char *p, unsigned codepage, bool *control)
{
    *control = *p < 0x20 || *p == 0x7F;
    if (codepage != UTF8PAGE) {
        if ((codepage == 1255 || codepage == 1256) && (*p == 0xFD || *p == 0xFE))
            *control = true;
        return 1;
    }
    if (*p < 0x80)
        return 1;
    size_t len = utf8len(p);
    if (len == 0) {
        *control = *p <= 0x9F;
        return 1;
    }
    *control = (len == 2 && p[0] == 0xC2 && p[1] <= 0x9F) || reorders(p, len);
    return len;
}

const char *maskcontrols(const char *text, unsigned codepage)
{
    static char *shown;
    static size_t room;
    size_t need = strlen(text) + 1;  // never longer than text
    if (need > room) {
        shown = static_cast<char *>(erealloc(shown, need));
        room = need;
    }
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    char *out = shown;
    while (*p) {
        bool control;
        size_t len = charat(p, codepage, &control);
        if (control) {
            *out++ = '?';  // one for each character, however many bytes
        } else {
            memcpy(out, p, len);
            out += len;
        }
        p += len;
    }
    *out = '\0';
    return shown;
}

// Standard output does not change while the program runs: it is no
// terminal, or one that shows text in a code page.
const unsigned NOTERMINAL = 1;  // CP_OEMCP, which GetACP never gives

static unsigned findoutput()
{
#if defined(_WIN32)
    // Wherever the manifest's UTF-8 is honoured, the text is UTF-8; the
    // console shows it in that code page (see consolestart).
    DWORD mode;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode))
        return NOTERMINAL;
    return GetACP();
#else
    // A name on Linux is bytes; a terminal reads them as UTF-8, or as
    // bytes in which 0x80 to 0x9F are controls.
    return isatty(1) ? UTF8PAGE : NOTERMINAL;
#endif
}

const char *printable(const char *text)
{
    static unsigned output;  // 0 until it is looked at
    if (output == 0)
        output = findoutput();
    if (output == NOTERMINAL)
        return text;
    return maskcontrols(text, output);
}
