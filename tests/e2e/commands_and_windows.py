#!/usr/bin/env python3
"""The rest of a day: the expired licences shown at start-up (and the list keeping the keyboard
afterwards), the analytics and expired windows from their keys and menu items, the shortcut popover,
the fingerprint preference from its menu item with the gate asking for a finger, add, duplicate,
delete with its question, the jump keys, deleting everything, and Quit from the menu.

Usage: commands_and_windows.py APP [FPRINTD_TEMPLATE]"""

import importlib.util
import sys

from desktop import Session, check, check_equal, run, wait_until

LICENCES = [
    {'app_name': 'Old Editor', 'vendor': 'Acme', 'type': 'Subscription', 'expiry_date': '2020-05-01'},
    {'app_name': 'Photo Tool', 'type': 'Lifetime', 'expiry_date': '2038-01-01'},
    {'app_name': 'Zeta', 'version': '2', 'vendor': 'Zed', 'type': 'Lifetime', 'expiry_date': '2038-01-01'},
]

EXPIRED = '^Your Expired Licenses$'
ANALYTICS = '^Tessaroll Analytics$'
SHORTCUTS_BUTTON = (300, 622)
DUPLICATE_BUTTON = (240, 589)
DELETE_BUTTON = (260, 656)
ADD_BUTTON = (110, 656)
# Housekeeping items; the fingerprint item comes first when a reader is there.
ANALYTICS_ITEM, EXPIRED_ITEM = 1, 2


def names(s):
    return [row[0] for row in s.rows('SELECT app_name FROM licenses ORDER BY app_name')]


def touch_id_setting(s):
    with open(s.settings) as settings:
        return [line.strip() for line in settings if line.startswith('TouchID')]


def close_with_return(s, title):
    window = s.wait_window(title)
    s.key('Return', window=window)
    s.wait_no_window(title)


def scenario(app):
    # The fingerprint reader is python3-dbusmock's, where it is installed.
    template = sys.argv[2] if len(sys.argv) > 2 and importlib.util.find_spec('dbusmock') else None
    with Session(app, licences=LICENCES, fprintd_template=template) as s:
        # The expired licence is shown at start; a click copies its name, Return closes the window.
        expired = s.wait_window(EXPIRED)
        s.set_clipboard('')
        s.click(100, 35, window=expired)
        wait_until(lambda: s.clipboard() == 'Old Editor', 'the expired name on the clipboard')
        s.key('Return', window=expired)
        s.wait_no_window(EXPIRED)
        # The list has the keyboard: Down moves to the next licence.
        s.key('Down')
        check_equal(s.selected_name(), 'Photo Tool', 'licence after Down in the list')

        for key, title in (('ctrl+e', EXPIRED), ('ctrl+i', ANALYTICS)):
            s.key(key)
            close_with_return(s, title)
        shift = 1 if template else 0
        s.menu(2, shift + ANALYTICS_ITEM)
        close_with_return(s, ANALYTICS)
        s.menu(2, shift + EXPIRED_ITEM)
        close_with_return(s, EXPIRED)

        s.editor_click(*SHORTCUTS_BUTTON)
        # 340 wide, and at least 264 high: it grows to show its whole text.
        popover = lambda: [w for w in s.x('search', '--onlyvisible', '--classname', '^tessaroll$').split()
                           if s.geometry(int(w))[2] == 340 and s.geometry(int(w))[3] >= 264]
        wait_until(popover, 'the shortcut popover')
        s.editor_click(*SHORTCUTS_BUTTON)
        wait_until(lambda: not popover(), 'the popover to close')

        if template:
            # Switching the gate on asks nothing; switching it off asks for a finger, as Ctrl+M does.
            s.menu(2, 1)
            wait_until(lambda: touch_id_setting(s) == ['TouchID=1'], 'the preference switched on')
            s.key('ctrl+m')
            s.menu(2, 1)
            wait_until(lambda: touch_id_setting(s) == ['TouchID=0'], 'the preference switched off')

        s.key('ctrl+n')
        wait_until(lambda: 'App License' in names(s), 'the added licence')
        s.click(*ADD_BUTTON)
        wait_until(lambda: 'App License 1' in names(s), 'the second added licence')
        s.key('ctrl+shift+Down')
        check_equal(s.selected_name(), 'Zeta', 'the last licence')
        s.key('ctrl+shift+d')
        wait_until(lambda: 'Zeta Copy' in names(s), 'the copy')
        # A second copy of the same licence cannot be stored; nothing is shown for it.
        s.click(*DUPLICATE_BUTTON)
        s.absent_for('^Error!$')
        check_equal(names(s), ['App License', 'App License 1', 'Old Editor', 'Photo Tool', 'Zeta', 'Zeta Copy'],
                    'licences')

        s.key('ctrl+shift+Up')
        check_equal(s.selected_name(), 'App License', 'the first licence')
        s.key('ctrl+d')
        s.answer('Confirmation', 'Escape', expected_text='Delete this license?')
        check('App License' in names(s), 'No deleted the licence')
        s.click(*DELETE_BUTTON)
        s.answer('Confirmation', 'Return')
        wait_until(lambda: 'App License' not in names(s), 'the licence to go')

        s.menu(1, 10)  # after the restore, the merge, its conflicts and the sync folder
        s.answer('Confirmation', 'Return',
                 expected_text='Are you sure you want to delete all of your licenses?\n\nNOTE: This cannot be undone!')
        wait_until(lambda: names(s) == [], 'every licence to go')
        # Nothing left: the items that need rows are stepped over (File: the two imports, then the restore).
        s.menu(1, 3)
        s.file_dialog('Restore from Backup', '')

        s.menu(0, 2)
        check_equal(s.app.wait(60), 0, 'exit status after Quit from the menu')


run(scenario)
