#!/usr/bin/env python3
"""A German user's day in pictures: every window, a question box and a file dialog under
LANG=de_DE.UTF-8, each found by its German title and kept as a screenshot a person can look at
($E2E_ARTIFACTS); the command line speaks German while what scripts read stays the same bytes.

Usage: in_german.py APP"""

import os
import re
import subprocess
import sys

from desktop import Session, check, check_equal, command_line, run

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', 'po'))
import catalogue  # noqa: E402

GERMAN = {entry.msgid: entry.msgstr.get(0, '') for entry in
          catalogue.read(os.path.join(os.path.dirname(__file__), '..', '..', 'po', 'de.po'))}
LICENCES = [
    {'app_name': 'Comet', 'vendor': 'Comet GmbH', 'type': 'Subscription', 'cost': 49.9, 'currency_code': 'EUR',
     'expiry_date': '2020-01-01'},
    {'app_name': 'Tool', 'type': 'Lifetime', 'cost': 2, 'currency_code': 'USD', 'expiry_date': '2038-01-01'},
]
# Menus as they open from the bar: (menu, items down), the English title of what opens, and how it
# closes: Return for its default Close button, or a click on its Cancel button.
WINDOWS = [
    ((2, 1), 'Tessaroll Analytics', 'Return'),
    ((2, 2), 'Your Expired Licenses', 'Return'),
    ((2, 6), 'Renew License', (285, 336)),
    ((2, 7), 'Tessaroll Spending', 'Return'),
    ((2, 8), 'Currencies', 'Return'),
    ((1, 8), 'Merge Conflicts', 'Return'),
    ((1, 9), 'Sync Folder', (380, 299)),
]


def german(english):
    text = GERMAN.get(english, '')
    check(text and text != english, 'a German text for "%s"' % english)
    return text


def title(english):
    return '^' + re.escape(german(english)) + '$'


def cli(app, session, *arguments, language):
    """The command line in a German locale, its words in LANGUAGE: money and dates stay German either way."""
    env = dict(session.env, LANG='de_DE.UTF-8', LANGUAGE=language)
    env.pop('LC_ALL', None)
    return subprocess.run([command_line(app), '--db', session.database, *arguments], capture_output=True,
                          text=True, timeout=60, env=env)


def scenario(app):
    with Session(app, licences=LICENCES, environment={'LANG': 'de_DE.UTF-8', 'LANGUAGE': 'de'},
                 main_width=None) as s:
        # An expired licence shows its window at start.
        s.key('Return', window=s.wait_window(title('Your Expired Licenses')))
        s.wait_no_window(title('Your Expired Licenses'))
        s.click(100, 165)  # the first licence, into the editor
        s.screenshot('main-window', s.main)

        for (menu, downs), english, close in WINDOWS:
            s.menu(menu, downs)
            window = s.wait_window(title(english))
            s.screenshot(english.lower().replace(' ', '-'), window)
            if close == 'Return':
                s.key('Return', window=window)
            else:
                s.click(*close, window=window)
            s.wait_no_window(title(english))

        s.menu(1, 10)  # delete all: a question, answered No
        box = s.wait_window(title('Confirmation'))
        s.screenshot('question-box', box)
        s.key('Escape', window=box)
        s.wait_no_window(title('Confirmation'))
        check_equal(s.value('SELECT count(*) FROM licenses'), 2, 'licences after declining')

        s.menu(1, 3)  # Qt's own dialog, in German from Qt's catalogue
        dialog = s.wait_window(title('Export CSV'))
        s.screenshot('file-dialog', dialog)
        s.key('Escape', window=dialog)
        s.wait_no_window(title('Export CSV'))

        # The command line: messages in German, what scripts read unchanged.
        refused = cli(app, s, 'show', 'x', language='de')
        check_equal(refused.returncode, 2, 'exit status of a bad ID')
        check(german('not a licence ID: %1').replace('%1', 'x') in refused.stderr, 'German error: ' + refused.stderr)
        for arguments in (['list'], ['list', '--json'], ['analytics', '--json'], ['expired', '--json']):
            english = cli(app, s, *arguments, language='en')
            check_equal(cli(app, s, *arguments, language='de').stdout, english.stdout, ' '.join(arguments))
        s.quit()


run(scenario)
