#!/usr/bin/env python3
"""The documents as the plain text files of the downloads.

    plaintext.py page OUT FORM MANPAGE   the man page rendered as text
    plaintext.py text OUT FORM TEXT      a text file as it is

FORM is unix (the file as rendered or read) or windows: CR LF line ends
and a UTF-8 byte-order mark, without which Notepad before Windows 10
takes UTF-8 for the ANSI code page ("–" shows as "â€“"). The page is
rendered by groff without bold or underline, so its placeholders keep
only their angle brackets; a groff warning fails the rendering.
tools/checkdocs.py checks the text this makes.
"""
import shutil
import subprocess
import sys
from pathlib import Path

BOM = b"\xef\xbb\xbf"


def groff(page, *options):
    """The page rendered by groff -man -Tutf8 with these options; exits
    on a warning or when groff is missing."""
    program = shutil.which("groff")
    if not program:
        sys.exit("groff is missing (Debian: groff-base)")
    done = subprocess.run([program, "-man", "-Tutf8", "-ww", *options, str(page)],
                          capture_output=True, text=True)
    if done.returncode or done.stderr:
        sys.exit(f"groff could not render {page}: {done.stderr}")
    return done.stdout


def render(page):
    """The page as plain text, as the downloads carry it."""
    return groff(page, "-P-cbou")


def asfile(text, form):
    """The text as the bytes of a file of the given form."""
    if form == "windows":
        return BOM + text.replace("\n", "\r\n").encode()
    if form == "unix":
        return text.encode()
    sys.exit(f"no form {form!r}: unix or windows")


def main(argv):
    if len(argv) != 4 or argv[0] not in ("page", "text"):
        sys.exit(__doc__)
    kind, out, form, source = argv
    text = render(source) if kind == "page" else Path(source).read_text()
    Path(out).write_bytes(asfile(text, form))


if __name__ == "__main__":
    main(sys.argv[1:])
