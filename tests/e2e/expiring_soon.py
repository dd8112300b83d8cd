#!/usr/bin/env python3
"""Licences about to expire: the desktop notification after the expired window's turn at start-up,
its click opening the list, the list from its key and its menu item, a click copying a name, Return
closing it.

Usage: expiring_soon.py APP"""

import datetime
import time

from desktop import Session, check, check_equal, run, wait_until

SOON = '^Your Licenses Expiring Soon$'
EXPIRED = '^Your Expired Licenses$'
EXPIRING_ITEM = 3  # in Housekeeping, after the analytics and expired items


def day(offset):
    return (datetime.datetime.now(datetime.timezone.utc).date() + datetime.timedelta(days=offset)).isoformat()


LICENCES = [
    {'app_name': 'Old Editor', 'type': 'Subscription', 'expiry_date': '2020-05-01'},
    {'app_name': 'Mail Client', 'version': '5', 'vendor': 'Post', 'type': 'Subscription', 'expiry_date': day(3)},
    {'app_name': 'Backup Tool', 'vendor': 'Safe', 'type': 'Subscription', 'expiry_date': day(10)},
    {'app_name': 'Far Away', 'type': 'Subscription', 'expiry_date': day(90)},
    {'app_name': 'Photo Tool', 'type': 'Lifetime', 'expiry_date': '2038-01-01'},
]


def close_with_return(s, title):
    window = s.wait_window(title)
    s.key('Return', window=window)
    s.wait_no_window(title)


def scenario(app):
    with Session(app, licences=LICENCES, notifications=True) as s:
        # The expired window comes first; the notice waits until it is closed.
        s.wait_window(EXPIRED)
        time.sleep(1.5)
        check_equal(s.notified(), '', 'notifications while the expired window is open')
        close_with_return(s, EXPIRED)
        wait_until(s.notified, 'the notification')
        notice = s.notified()
        check('"2 licences expire within 30 days"' in notice, 'the summary in ' + notice)
        check('Mail Client (5)\nBackup Tool' in notice, 'the names in ' + notice)

        # Clicking the notification opens the list, soonest first; a click copies the name.
        s.click_notification(1)
        soon = s.wait_window(SOON)
        s.set_clipboard('')
        s.click(100, 35, window=soon)
        wait_until(lambda: s.clipboard() == 'Mail Client (5)', 'the first name on the clipboard')
        close_with_return(s, SOON)

        s.key('ctrl+shift+e')
        close_with_return(s, SOON)
        s.menu(2, EXPIRING_ITEM)
        close_with_return(s, SOON)

        s.key('ctrl+q')
        check_equal(s.app.wait(60), 0, 'exit status after Ctrl+Q')


run(scenario)
