#!/usr/bin/env python3
"""The reference and the guide against the program's own texts.

    checkdocs.py MANPAGE GUIDE SRCDIR

Fails when the man page renders with a groff warning, when a message text
of SRCDIR (a string given to FATAL, TRACE, trace, printf or fputs that
holds a letter) is missing from the rendered man page, or when an error
line's text (FATAL's) is missing from the guide. A %s stands for any text
within one paragraph, another conversion for one word; the documents may
wrap a text anywhere.
"""
import re
import shutil
import subprocess
import sys
from pathlib import Path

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


def main(manpage, guide, srcdir):
    groff = shutil.which("groff")
    if not groff:
        sys.exit("groff is missing (Debian: groff-base)")
    warnings = subprocess.run([groff, "-man", "-Tutf8", "-ww", "-z", manpage],
                              capture_output=True, text=True).stderr
    # One paragraph a line: wide enough that no line is broken.
    rendered = subprocess.run([groff, "-man", "-Tutf8", "-P-cbou", "-rLL=4000n", manpage],
                              capture_output=True, text=True, check=True).stdout
    reference = paragraphs(rendered)
    advice = paragraphs(Path(guide).read_text())
    found = messages(srcdir)
    missing = [f"{manpage} lacks {fmt!r}" for kind, fmt in found
               if not pattern(fmt).search(reference)]
    missing += [f"{guide} lacks the error line {fmt!r}" for kind, fmt in found
                if kind == "FATAL" and not pattern(fmt).search(advice)]
    if warnings:
        print(warnings, end="")
    for line in missing:
        print(line)
    errors = sum(1 for kind, _ in found if kind == "FATAL")
    print(f"{len(found)} message texts of {srcdir}, {errors} of them error lines, "
          f"checked against the reference and the guide")
    return 1 if warnings or missing or not found else 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(*sys.argv[1:]))
