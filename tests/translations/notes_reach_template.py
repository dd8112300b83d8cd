#!/usr/bin/env python3
"""Fails when a "// TRANSLATORS:" note in the code is not in the template: xgettext takes a note only
from the line right above the tr() it explains, and a note in the wrong place helps no translator.
Usage: notes_reach_template.py SOURCE_DIR"""

import glob
import os
import re
import sys

source_dir = sys.argv[1]
with open(os.path.join(source_dir, 'po', 'tessaroll.pot'), encoding='utf-8') as f:
    notes = {line[3:].strip() for line in f if line.startswith('#. ')}
template = ' '.join(notes)
lost = []
for path in sorted(glob.glob(os.path.join(source_dir, 'src', '**', '*.[ch]*'), recursive=True)):
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            match = re.search(r'//\s*(TRANSLATORS:.*)', line)
            if match and match.group(1).strip() not in template:
                lost.append('%s:%d: %s' % (os.path.relpath(path, source_dir), number, match.group(1).strip()))
for note in lost:
    print(note + '\n    is not in po/tessaroll.pot: put it on the line right above its tr()')
sys.exit(1 if lost else 0)
