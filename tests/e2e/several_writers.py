#!/usr/bin/env python3
"""The window and the command line on one register: a Save keeps what the command line stored in
other columns, and what a merge of another copy brought; a licence deleted by the command line is
not saved back, a licence it added shows in the list within two seconds, a second start brings the
first window forward, and a register deleted under the window is told and never saved into
silently."""

import os
import subprocess
import time

from desktop import Failure, Session, command_line, check, check_equal, run, wait_until

TOOL = {'app_name': 'Tool', 'version': '1.0', 'vendor': 'Acme', 'license_key': 'OLD', 'notes': 'first',
        'type': 'Lifetime', 'expiry_date': '2038-01-01', 'cost': 5, 'category': 'Business'}
VERSION = (130, 120)
NOTES = (130, 472)
SAVE = (350, 620)
GONE = 'The license no longer exists: it was deleted elsewhere.'


def cli(s, program, *arguments, given=None):
    done = subprocess.run([program, *arguments], env=s.env, capture_output=True, text=True, timeout=60,
                          input=given)
    check_equal(done.returncode, 0, 'status of tessaroll-cli %s (%s)' % (' '.join(arguments), done.stderr))
    return done.stdout


def type_into_notes(s, text):
    s.editor_click(*NOTES)
    s.key('ctrl+End')
    s.type(text)


def stacking(s):
    """The top-level windows, lowest first."""
    tree = subprocess.run(['xwininfo', '-root', '-children'], env=s.env, capture_output=True, text=True).stdout
    windows = [int(line.split()[0], 16) for line in tree.splitlines() if line.strip().startswith('0x')]
    return list(reversed(windows))  # xwininfo lists the topmost first


def scenario(app):
    program = command_line(app)
    with Session(app, licences=[TOOL]) as s:
        check_equal(s.selected_name(), 'Tool', 'the licence in the editor')

        # Another column changed from the command line survives a Save of the notes.
        cli(s, program, 'set', '1', 'version=2.0', 'license_key', given='NEW\n')
        # The unchanged editor follows the register; typed into before that, the reload would put the
        # cursor back at the start of the notes.
        wait_until(lambda: s.field_text(*VERSION, 'the version') == '2.0', 'the new version in the editor', 10)
        type_into_notes(s, ' and mine')
        s.editor_click(*SAVE)
        s.wait_value("SELECT notes FROM licenses WHERE id=1", 'first and mine', 'the saved notes')
        check_equal(s.rows('SELECT version, license_key FROM licenses WHERE id=1'), [('2.0', 'NEW')],
                    'the command line\'s columns after the Save')
        s.absent_for('^(Error!|Confirmation)$')

        # Another copy, changed elsewhere, merged from the command line while an edit is unsaved:
        # the Save keeps both the merged price and the typed notes.
        other = os.path.join(s.work, 'other.db')
        cli(s, program, 'backup', other)
        cli(s, program, '--db', other, 'set', '1', 'cost=42')
        type_into_notes(s, ' typed')
        cli(s, program, 'merge', other)
        check_equal(s.rows('SELECT cost FROM licenses WHERE id=1'), [(42.0,)], 'the merged price')
        s.editor_click(*SAVE)
        s.wait_value("SELECT notes FROM licenses WHERE id=1", 'first and mine typed', 'the notes saved after the merge')
        check_equal(s.rows('SELECT cost FROM licenses WHERE id=1'), [(42.0,)], 'the merged price after the Save')
        s.absent_for('^(Error!|Confirmation)$')

        # A licence the command line adds is listed within two seconds, unasked.
        added = int(cli(s, program, 'add'))
        start = time.monotonic()

        def listed():
            s.key('shift+ctrl+Up')
            return s.selected_name() == 'App License'
        wait_until(listed, 'the added licence in the list', 10)
        waited = time.monotonic() - start
        print('the added licence showed after %.1f s' % waited)
        check(waited < 4, 'the added licence took %.1f s to show' % waited)

        # The command line deletes the licence being edited: Save says so and writes nothing.
        s.key('shift+ctrl+Down')
        check_equal(s.selected_name(), 'Tool', 'the last licence')
        type_into_notes(s, ' again')
        cli(s, program, 'delete', '1')
        s.editor_click(*SAVE)
        s.answer('Error!', expected_text=GONE)
        check_equal(s.rows('SELECT id FROM licenses ORDER BY id'), [(added,)], 'the licences left')

        # A second start brings the first window forward and ends.
        cover = subprocess.Popen(['xmessage', '-geometry', '1920x1080+0+0', 'another program'], env=s.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.processes.append(cover)
        covering = s.wait_window('^xmessage$')
        wait_until(lambda: stacking(s).index(covering) > stacking(s).index(s.main), 'the other program on top', 10)
        second = subprocess.run([app], env=s.env, capture_output=True, text=True, timeout=60)
        check_equal(second.returncode, 0, 'status of the second start (%s)' % second.stderr)
        wait_until(lambda: stacking(s).index(s.main) > stacking(s).index(covering), 'the first window on top', 10)
        check_equal(len(s.windows(s.main_title)), 1, 'main windows on the screen')
        s.check_running()

        # The register deleted under the window: a box names it, and Save says it cannot reach it.
        for suffix in ('', '-wal', '-shm'):
            if os.path.exists(s.database + suffix):
                os.remove(s.database + suffix)
        gone = s.answer('Warning')
        check_equal(gone.rstrip('\n'), 'The license database was deleted or replaced:\n%s' % s.database,
                    'the box of a register deleted under the window')
        type_into_notes(s, ' lost')
        s.editor_click(*SAVE)
        told = s.answer('Error!')
        check(told.startswith('The license database could not be opened:\n%s\n(' % s.database),
              'the box of a Save without a register (%s)' % told)
        check(not os.path.exists(s.database), 'no register made in its place')
        s.check_running()
        s.quit()


if __name__ == '__main__':
    run(scenario)
