"""Reads and writes gettext catalogues (.po and .pot), as far as Tessaroll's own files need."""

import re

_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}


def _unquote(line):
    body = line[line.index('"') + 1 : line.rindex('"')]
    return re.sub(r"\\(.)", lambda m: _ESCAPES.get(m.group(1), m.group(1)), body)


def _quote(text):
    text = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\r", "\\r")
    return '"' + text.replace("\t", "\\t") + '"'


class Entry:
    def __init__(self):
        self.comments = []
        self.msgid = None
        self.msgid_plural = None
        self.msgstr = {}  # 0 for a plain text, else the plural index
        self.fuzzy = False
        self.obsolete = False


def read(path):
    entries, entry, field = [], Entry(), None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if line.startswith("#~"):
                entry.obsolete = True
                continue
            if not line.strip():
                if entry.msgid is not None:
                    entries.append(entry)
                entry, field = Entry(), None
                continue
            if line.startswith("#"):
                if line.startswith("#,") and "fuzzy" in line:
                    entry.fuzzy = True
                entry.comments.append(line)
            elif line.startswith("msgid_plural"):
                entry.msgid_plural, field = _unquote(line), ("plural", None)
            elif line.startswith("msgid"):
                if entry.msgid is not None:  # no blank line before it
                    entries.append(entry)
                    entry = Entry()
                entry.msgid, field = _unquote(line), ("id", None)
            elif line.startswith("msgstr"):
                match = re.match(r"msgstr\[(\d+)\]", line)
                index = int(match.group(1)) if match else 0
                entry.msgstr[index], field = _unquote(line), ("str", index)
            elif line.startswith('"') and field:
                kind, index = field
                if kind == "id":
                    entry.msgid += _unquote(line)
                elif kind == "plural":
                    entry.msgid_plural += _unquote(line)
                else:
                    entry.msgstr[index] += _unquote(line)
    if entry.msgid is not None:
        entries.append(entry)
    return entries


def write(path, entries):
    with open(path, "w", encoding="utf-8") as f:
        for entry in entries:
            for comment in entry.comments:
                f.write(comment + "\n")
            f.write("msgid " + _quote(entry.msgid) + "\n")
            if entry.msgid_plural is not None:
                f.write("msgid_plural " + _quote(entry.msgid_plural) + "\n")
                for index in sorted(entry.msgstr):
                    f.write("msgstr[%d] %s\n" % (index, _quote(entry.msgstr[index])))
            else:
                f.write("msgstr " + _quote(entry.msgstr.get(0, "")) + "\n")
            f.write("\n")
