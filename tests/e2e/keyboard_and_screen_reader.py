#!/usr/bin/env python3
"""Tessaroll as a screen-reader user and a keyboard-only user meet it, on a 1440 x 900 screen: the
accessibility tree (AT-SPI, read with pyatspi) of the main window with a licence loaded and of the
report windows has a name for every control a user can reach; Tab and Shift+Tab go through the
controls in the order of their places; F10, the arrows and the Alt mnemonics reach every menu item; a licence renews from the keyboard and
each bar of the spending chart is reached with the arrows and named with its month and amounts;
a price typed with a decimal comma is saved as that decimal; the search finds a name whatever the
case of its accented letters. The pointer only rests on a window, as the X server sends keys to
the window under it; it never clicks.

Usage: keyboard_and_screen_reader.py APP"""

import os
import re
import time

import pyatspi

from desktop import Failure, Session, check, check_equal, program_version, run, wait_until

LICENCES = [
    {'app_name': 'Ökotest Suite', 'vendor': 'Öko', 'licensee': 'Ann', 'license_key': 'OK-1', 'type': 'Subscription',
     'expiry_date': '2030-01-01', 'support_contact': 'https://oko.example.com', 'cost': 10,
     'license_interval': 'Annually', 'category': 'Business', 'app_type': 'Desktop App', 'platform': 'Linux',
     'architecture': 'Universal', 'currency_code': 'EUR'},
    {'app_name': 'Old Tool', 'vendor': 'Acme', 'type': 'Subscription', 'expiry_date': '2020-01-01'},
]

EXPIRED = '^Your Expired Licenses$'
ANALYTICS = '^Tessaroll Analytics$'
RENEW = '^Renew License$'
SPENDING = '^Tessaroll Spending$'
# What a user can do something with; containers, labels and scroll bars are spoken through these.
ACTIONABLE = {'push button', 'toggle button', 'check box', 'radio button', 'combo box', 'text', 'password text',
              'spin button', 'tree', 'tree table', 'table', 'list', 'list item', 'table cell', 'page tab',
              'menu', 'menu item', 'check menu item', 'menu bar', 'popup menu', 'slider'}
# The main window's Tab order from the licence list, once round: Detach and Download are disabled
# without an attachment; the date takes three stops, year, month and day.
TAB_ORDER = ['Licenses', 'Duplicate', 'Add License (Ctrl+N)', 'Delete License', 'App Name', 'Publisher', 'Category',
             'App Version', 'App Type', 'License Owner', 'Copy License Owner', 'License Key', 'Copy License Key',
             'License Type', 'License Interval', 'Expiration', 'Expiration', 'Expiration',
             'Add expiration to Calendar', 'Web/Store Link', 'Open Web/Store Link', 'Price/Cost', 'Currency',
             'Renewals', 'App Platform', 'Architecture', 'Min OS Version', 'Notes (1024 chars)', 'Attach', 'Keyboard Shortcuts',
             'Save Changes', 'Search', 'Category', 'Category Filter', 'Licenses']


# The accessibility tree -------------------------------------------------------------------------

def application():
    def found():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            if child is not None and child.name == 'Tessaroll':
                return child
        return None
    return wait_until(found, 'Tessaroll on the accessibility bus', 60)


def window(title):
    app = application()
    for i in range(app.childCount):
        child = app.getChildAtIndex(i)
        if child.name == title:
            return child
    return None


def nodes(node, skip_items=False):
    """NODE and everything under it that is showing; SKIP_ITEMS leaves out the rows of lists and menus."""
    states = node.getState()
    if not states.contains(pyatspi.STATE_SHOWING):
        return
    yield node
    if skip_items and node.getRoleName() in ('combo box', 'tree', 'table', 'menu bar', 'list'):
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child, skip_items)


def unnamed(top):
    """What a user can reach under TOP without a name to hear: focusable or actionable, and showing."""
    found = []
    for node in nodes(top):
        role = node.getRoleName()
        focusable = node.getState().contains(pyatspi.STATE_FOCUSABLE)
        if (focusable or role in ACTIONABLE) and role not in ('filler', 'panel', 'scroll bar') and not node.name:
            parent = node.parent
            found.append('%s in %s %r' % (role, parent.getRoleName() if parent else '?', parent.name if parent else ''))
    return found


def focused(top):
    """The role and name of the control with the keyboard focus. Rows, cells and tabs keep a focused
    state of their own after the focus has left their list: the control around them tells."""
    for node in nodes(top, skip_items=True):
        role = node.getRoleName()
        if role in ('filler', 'panel', 'page tab') or not node.getState().contains(pyatspi.STATE_FOCUSED):
            continue
        # A combo box's text field speaks for the combo box around it.
        return role, node.name or (node.parent.name if node.parent else '')
    return None, None


def named(top, role):
    return {node.name for node in nodes(top) if node.getRoleName() == role}


