#!/usr/bin/env python3
"""The reference and the guide against the program's own texts.

    checkdocs.py MANPAGE GUIDE SRCDIR

Fails when the man page renders with a groff warning; when a message
text of SRCDIR (a string given to FATAL, TRACE, trace, printf or fputs
that holds a letter) is missing from the plain text that the downloads
carry as reference.txt (the tarball's and .deb's, and the zip's with its
CR LF and byte-order mark); when an italic text of the page, a
placeholder, does not stand in angle brackets there, as <file>, which
that text keeps and italics are lost from; or when an error line's text
(FATAL's) is missing from the guide. A %s stands for any text within
one paragraph, another conversion for one word; the documents may wrap
a text anywhere.
"""
import re
import sys
from pathlib import Path

from plaintext import asfile, groff, render

CALL = re.compile(r"\b(FATAL|TRACE|trace|printf|fputs)\s*\(")
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')
CONVERSION = re.compile(r"%[-+ #0]*[0-9]*(?:\.[0-9]+)?(?:hh|h|ll|l|z)?[diouxXcsgfeEp]")
ESCAPES = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'"}


def arguments(text, start):
    """The text of a call's arguments, from just after its '(' to its ')'."""
    depth, i = 1, start
    while depth:
        c = text[i]
        if c == '"':
            i = LITERAL.match(text, i).end()
            continue
        depth += {"(": 1, ")": -1}.get(c, 0)
        i += 1
    return text[start:i - 1]


def uncommented(code):
    """The code with its comments blanked out, strings and characters kept."""
    token = re.compile(r'"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'|//[^\n]*|/\*.*?\*/', re.S)
    return token.sub(lambda m: m.group(0) if m.group(0)[0] in "\"'" else " ", code)


def literalrun(text, i):
    """The adjacent string literals from text[i] on, as one string."""
    run = ""
    while (m := LITERAL.match(text, i)):
        run += re.sub(r"\\(.)", lambda e: ESCAPES.get(e.group(1), e.group(1)), m.group(1))
        i = m.end()
        while i < len(text) and text[i].isspace():
            i += 1
    return run


def messages(srcdir):
    """(kind, format) of every message string in the sources: a call's
    first run of adjacent string literals, or the text of the array it
    names (the question, the help text)."""
    codes = [uncommented(source.read_text()) for source in sorted(Path(srcdir).glob("*.cpp"))]
    arrays = {}
    for code in codes:
        for array in re.finditer(r"\bchar\s+(\w+)\[\]\s*=\s*(?=\")", code):
            arrays[array.group(1)] = literalrun(code, array.end())
    found = set()
    for code in codes:
        for call in CALL.finditer(code):
            args = arguments(code, call.end())
            named = re.match(r"\s*([A-Za-z_]\w*)\s*[,)]", args + ")")
            first = LITERAL.search(args)
            if named and named.group(1) in arrays:
                run = arrays[named.group(1)]
            elif first:
                run = literalrun(args, first.start())
            else:
                continue
            if re.search(r"[A-Za-z]", CONVERSION.sub("", run)):
                found.add((call.group(1), run))
    return sorted(found)


def pattern(fmt):
    """A format as a pattern: its words in order, any white space between
    them, and for each conversion any text within one paragraph."""
    pieces = re.split("(%s)" % CONVERSION.pattern, fmt)
    parts = []
    for n, piece in enumerate(pieces):
        if CONVERSION.fullmatch(piece):
            # A name may hold blanks; a number or a letter is one word.
            parts.append(r"[^\n]+?" if piece.endswith("s") else r"\S+?")
            continue
        words = r"\s+".join(map(re.escape, piece.split()))
        if piece[:1].isspace() and n > 0 and words:
            words = r"\s+" + words
        if piece[-1:].isspace() and n < len(pieces) - 1:
            words += r"\s+"
        parts.append(words)
    return re.compile("".join(parts))


def paragraphs(text):
    """Each paragraph on one line, its white space made single blanks."""
    return "\n".join(" ".join(p.split()) for p in re.split(r"\n\s*\n", text))


def loose(manpage):
    """Each italic text of the page that the plain text shows without
    the angle brackets around it."""
    # Italics as _ BS letter, bold left out; one paragraph a line. The
    # heading and the footing are left out: groff 1.23 sets the page's
    # name there in italics.
    lines = groff(manpage, "-P-cb", "-rLL=4000n").strip("\n").split("\n")
    marked = "\n".join(lines[1:-1])
    found = []
    for run in re.finditer(r"(?:_\x08[^\n])+", marked):
        if marked[run.start() - 1:run.start()] + marked[run.end():run.end() + 1] != "<>":
            found.append(run.group(0)[2::3])
    return found


def readable(data, form):
    """The text of a file of the given form, as its reader gets it."""
    if form == "windows":
        return data.decode("utf-8-sig").replace("\r\n", "\n")
    return data.decode()


def main(manpage, guide, srcdir):
    plain = render(manpage)
    references = {form: paragraphs(readable(asfile(plain, form), form))
                  for form in ("unix", "windows")}
    advice = paragraphs(Path(guide).read_text())
    found = messages(srcdir)
    missing = [f"reference.txt ({form}) lacks {fmt!r}" for form, reference in references.items()
               for kind, fmt in found if not pattern(fmt).search(reference)]
    missing += [f"{manpage}: the placeholder {word!r} is italic only, not <{word}>"
                for word in loose(manpage)]
    missing += [f"{guide} lacks the error line {fmt!r}" for kind, fmt in found
                if kind == "FATAL" and not pattern(fmt).search(advice)]
    for line in missing:
        print(line)
    errors = sum(1 for kind, _ in found if kind == "FATAL")
    print(f"{len(found)} message texts of {srcdir}, {errors} of them error lines, "
          f"checked against the reference as plain text and the guide")
    return 1 if missing or not found else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
