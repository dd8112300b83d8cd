#!/usr/bin/env python3
"""Writes a pseudo-translation of the template: every text accented, bracketed in ⟦ ⟧ and 40 % longer,
so that a test sees both a text that escaped the catalogue and a control too narrow for a longer language.
Usage: pseudo_translate.py TEMPLATE.pot OUTPUT.po"""

import math
import re
import sys

import catalogue

ACCENTS = str.maketrans("aeiouycnAEIOUYCN", "áéíóúýçñÁÉÍÓÚÝÇÑ")
# Placeholders, printf conversions and mnemonics stay as they are.
KEPT = re.compile(r"%[1-9]|%[-+ #0-9.]*(?:l|ll|z)?[a-zA-Z]|&&|&.")


def pseudo_line(line):
    if not line.strip():
        return line
    parts, last = [], 0
    for match in KEPT.finditer(line):
        parts.append(line[last : match.start()].translate(ACCENTS))
        parts.append(match.group(0))
        last = match.end()
    parts.append(line[last:].translate(ACCENTS))
    text = "".join(parts)
    padding = max(0, math.ceil(len(line) * 1.4) - len(line) - 2)
    return "⟦" + text + "·" * padding + "⟧"


def pseudo(text):
    # Line breaks stay where they are: some texts begin or end with "\n\r".
    return "".join(pseudo_line(piece) for piece in re.split(r"(\r\n|\n|\r)", text))


def main(template, output):
    entries = catalogue.read(template)
    for entry in entries:
        if entry.msgid == "":
            entry.comments = []
            entry.msgstr[0] = (
                "Content-Type: text/plain; charset=UTF-8\n"
                "Language: qps\n"
                "Plural-Forms: nplurals=2; plural=(n != 1);\n"
            )
        elif entry.msgid_plural is not None:
            entry.msgstr = {0: pseudo(entry.msgid), 1: pseudo(entry.msgid_plural)}
        else:
            entry.msgstr[0] = pseudo(entry.msgid)
        entry.comments = [c for c in entry.comments if c.startswith("#,") and "fuzzy" not in c]
    catalogue.write(output, entries)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
