#!/usr/bin/env python3
"""The copy buttons as another program sees them through the X server: the licence key is offered
with the hint that tells clipboard managers to keep no history of it, and leaves the clipboard when
the preferred seconds are up, unless something else was copied meanwhile; the owner is an ordinary
copy that stays."""

import subprocess
import time

from desktop import Session, check, check_equal, run, wait_until

LICENCE = {'app_name': 'Editor Pro', 'version': '14.2', 'licensee': 'Jane Doe', 'license_key': 'ABCD-1234-EFGH',
           'type': 'Lifetime', 'expiry_date': '2038-01-01'}
CLEAR_SECONDS = 5  # long enough to see the key first on a busy machine

# Editor controls, in the editor frame's coordinates.
COPY_OWNER = (460, 198)
COPY_KEY = (460, 228)
HINT = 'x-kde-passwordManagerHint'


def offered(s, target):
    """The clipboard converted to TARGET, as bytes; None when its owner has no such form (or none)."""
    done = subprocess.run(['xclip', '-o', '-selection', 'clipboard', '-t', target], env=s.env, capture_output=True,
                          timeout=20)
    return done.stdout if done.returncode == 0 else None


def targets(s):
    return (offered(s, 'TARGETS') or b'').decode().split()


def copied(s, button, text):
    s.set_clipboard('before')
    s.again_until(lambda: s.editor_click(*button), lambda: s.clipboard() == text, '%r on the clipboard' % text)


def scenario(app):
    with Session(app, licences=[LICENCE], preferences={'ClipboardClearSeconds': CLEAR_SECONDS}) as s:
        copied(s, COPY_KEY, 'ABCD-1234-EFGH')
        offers = targets(s)
        for target in (HINT, 'UTF8_STRING', 'text/plain'):
            check(target in offers, '%s missing from the key\'s targets: %s' % (target, offers))
        check_equal(offered(s, HINT), b'secret', 'the hint')
        wait_until(lambda: not s.clipboard(), 'the key to leave the clipboard', CLEAR_SECONDS + 10)

        # The owner copied while the key waits replaces it as an ordinary copy, and stays.
        copied(s, COPY_KEY, 'ABCD-1234-EFGH')
        copied(s, COPY_OWNER, 'Jane Doe')
        check(HINT not in targets(s), 'the owner offered as a secret: %s' % targets(s))
        time.sleep(CLEAR_SECONDS + 1)
        check_equal(s.clipboard(), 'Jane Doe', 'the owner after the clearing time')

        # Someone else's copy made while the key waits is theirs: it stays, also when Tessaroll quits.
        copied(s, COPY_KEY, 'ABCD-1234-EFGH')
        s.set_clipboard('my own notes')
        time.sleep(CLEAR_SECONDS + 1)
        check_equal(s.clipboard(), 'my own notes', 'a later copy after the clearing time')
        s.quit()
        check_equal(s.clipboard(), 'my own notes', 'a later copy after quitting')


run(scenario)
