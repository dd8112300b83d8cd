#!/usr/bin/env python3
"""A new user's first minutes: the update offer at start-up, importing a scan through the File menu and
its dialog, searching by typing, the segments and filter pop-ups, the clear button, the menu items
that follow the list as it fills and empties, the update check on request, the About box and the
user guide from its three places."""

import os
import re

from desktop import Session, check, check_equal, run, wait_until

SCAN = '''DisplayName,Version,AppType,Architecture,Vendor,AppStoreCategory,MinOS,Cost,Currency
Adobe Photoshop,25.1,Desktop App,Universal,Adobe,Graphics & Design,12.0,239.88,USD
Lightroom,7.0,Desktop App,Apple Silicon,Adobe,Photo & Video,13.0,,
Numbers,14.0,Desktop App,Intel,Apple,Productivity,13.0,0,
Zebra Designer,3.1,Driver,x86_64,Zebra,Business,11,49.5,EUR
'''

SEARCH = (150, 33)
CLEAR_BUTTON = (279, 33)
SEGMENTS = {'Category': (65, 87), 'License': (155, 87), 'App Type': (245, 87)}
FILTER_POPUP = (120, 125)
USER_GUIDE_BUTTON = (574, 206)


def first_and_last(s):
    s.key('ctrl+shift+Up')
    first = s.selected_name()
    s.key('ctrl+shift+Down')
    return first, s.selected_name()


def exports_enabled(s):
    """File menu, third enabled item: an export while the list shows rows, else the restore."""
    s.menu(1, 3)
    title = wait_until(lambda: ('Export CSV' if s.windows('^Export CSV$') else None) or
                       ('Restore from Backup' if s.windows('^Restore from Backup$') else None), 'a file dialog')
    s.file_dialog(title, '')
    return title == 'Export CSV'


# Housekeeping items after analytics, expired and expiring soon (no fingerprint reader here).
GUIDE_ITEM, UPDATES_ITEM = 4, 5


def scenario(app):
    with Session(app, version_file='Tessaroll 1.04\nFaster search\n\nFewer clicks\n') as s:
        # The offer at start-up; declined, it comes again on request and then opens the download.
        text = s.answer('A new version is available!', 'Escape')
        check_equal(text, 'The latest Tessaroll is 1.04\nYou have version %s\n\nFaster search\nFewer clicks'
                    % s.version, 'update offer')
        check(not s.opened(), 'declining opened something')

        # An empty register: the exports are disabled, the guide button shows.
        check(not exports_enabled(s), 'exports enabled over an empty list')
        s.click(*USER_GUIDE_BUTTON)
        wait_until(lambda: any(line.endswith('user-guide.html') for line in s.opened()), 'the guide to open')

        scan = os.path.join(s.files, 'scan.csv')
        with open(scan, 'w') as out:
            out.write(SCAN)
        s.menu(1, 1)
        s.file_dialog('Select CSV', scan)
        s.answer('Import Complete!', expected_text='The licenses were successfully imported and updated!')
        check_equal(s.value('SELECT COUNT(*) FROM licenses'), 4, 'licences imported')
        check(exports_enabled(s), 'exports disabled over a full list')

        # Typing searches at once; the best match comes first.
        s.click(*SEARCH)
        s.type('adobe')
        check_equal(first_and_last(s), ('Adobe Photoshop', 'Lightroom'), 'rows found for adobe')
        s.click(*SEARCH)
        s.type(' nothing')
        check(not exports_enabled(s), 'exports enabled over an empty search result')
        s.key('ctrl+i')
        s.absent_for('^Tessaroll Analytics$')
        s.click(*CLEAR_BUTTON)
        check(exports_enabled(s), 'exports still disabled after the search was cleared')
        check_equal(first_and_last(s), ('Adobe Photoshop', 'Zebra Designer'), 'rows after clearing')

        # A filter pop-up per segment; a segment's pop-up filters alone.
        s.click(*SEGMENTS['App Type'])
        s.click(*FILTER_POPUP)
        s.type('Dri')
        s.key('Return')
        check_equal(first_and_last(s), ('Zebra Designer', 'Zebra Designer'), 'rows of app type Driver')
        s.click(*SEGMENTS['Category'])
        s.click(*FILTER_POPUP)
        s.type('Pro')
        s.key('Return')
        check_equal(first_and_last(s), ('Numbers', 'Numbers'), 'rows of category Productivity')
        s.click(*SEGMENTS['License'])
        check_equal(first_and_last(s), ('Adobe Photoshop', 'Zebra Designer'), 'rows without a licence filter')
        s.click(*SEGMENTS['Category'])
        check_equal(first_and_last(s), ('Numbers', 'Numbers'), 'the category filter again')

        # The update check on request: announced again after the refusal, then known.
        s.menu(2, UPDATES_ITEM)
        s.answer('A new version is available!', 'Return')
        wait_until(lambda: 'https://' in ''.join(s.opened()), 'the download to open')
        s.menu(2, UPDATES_ITEM)
        s.answer('Tessaroll', expected_text='You have the latest version %s!' % s.version)

        s.menu(0, 1)
        about = '^Tessaroll ' + re.escape(s.version)
        box = s.wait_window(about)
        s.key('Return', window=box)
        s.wait_no_window(about)

        guides = len([line for line in s.opened() if line.endswith('user-guide.html')])
        s.key('ctrl+g')
        s.menu(2, GUIDE_ITEM)
        wait_until(lambda: len([line for line in s.opened() if line.endswith('user-guide.html')]) == guides + 2,
                   'the guide from the key and the menu')
        s.quit()


run(scenario)
