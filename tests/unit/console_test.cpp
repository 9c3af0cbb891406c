// The Windows console window waits for Enter only when it was opened for
// the program alone and nobody else will read what it shows.
#include <gtest/gtest.h>

#include "orbset.h"

TEST(ConsoleWindow, TheWindowWaitsOnlyAfterADoubleClick)
{
    EXPECT_TRUE(pauseatexit(1, true, true));
    // Started from a console: the console's shell is attached as well.
    EXPECT_FALSE(pauseatexit(2, true, true));
    EXPECT_FALSE(pauseatexit(3, true, true));
    // Input or output redirected: a script or a pipe, not a person.
    EXPECT_FALSE(pauseatexit(1, false, true));
    EXPECT_FALSE(pauseatexit(1, true, false));
    // No console at all.
    EXPECT_FALSE(pauseatexit(0, false, false));
}

// Text; on a UTF-8 terminal; on one in another code page (null: as it
// is); in the Hebrew and Arabic pages (null: as in another).
TEST(ConsoleText, EachControlCharacterShowsAsOneQuestionMark)
{
    struct { const char *text, *utf8, *codepage, *hebrew = nullptr; } rows[] = {
        {"\x1b[2J\x07\x7f", "?[2J??", "?[2J??"},
        {"\xc2\x9b\xc2\x80 \x9b \xd0\x9b\xf0\x9f\x8c\x99", "?? ? \xd0\x9b\xf0\x9f\x8c\x99", nullptr},
        // Not well-formed: overlong, a surrogate, past U+10FFFF, cut short.
        {"\xe0\x80\x9b\xed\xa0\x80\xf4\x90\x80\x80\xe6\x9c", "\xe0??\xed\xa0?\xf4???\xe6?", nullptr},
        // Each edge of UTF-8: the first and last second byte a lead byte
        // takes, a last byte BF, the lead bytes past the last, bare bytes.
        {"\xc2\x80|\xc2\x9f|\xc2\xa0|\xdf\xbf", "?|?|\xc2\xa0|\xdf\xbf", nullptr},
        {"\xe0\x9f\x80|\xe0\xa0\x80|\xed\x9f\xbf|\xed\xa0\x80",
         "\xe0??|\xe0\xa0\x80|\xed\x9f\xbf|\xed\xa0?", nullptr},
        {"\xef\xbf\xbf|\xef\xbc\x90|\xf0\x8f\x80\x80|\xf0\x90\x80\x80",
         "\xef\xbf\xbf|\xef\xbc\x90|\xf0???|\xf0\x90\x80\x80", nullptr},
        {"\xf4\x8f\xbf\xbf|\xf4\x90\x80\x80|\xf5\x80\x80\x80|\x80|\x9f|\xbf",
         "\xf4\x8f\xbf\xbf|\xf4???|\xf5???|?|?|\xbf", nullptr},
        // C0 and C1 lead nothing; a third or fourth byte past BF ends the
        // character, and a C1 control may begin there.
        {"\xc0\x80|\xc1\x9b" "2J|\xe1\x80\xc2\x9b|\xf0\x90\xc2\x9b" "2J",
         "\xc0?|\xc1?2J|\xe1??|\xf0??2J", nullptr},
        // Cut off by the end of the text: the NUL is no continuation byte.
        {"\xc2", "\xc2", nullptr},
        {"\xe0\xa0", "\xe0\xa0", nullptr},
        {"\xf4\x8f\xbf", "\xf4?\xbf", nullptr},
        // What reorders or breaks a line, beside its neighbours that do not:
        // U+200D to U+2010, U+2027 to U+202F, U+2065 to U+206A, U+061B to
        // U+061D, and the same last bytes after other first ones.
        {"\xe2\x80\x8d\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\x90", "\xe2\x80\x8d??\xe2\x80\x90", nullptr},
        {"\xe2\x80\xa7\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad"
         "\xe2\x80\xae\xe2\x80\xaf", "\xe2\x80\xa7???????\xe2\x80\xaf", nullptr},
        {"\xe2\x81\xa5\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9\xe2\x81\xaa",
         "\xe2\x81\xa5????\xe2\x81\xaa", nullptr},
        {"\xd8\x9b\xd8\x9c\xd8\x9d|\xd9\x9c|\xe3\x80\x8e|\xe2\x82\xa8|\xe2\x81\x8e",
         "\xd8\x9b?\xd8\x9d|\xd9\x9c|\xe3\x80\x8e|\xe2\x82\xa8|\xe2\x81\x8e", nullptr},
        // U+200E and U+200F where a code page holds them.
        {"\xfd\xfe|\xfc\xff", "\xfd\xfe|\xfc\xff", nullptr, "??|\xfc\xff"},
    };
    for (const auto &r : rows) {
        EXPECT_STREQ(r.utf8, maskcontrols(r.text, UTF8PAGE));
        const char *inpage = r.codepage ? r.codepage : r.text;
        EXPECT_STREQ(inpage, maskcontrols(r.text, 1252));
        for (unsigned page : {1255u, 1256u})
            EXPECT_STREQ(r.hebrew ? r.hebrew : inpage, maskcontrols(r.text, page));
    }
}
