#!/usr/bin/env python3
"""Ending the application from outside while it waits on a person: SIGTERM with a question box up
(a session logging out), SIGINT with the analytics window open (Ctrl+C in its terminal). Each time
the process ends within 2 seconds with status 0, and the shutdown ran: the register was compacted,
and the question counted as No.

Usage: quit_from_outside.py APP"""

import signal
import sqlite3
import subprocess
import time

from desktop import Failure, Session, check_equal, run

LICENCE = {'app_name': 'Editor Pro', 'license_key': 'ABCD-1234-EFGH', 'type': 'Lifetime',
           'expiry_date': '2038-01-01'}
ANALYTICS = '^Tessaroll Analytics$'


def leave_free_pages(s):
    """Pages that only the compaction at shutdown gives back."""
    connection = sqlite3.connect(s.database, timeout=20)
    connection.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
                       "INSERT INTO licenses (app_name, notes) SELECT 'Filler ' || i, printf('%.4000c', 'n') FROM n")
    connection.execute("DELETE FROM licenses WHERE app_name LIKE 'Filler %'")
    connection.commit()
    connection.close()
    check_equal(s.value('PRAGMA freelist_count') > 0, True, 'free pages before the signal')


def ends_cleanly(s, signal_number, what):
    s.app.send_signal(signal_number)
    sent = time.monotonic()
    try:
        status = s.app.wait(2)
    except subprocess.TimeoutExpired:
        raise Failure('still running 2 s after %s' % what)
    print('%s: ended after %.2f s' % (what, time.monotonic() - sent))
    check_equal(status, 0, 'exit status after ' + what)
    check_equal(s.value('PRAGMA freelist_count'), 0, 'free pages after ' + what + ' (no compaction)')


def scenario(app):
    with Session(app, licences=[LICENCE]) as s:
        leave_free_pages(s)
        s.key('ctrl+d')
        s.wait_window('^Confirmation$')
        ends_cleanly(s, signal.SIGTERM, 'SIGTERM under "Delete this license?"')
        check_equal(s.value('SELECT COUNT(*) FROM licenses'), 1, 'licences (the question counts as No)')

    with Session(app, licences=[LICENCE]) as s:
        leave_free_pages(s)
        s.key('ctrl+i')
        s.wait_window(ANALYTICS)
        ends_cleanly(s, signal.SIGINT, 'SIGINT with the analytics window open')


run(scenario)
