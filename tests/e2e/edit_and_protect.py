#!/usr/bin/env python3
"""Editing a licence: an unchanged save keeps texts longer than their fields whole, typed changes are
saved, every save error has its box, a typed text stops at its limit, the key is masked until Ctrl+M,
the copy buttons fill the clipboard, the web link opens or is emptied, and a ticked reminder goes to
the calendar."""

import time

from desktop import Session, check, check_equal, run, wait_until

EDITOR = {
    'vendor': 'Acme', 'category': 'Developer Tools', 'app_name': 'Editor Pro', 'version': '14.2.1 (build 23C71)',
    'licensee': 'Jane Doe', 'license_key': 'ABCD-1234-EFGH', 'notes': 'first line', 'type': 'Subscription',
    'expiry_date': '2027-03-15', 'support_contact': 'https://acme.example.com/store', 'app_type': 'Menu Bar App',
    'cost': 99.5, 'currency_code': 'EUR', 'platform': 'Linux', 'os_version': '10.15.7 (Catalina)',
    'license_interval': 'Annually', 'architecture': 'ARM64', 'calendar_enabled': 1,
}
VIEWER = {'app_name': 'Viewer', 'version': '2.0', 'type': 'Lifetime', 'expiry_date': '2038-01-01'}
COLUMNS = list(EDITOR)

# Editor controls, in the editor frame's coordinates.
APP_NAME = (130, 30)
VERSION = (130, 120)
OWNER, COPY_OWNER = (130, 200), (460, 198)
KEY, COPY_KEY = (130, 230), (460, 228)
LICENSE_TYPE = (128, 260)
WEB_LINK, OPEN_LINK = (130, 340), (460, 338)
PRICE = (130, 370)
NOTES = (130, 472)
SAVE = (350, 620)


def stored(s):
    return dict(zip(COLUMNS, s.rows('SELECT %s FROM licenses WHERE id = 1' % ', '.join(COLUMNS))[0]))


def choose_type(s, typed):
    s.editor_click(*LICENSE_TYPE)
    wait_until(s.popups, 'the licence types')
    s.type(typed)
    s.key('Return')


def save_refused(s, text):
    s.editor_click(*SAVE)
    s.answer('Error!', expected_text=text)


def copy_from_field(s, field):
    s.set_clipboard('untouched')
    s.editor_click(*field)
    s.key('ctrl+a', 'ctrl+c')


def copied_from_field(s, field, expected):
    copy_from_field(s, field)
    wait_until(lambda: s.clipboard() == expected, '%r on the clipboard' % expected, 10)


def nothing_copied_from_field(s, field):
    copy_from_field(s, field)
    time.sleep(1)
    check_equal(s.clipboard(), 'untouched', 'clipboard after copying a masked field')


def scenario(app):
    with Session(app, licences=[EDITOR, VIEWER]) as s:
        # The first licence is loaded at start; saved unchanged, every column stays as it was.
        check_equal(s.selected_name(), 'Editor Pro', 'licence loaded at start')
        before = stored(s)
        s.editor_click(*SAVE)
        wait_until(lambda: any(line.endswith('License_Editor Pro.ics') for line in s.opened()),
                   'the reminder handed to the calendar')
        check_equal(stored(s), before, 'the licence after an unchanged save')

        # Every refusal of the save, in its order.
        choose_type(s, 'Life')
        s.replace_text(*APP_NAME, '   ')
        save_refused(s, 'An App name is required!')
        s.replace_text(*APP_NAME, 'Viewer')
        s.replace_text(*PRICE, '-0.01')
        save_refused(s, 'The Cost or Price Paid cannot be negative!')
        s.replace_text(*PRICE, '5.5')
        choose_type(s, 'Sub')
        save_refused(s, 'Subscriptions must have a valid expiration date!')
        choose_type(s, 'Life')
        s.replace_text(*VERSION, '2.0')
        save_refused(s, 'A duplicate license was detected for the App name and/or version.')
        check_equal(stored(s), before, 'the licence after refused saves')

        # Typed changes are saved; typing stops at a field's limit.
        s.replace_text(*APP_NAME, '  Editor Pro 2  ')
        s.replace_text(*VERSION, '14.2.1 (build 23C71)')
        s.editor_click(*NOTES)
        s.key('ctrl+End', 'Return')
        s.type('second line')
        s.editor_click(*SAVE)
        s.wait_value('SELECT app_name FROM licenses WHERE id = 1', 'Editor Pro 2', 'the saved name')
        after = stored(s)
        check_equal((after['version'], after['cost'], after['type'], after['expiry_date'], after['notes']),
                    ('14.2.1 (buil', 5.5, 'Lifetime', '2038-01-01', 'first line\nsecond line'), 'saved values')

        # The key stays masked: selecting and copying it gives nothing until Ctrl+M shows it.
        nothing_copied_from_field(s, KEY)
        s.key('ctrl+m')
        copied_from_field(s, KEY, 'ABCD-1234-EFGH')
        s.key('ctrl+m')
        nothing_copied_from_field(s, KEY)
        s.editor_click(*COPY_OWNER)
        wait_until(lambda: s.clipboard() == 'Jane Doe', 'the owner on the clipboard')
        s.editor_click(*COPY_KEY)
        wait_until(lambda: s.clipboard() == 'ABCD-1234-EFGH', 'the key on the clipboard')

        # The link button opens the link; leaving the field with no web address in it empties it.
        s.editor_click(*OPEN_LINK)
        wait_until(lambda: 'https://acme.example.com/store' in s.opened(), 'the link to open')
        s.replace_text(*WEB_LINK, 'see ftp.example')
        s.editor_click(*OWNER)
        s.editor_click(*SAVE)
        s.wait_value('SELECT support_contact FROM licenses WHERE id = 1', '', 'the emptied link')
        s.quit()


run(scenario)
