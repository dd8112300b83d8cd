#!/usr/bin/env python3
"""What runs beside the window never holds it, and nothing it brings is lost: "Check for Updates"
against a server that takes the request and never answers leaves the window working and Quit
prompt; an announcement that arrives while the analytics window is open is shown once it closes;
and a register from before takes the current layout (16 KiB pages, incremental auto-vacuum) at
the first quit, with the window's own watch of the register open until then.

Usage: beside_the_window.py APP"""

import socket
import sqlite3
import subprocess
import time

from desktop import Failure, Session, VersionServer, check_equal, run, wait_until

LICENCE = {'app_name': 'Editor Pro', 'type': 'Lifetime', 'expiry_date': '2038-01-01'}
ANALYTICS = '^Tessaroll Analytics$'
# Housekeeping items after analytics, expired and expiring soon (no fingerprint reader here).
UPDATES_ITEM = 5

OLDER_LAYOUT = ("CREATE TABLE licenses (id INTEGER PRIMARY KEY, vendor TEXT, category TEXT, app_name TEXT, "
                "version TEXT, licensee TEXT, license_key TEXT, notes TEXT, type TEXT, expiry_date DATE, "
                "support_contact TEXT, app_type TEXT, attachment_blob BLOB, attachment_filename TEXT, "
                "attachment_extension TEXT, attachment_checksum TEXT, cost REAL, currency_code TEXT DEFAULT 'USD', "
                "platform TEXT, os_version TEXT, license_interval TEXT, architecture TEXT, "
                "calendar_enabled INTEGER DEFAULT 0)")


def silent_server():
    """Takes connections and never answers."""
    listener = socket.socket()
    listener.bind(('127.0.0.1', 0))
    listener.listen(8)
    return listener, 'http://127.0.0.1:%d/version.txt' % listener.getsockname()[1]


def older_register(path):
    connection = sqlite3.connect(path)
    connection.execute('PRAGMA page_size = 4096')
    connection.execute(OLDER_LAYOUT)
    connection.execute("INSERT INTO licenses (app_name, type, expiry_date) VALUES ('Old Timer', 'Lifetime', "
                       "'2038-01-01')")
    connection.commit()
    connection.execute('PRAGMA journal_mode = WAL')
    connection.close()


def quits_within(s, seconds):
    s.key('ctrl+q')
    asked = time.monotonic()
    try:
        status = s.app.wait(seconds)
    except subprocess.TimeoutExpired:
        raise Failure('still running %d s after Ctrl+Q' % seconds)
    print('quit after %.2f s' % (time.monotonic() - asked))
    check_equal(status, 0, 'exit status')


def scenario(app):
    listener, url = silent_server()
    with Session(app, licences=[LICENCE], version_url=url) as s:
        s.menu(2, UPDATES_ITEM)
        # The window answers at once while the check waits for its server.
        s.key('ctrl+i')
        analytics = s.wait_window(ANALYTICS, 5)
        s.key('Return', window=analytics)
        s.wait_no_window(ANALYTICS, 5)
        quits_within(s, 3)
    listener.close()

    late = VersionServer('Tessaroll 99.0\nLater\n', delay=3.0)
    with Session(app, licences=[LICENCE], version_url=late.url) as s:
        s.key('ctrl+i')
        analytics = s.wait_window(ANALYTICS, 5)
        time.sleep(4)  # the answer arrives while the analytics window waits
        s.absent_for('^A new version is available!$', 0.5)
        s.key('Return', window=analytics)
        s.answer('A new version is available!', 'Escape')
        s.quit()
    late.close()

    with Session(app, register=older_register) as s:
        check_equal(s.value('PRAGMA page_size'), 4096, 'page size before the first quit')
        wait_until(lambda: s.selected_name() == 'Old Timer', 'the licence to show')
        s.quit()
        check_equal(s.value('PRAGMA page_size'), 16384, 'page size after the first quit')
        check_equal(s.value('PRAGMA auto_vacuum'), 2, 'auto-vacuum after the first quit')
        check_equal(s.value('SELECT app_name FROM licenses'), 'Old Timer', 'the licence kept')


run(scenario)