# The keyboard -----------------------------------------------------------------------------------

def expect_focus(top, name, what):
    """Waits for the focus to reach NAME, or (ROLE, NAME): the accessibility bus tells a change a
    moment after it."""
    def there():
        role_and_name = focused(top)
        return role_and_name == name if isinstance(name, tuple) else role_and_name[1] == name
    deadline = time.monotonic() + 10
    while not there():
        if time.monotonic() > deadline:
            raise Failure('%s: the focus is on %r, not %r' % (what, focused(top), name))
        time.sleep(0.05)


def tab_until(s, top, name, limit=40):
    for _ in range(limit):
        time.sleep(0.3)
        if focused(top)[1] == name:
            return
        s.key('Tab')
    raise Failure('Tab never reached ' + name)


def sensitive(top, name):
    return any(node.name == name and node.getState().contains(pyatspi.STATE_SENSITIVE) for node in nodes(top, True))


def walk_tab_order(s, main):
    expect_focus(main, TAB_ORDER[0], 'the list after the expired window')
    # Down picks the licence with an owner, a key and a link, whose buttons take the focus too.
    s.key('Down')
    wait_until(lambda: sensitive(main, 'Copy License Key'), 'the second licence in the editor')
    for step, name in enumerate(TAB_ORDER[1:], 1):
        s.key('Tab')
        expect_focus(main, name, 'Tab %d' % step)
    for name in ('Category Filter', 'Category'):
        s.key('shift+Tab')
        expect_focus(main, name, 'Shift+Tab')


def active(title):
    found = window(title)
    return found is not None and found.getState().contains(pyatspi.STATE_ACTIVE)


def back_to_main(s):
    """The pointer rests on the main window again. Without a window manager nobody hands the focus
    back when a box closes, as a desktop's does: xdotool does it here, with no click."""
    s.x('mousemove', '--window', str(s.main), '5', '5')
    try:
        wait_until(lambda: active('Tessaroll v' + s.version), 'the main window to be active', 2)
    except Failure:
        s.x('windowfocus', '--sync', str(s.main))
        wait_until(lambda: active('Tessaroll v' + s.version), 'the main window to be active')


def menu_item(s, menu_letter, item_letter):
    back_to_main(s)
    s.key('alt+' + menu_letter)
    wait_until(s.popups, 'the menu to open', 10)
    s.key(item_letter)


def close_box(s, title, key='Return'):
    """TITLE: a regular expression of the box's title."""
    box = s.wait_window(title)
    s.key(key, window=box)
    s.wait_no_window(title)


# The scenario -----------------------------------------------------------------------------------

def check_report_window(s, title, expected_order):
    report = wait_until(lambda: window(title), 'the window %s on the accessibility bus' % title)
    check_equal(unnamed(report), [], 'unnamed controls in ' + title)
    expect_focus(report, expected_order[0], title + ' when it opens')
    for step, name in enumerate(expected_order[1:], 1):
        s.key('Tab')
        expect_focus(report, name, '%s, Tab %d' % (title, step))


