#!/usr/bin/env python3
"""Writes a manual page from a program's --help text, so that the two never differ.

Usage: help_to_man.py PROGRAM TEMPLATE OUTPUT

The help's "Usage:" line becomes SYNOPSIS, the paragraph after it DESCRIPTION, and a line
"Heading:" or "Heading: text" at the left margin starts the section HEADING. Indented lines are
list entries, a term and its description two or more spaces apart, or the description on the
more indented lines below. TEMPLATE holds the rest of the page; the sections go where its line
MARKER stands.
"""

import re
import subprocess
import sys

MARKER = '.\\" The sections of --help go here.'
REQUIRED = ("SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS")
HEADING = re.compile(r"^([A-Z][a-z]+(?: [a-z]+)?):(?: (.*))?$")
ENTRY = re.compile(r"^  (\S.*?)(?: {2,}(\S.*))?$")


def text(line):
    """Plain help text as roff: backslashes kept, every hyphen a real minus, no control lines."""
    line = line.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + line if line.startswith((".", "'")) else line


def term(words):
    """A synopsis or list term: options and commands bold, placeholders in capitals italic."""
    pieces = []
    for token in re.split(r"(\s+|[\[\]|])", words):
        if not token or token.isspace() or token in "[]|":
            pieces.append(token)
        elif re.fullmatch(r"[A-Z]+", token):
            pieces.append("\\fI" + token + "\\fR")
        else:
            pieces.append("\\fB" + text(token) + "\\fR")
    return "".join(pieces)


def convert(help_text):
    sections = []  # (heading, roff lines)
    lines = help_text.splitlines()
    body = None
    entry_open = False
    for line in lines:
        if not line.strip():
            entry_open = False
            if body is not None and body and body[-1] != ".PP":
                body.append(".PP")
            continue
        if line.startswith("Usage: "):
            body = [term(line[len("Usage: "):])]
            sections.append(("SYNOPSIS", body))
            body = []
            sections.append(("DESCRIPTION", body))
            continue
        heading = HEADING.match(line)
        if heading:
            body = [text(heading.group(2))] if heading.group(2) else []
            sections.append((heading.group(1).upper(), body))
            entry_open = False
            continue
        if body is None:
            raise SystemExit("help_to_man: text before the Usage line: " + line)
        if line.startswith("   ") and entry_open:
            body.append(text(line.strip()))
            continue
        entry = ENTRY.match(line)
        if entry:
            body += [".TP", term(entry.group(1))]
            if entry.group(2):
                body.append(text(entry.group(2)))
            entry_open = True
            continue
        entry_open = False
        body.append(text(line))

    roff = []
    for heading, body in sections:
        while body and body[-1] == ".PP":
            body.pop()
        while body and body[0] == ".PP":
            body.pop(0)
        if body:
            roff += [".SH " + heading] + body
    missing = [h for h in REQUIRED if (".SH " + h) not in roff]
    if missing:
        raise SystemExit("help_to_man: the help text has no " + ", ".join(missing))
    return roff


def main():
    program, template, output = sys.argv[1:4]
    help_text = subprocess.run([program, "--help"], check=True, capture_output=True, text=True).stdout
    page = open(template, encoding="utf-8").read().splitlines()
    if MARKER not in page:
        raise SystemExit("help_to_man: no marker line in " + template)
    at = page.index(MARKER)
    page[at:at + 1] = convert(help_text)
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main()
