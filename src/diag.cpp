// Trace and error lines. Everything, errors included, goes to standard
// output, so a player sees it all in one console window.
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "orbset.h"

static void vline(const char *func, int line, const char *kind, const char *fmt,
                  va_list ap)
{
    printf("%s(%d): %s", func, line, kind);
    vprintf(fmt, ap);
    putchar('\n');
}

void trace(const char *func, int line, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vline(func, line, "", fmt, ap);
    va_end(ap);
}

void fatal(const char *func, int line, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vline(func, line, "ERROR: ", fmt, ap);
    va_end(ap);
    unblocksignals();
    exit(1);
}

// Every allocation that the run cannot go on without ends it here, with
// one line whoever asked.
[[noreturn]] static void outofmemory()
{
    FATAL("Out of memory.");
}

void *emalloc(size_t size)
{
    void *p = malloc(size);
    if (!p)
        outofmemory();
    return p;
}

void *erealloc(void *p, size_t size)
{
    void *grown = realloc(p, size);
    if (!grown)
        outofmemory();
    return grown;
}

char *copyof(const char *text)
{
    char *copy = strdup(text);
    if (!copy)
        outofmemory();
    return copy;
}