def scenario(app):
    with Session(app, licences=LICENCES, screen='1440x900', accessibility=True,
                 version_file='Tessaroll %s\n' % program_version(app),
                 environment={'LC_NUMERIC': 'de_DE.UTF-8'}) as s:
        # The expired licence is shown at start, over the main window.
        expired = s.wait_window(EXPIRED)
        s.x('mousemove', '--window', str(expired), '5', '5')
        check_report_window(s, 'Your Expired Licenses', [('tree', 'Your Expired Licenses'), ('push button', 'Close')])
        s.key('Return')
        s.wait_no_window(EXPIRED)
        s.x('mousemove', '--window', str(s.main), '5', '5')

        main = wait_until(lambda: window('Tessaroll v' + s.version), 'the main window on the accessibility bus')
        check_equal(unnamed(main), [], 'unnamed controls in the main window')
        buttons = named(main, 'push button')
        for name in ('Delete License', 'Copy License Owner', 'Copy License Key', 'Open Web/Store Link'):
            check(name in buttons, 'no button named ' + name)
        check_equal(named(main, 'password text'), {'License Key'}, 'the hidden key field')
        check({'Currency', 'License Type', 'Category Filter'} <= named(main, 'combo box'),
              'pop-ups named by their labels: %s' % named(main, 'combo box'))
        check_equal(named(main, 'menu bar'), {'Menu Bar'}, 'the menu bar')
        check_equal(named(main, 'spin button'), {'Expiration'}, 'the expiry date')

        walk_tab_order(s, main)

        # A price with the decimal comma of the numbers' locale, typed and saved with the keyboard alone.
        tab_until(s, main, 'Price/Cost')
        s.key('ctrl+a', 'BackSpace')
        s.type('12,50')
        tab_until(s, main, 'Save Changes')
        s.key('space')
        s.wait_value("SELECT cost FROM licenses WHERE app_name = 'Ökotest Suite'", 12.5, 'the saved price')

        # The search folds the case of every letter.
        for text in ('ökotest', 'ÖKOTEST'):
            tab_until(s, main, 'Search')
            s.key('ctrl+a', 'BackSpace')
            s.type(text)
            wait_until(lambda: '1 item found' in named(main, 'label'), 'one licence found for ' + text)
            cells = [node.name for node in nodes(main) if node.getRoleName() == 'table cell']
            check_equal(cells, ['Ökotest Suite'], 'the list found by ' + text)
        s.key('ctrl+a', 'BackSpace')
        wait_until(lambda: '2 items found' in named(main, 'label'), 'every licence listed again')

        # F10 opens the first menu; the arrows go on to the others and into them.
        s.key('F10')
        wait_until(s.popups, 'F10 to open a menu', 10)
        # Housekeeping opens with its first item, analytics, active.
        s.key('Right', 'Right', 'Return')
        analytics = s.wait_window(ANALYTICS)
        s.x('mousemove', '--window', str(analytics), '5', '5')
        check_report_window(s, 'Tessaroll Analytics',
                            [('page tab list', 'Category'), ('tree', 'Category'), ('push button', 'Close')])
        s.key('Return')
        s.wait_no_window(ANALYTICS)
        s.x('mousemove', '--window', str(s.main), '5', '5')

        # Every other item by its mnemonics.
        csv_path = os.path.join(s.files, 'licences.csv')
        menu_item(s, 'f', 'e')
        s.file_dialog('Export CSV', csv_path)
        close_box(s, '^Success!$')
        check(os.path.exists(csv_path), 'the CSV export was written')
        for letter, dialog in (('l', 'Export Licenses as JSON'), ('d', 'Backup Database'), ('i', 'Select CSV'),
                               ('t', 'Import Tessaroll CSV or JSON'), ('r', 'Restore from Backup')):
            menu_item(s, 'f', letter)
            s.file_dialog(dialog, '')
        menu_item(s, 'f', 'a')
        close_box(s, '^Confirmation$', 'Escape')
        check_equal(s.value('SELECT COUNT(*) FROM licenses'), 2, 'licences after declining delete all')

        menu_item(s, 'h', 'e')
        expired = s.wait_window(EXPIRED)
        s.key('Return', window=expired)
        s.wait_no_window(EXPIRED)
        s.x('mousemove', '--window', str(s.main), '5', '5')
        menu_item(s, 'h', 'l')
        close_box(s, '^No Licenses Expiring Soon!$')
        menu_item(s, 'h', 'r')
        wait_until(lambda: any(line.endswith('user-guide.html') for line in s.opened()), 'the guide to open')
        menu_item(s, 'h', 'c')
        close_box(s, '^Tessaroll$')

        # The selected licence renews from the keyboard; the spending chart names every bar.
        menu_item(s, 'h', 'n')
        s.x('mousemove', '--window', str(s.wait_window(RENEW)), '5', '5')
        renewal = wait_until(lambda: window('Renew License'), 'the renewal window on the accessibility bus')
        check_equal(unnamed(renewal), [], 'unnamed controls in the renewal window')
        s.key('Return')
        s.wait_no_window(RENEW)
        s.wait_value("SELECT expiry_date FROM licenses WHERE app_name = 'Ökotest Suite'", '2031-01-01',
                     'the expiry a year on')
        s.x('mousemove', '--window', str(s.main), '5', '5')
        menu_item(s, 'h', 'h')
        s.x('mousemove', '--window', str(s.wait_window(SPENDING)), '5', '5')
        spending = wait_until(lambda: window('Tessaroll Spending'), 'the spending window on the accessibility bus')
        check_equal(unnamed(spending), [], 'unnamed controls in the spending window')
        bars = [node.name for node in nodes(spending) if node.getRoleName() == 'list item']
        check_equal(len(bars), 24, 'bars, one a month')
        paid = time.strftime('%B %Y', time.gmtime()) + ': paid \u20ac12.5, due nothing'
        check(paid in bars, 'no bar says %r: %r' % (paid, bars))
        expect_focus(spending, ('list item', bars[0]), 'the chart when it opens')
        s.key('Right')
        expect_focus(spending, ('list item', bars[1]), 'Right in the chart')
        s.key('End')
        expect_focus(spending, ('list item', bars[-1]), 'End in the chart')
        s.key('Return')
        s.wait_no_window(SPENDING)
        s.x('mousemove', '--window', str(s.main), '5', '5')
        menu_item(s, 't', 'a')
        close_box(s, '^Tessaroll ' + re.escape(s.version))

        menu_item(s, 't', 'q')
        check_equal(s.app.wait(60), 0, 'exit status after Quit from the keyboard')


run(scenario)
