#!/usr/bin/env python3
"""Fails when a translation does not match the template: a text missing, untranslated, fuzzy or no longer
in the template, or a translation whose placeholders or surrounding line breaks differ from the source's.
Usage: check_catalogue.py TEMPLATE.pot LANGUAGE.po"""

import collections
import re
import sys

import catalogue

# fill()'s %1 ... %9; "%25" is an escaped "%" in a text, not a placeholder.
PLACEHOLDER = re.compile(r"%[1-9](?![0-9A-F])|\{\}")
EDGE = re.compile(r"^[\r\n]*|[\r\n]*$")


def placeholders(text):
    return collections.Counter(PLACEHOLDER.findall(text))


def edges(text):
    return [m.group(0) for m in EDGE.finditer(text)][:2]


def problems(template_entries, entries):
    wanted = {(e.msgid, e.msgid_plural) for e in template_entries if e.msgid}
    found = {}
    for entry in entries:
        if entry.msgid and not entry.obsolete:
            found[(entry.msgid, entry.msgid_plural)] = entry
    for key in sorted(wanted - found.keys()):
        yield "missing: %r" % (key[0],)
    for key in sorted(found.keys() - wanted):
        yield "not in the template: %r" % (key[0],)
    for key in sorted(wanted & found.keys()):
        entry = found[key]
        sources = [entry.msgid] if entry.msgid_plural is None else [entry.msgid, entry.msgid_plural]
        if entry.fuzzy:
            yield "fuzzy: %r" % (entry.msgid,)
        for index, text in sorted(entry.msgstr.items()):
            source = sources[min(index, len(sources) - 1)]
            if not text:
                yield "untranslated: %r" % (entry.msgid,)
            elif placeholders(text) != placeholders(source):
                yield "placeholders differ: %r -> %r" % (source, text)
            elif edges(text) != edges(source):
                yield "line breaks at the ends differ: %r -> %r" % (source, text)


def main(template, translation):
    found = list(problems(catalogue.read(template), catalogue.read(translation)))
    for problem in found:
        print("%s: %s" % (translation, problem))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
