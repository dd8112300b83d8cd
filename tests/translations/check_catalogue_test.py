#!/usr/bin/env python3
"""The catalogue check fails for each fault it is there to catch, and passes a sound translation."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, sys.argv.pop(1))
import check_catalogue  # noqa: E402

TEMPLATE = r'''msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "%1 of %2 imported"
msgstr ""

msgid "\n\rClick 'Add'.\n"
msgstr ""

msgid "%1 item found"
msgid_plural "%1 items found"
msgstr[0] ""
msgstr[1] ""
'''

SOUND = r'''msgid ""
msgstr "Content-Type: text/plain; charset=UTF-8\n"

msgid "%1 of %2 imported"
msgstr "%2: %1 importiert"

msgid "\n\rClick 'Add'.\n"
msgstr "\n\rKlicken Sie auf 'Hinzufügen'.\n"

msgid "%1 item found"
msgid_plural "%1 items found"
msgstr[0] "%1 Eintrag gefunden"
msgstr[1] "%1 Einträge gefunden"
'''


def replaced(old, new):
    assert old in SOUND, old
    return SOUND.replace(old, new)


FAULTS = [
    ("missing", replaced('msgid "%1 of %2 imported"\nmsgstr "%2: %1 importiert"\n', "")),
    ("untranslated", replaced('"%2: %1 importiert"', '""')),
    ("placeholders differ", replaced('"%2: %1 importiert"', '"%1 importiert"')),
    ("placeholders differ", replaced('"%2: %1 importiert"', '"%1: %1 importiert"')),
    ("placeholders differ", replaced('msgstr[1] "%1 Einträge gefunden"', 'msgstr[1] "Einträge gefunden"')),
    ("line breaks at the ends differ", replaced('"\\n\\rKlicken', '"Klicken')),
    ("fuzzy", replaced('msgid "%1 of %2', '#, fuzzy\nmsgid "%1 of %2')),
    ("not in the template", SOUND + 'msgid "Gone"\nmsgstr "Weg"\n'),
]


class CheckCatalogue(unittest.TestCase):
    def check(self, translation):
        with tempfile.TemporaryDirectory() as work:
            template_path = os.path.join(work, "t.pot")
            translation_path = os.path.join(work, "de.po")
            with open(template_path, "w", encoding="utf-8") as f:
                f.write(TEMPLATE)
            with open(translation_path, "w", encoding="utf-8") as f:
                f.write(translation)
            template = check_catalogue.catalogue.read(template_path)
            return list(check_catalogue.problems(template, check_catalogue.catalogue.read(translation_path)))

    def test_sound_translation_passes(self):
        self.assertEqual(self.check(SOUND), [])

    def test_each_fault_is_named(self):
        for expected, translation in FAULTS:
            with self.subTest(expected):
                found = self.check(translation)
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(expected), found)


if __name__ == "__main__":
    unittest.main()
