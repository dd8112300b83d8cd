#!/usr/bin/env python3
"""Records in and out through the File menu: the CSV export read back by the import after every
licence was deleted (they stay deleted; without its identity columns it rebuilds them), the JSON
export merged back onto the register, a restore made by the command
line that the running window shows unasked, the copy it kept restored from the menu to undo it, and
another copy merged from the menu after its review."""

import csv
import glob
import json
import os
import subprocess

from desktop import Failure, Session, command_line, check, check_equal, run, wait_until

ATLAS = {'app_name': 'Atlas', 'version': '1.0', 'vendor': 'Acme, Inc.', 'licensee': "O'Brien",
         'license_key': 'K-1', 'notes': 'say "hi"\nat C:\\temp', 'type': 'Lifetime', 'expiry_date': '2038-01-01',
         'cost': 12.5, 'currency_code': 'EUR', 'platform': 'Linux', 'architecture': 'ARM64'}
BEACON = {'app_name': 'Beacon', 'version': '2', 'vendor': 'B', 'notes': '', 'cost': 0, 'currency_code': 'USD'}
# The columns the exports carry; an import writes an empty text where the register had none.
COLUMNS = ', '.join("ifnull(%s, '')" % column for column in (
    'vendor', 'category', 'app_name', 'version', 'licensee', 'license_key', 'notes', 'type', 'expiry_date',
    'support_contact', 'app_type', 'cost', 'currency_code', 'platform', 'os_version', 'license_interval',
    'architecture'))
# File menu items while the list shows rows; with none, only the two imports, the restore and the merge.
IMPORT, EXPORT_CSV, EXPORT_JSON, BACKUP, RESTORE, MERGE, CONFLICTS, SYNC_FOLDER, DELETE_ALL = \
    2, 3, 4, 5, 6, 7, 8, 9, 10


def cli(s, program, *arguments):
    done = subprocess.run([program, *arguments], env=s.env, capture_output=True, text=True, timeout=60)
    check_equal(done.returncode, 0, 'status of tessaroll-cli %s (%s)' % (' '.join(arguments), done.stderr))
    return done.stdout


def first_and_last(s):
    """The names the list shows first and last, each chosen as a person would: a click into the list,
    then the jump keys."""
    s.click(100, 150 + 2 + 13)
    s.key('ctrl+shift+Up')
    first = s.selected_name()
    s.key('ctrl+shift+Down')
    return first, s.selected_name()


def shows(s, names):
    """Whether the list shows NAMES first and last; a read that meets the window while it follows a
    change (the editor hidden a moment) counts as no."""
    try:
        return first_and_last(s) == names
    except Failure:
        return False


def licences(s):
    return s.rows('SELECT %s FROM licenses ORDER BY id' % COLUMNS)


def scenario(app):
    program = command_line(app)
    with Session(app, licences=[ATLAS, BEACON]) as s:
        check_equal(first_and_last(s), ('Atlas', 'Beacon'), 'the licences at start')
        stored = licences(s)

        # Everything deleted: the CSV export, which carries each licence's identity and change stamps,
        # leaves them deleted, as the deletion is later than any change it carries.
        csv_path = os.path.join(s.files, 'licences.csv')
        s.menu(1, EXPORT_CSV)
        s.file_dialog('Export CSV', csv_path)
        s.answer('Success!')
        s.menu(1, DELETE_ALL)
        s.answer('Confirmation', 'Return')
        s.wait_value('SELECT COUNT(*) FROM licenses', 0, 'licences after deleting all')
        s.menu(1, IMPORT)
        s.file_dialog('Import Tessaroll CSV or JSON', csv_path)
        s.answer('Import Complete!', expected_text='The licenses were successfully imported and updated!\n'
                 '0 added, 0 updated, 2 left deleted.')
        check_equal(s.value('SELECT COUNT(*) FROM licenses'), 0, 'licences after importing them again')

        # The same file without its identity columns, as an earlier Tessaroll wrote it, rebuilds them.
        with open(csv_path, newline='') as exported:
            rows = list(csv.reader(exported))
        check_equal(rows[0][19:], ['UUID', 'Change Stamps', 'Renewals'], 'the identity columns')
        plain_path = os.path.join(s.files, 'plain.csv')
        with open(plain_path, 'w', newline='') as plain:
            csv.writer(plain, lineterminator='\n').writerows(row[:19] for row in rows)
        s.menu(1, IMPORT)
        s.file_dialog('Import Tessaroll CSV or JSON', plain_path)
        s.answer('Import Complete!',
                 expected_text='The licenses were successfully imported and updated!\n2 added, 0 updated.')
        check_equal(licences(s), stored, 'the licences rebuilt from the CSV export')
        check_equal(first_and_last(s), ('Atlas', 'Beacon'), 'the list after the import')

        # The JSON export merged back changes nothing: no field is newer in it.
        json_path = os.path.join(s.files, 'licences.json')
        s.menu(1, EXPORT_JSON)
        s.file_dialog('Export Licenses as JSON', json_path)
        s.answer('Success!')
        s.menu(1, IMPORT)
        s.file_dialog('Import Tessaroll CSV or JSON', json_path)
        s.answer('Import Complete!',
                 expected_text='The licenses were successfully imported and updated!\n0 added, 0 updated.')
        check_equal(licences(s), stored, 'the licences after merging the JSON export')

        # The command line deletes a licence, then restores the backup: the window follows both.
        backup = os.path.join(s.files, 'backup.db')
        s.menu(1, BACKUP)
        s.file_dialog('Backup Database', backup)
        s.answer('Success!')
        cli(s, program, 'delete', '1')
        wait_until(lambda: shows(s, ('Beacon', 'Beacon')), 'the deletion in the window', 30)
        said = cli(s, program, 'restore', backup)
        kept = glob.glob(s.database + '.before-restore-*')
        check_equal(len(kept), 1, 'copies kept')
        check_equal(said, 'Success!\nDatabase restored from:\n%s\nThe database as it was is kept at:\n%s\n'
                    % (backup, kept[0]), 'what the restore said')
        wait_until(lambda: shows(s, ('Atlas', 'Beacon')), 'the restored licences in the window', 30)
        check_equal(licences(s), stored, 'the restored licences')

        # Undone from the menu: the kept copy restored.
        s.menu(1, RESTORE)
        s.file_dialog('Restore from Backup', kept[0])
        text = s.answer('Success!')
        check(text.startswith('Database restored from:\n%s\nThe database as it was is kept at:\n' % kept[0]),
              'the restore box: %r' % text)
        check_equal(first_and_last(s), ('Beacon', 'Beacon'), 'the list right after the undo')
        check_equal(s.value('SELECT COUNT(*) FROM licenses'), 1, 'licences after the undo')
        check_equal(oct(os.stat(kept[0]).st_mode & 0o777), '0o600', 'mode of the kept copy')

        # Another copy, with a licence of its own, merged from the menu after its review.
        other = os.path.join(s.files, 'other.db')
        cli(s, program, 'backup', other)
        added = cli(s, program, '--db', other, 'add').strip()
        cli(s, program, '--db', other, 'set', added, 'app_name=Comet')
        s.menu(1, MERGE)
        s.file_dialog('Merge Another Copy', other)
        review = s.answer('Merge Another Copy', 'Return')
        check(review.startswith('added') and 'Comet' in review and 'Merge these changes?' in review,
              'the review: %r' % review)
        merged = s.answer('Success!')
        check('1 added' in merged and 'kept at' in merged, 'what the merge said: %r' % merged)
        check_equal(s.value('SELECT COUNT(*) FROM licenses'), 2, 'licences after the merge')
        wait_until(lambda: shows(s, ('Beacon', 'Comet')), 'the merged licence in the list', 30)

        # Both copies change Comet's notes: the later change wins, and the lost one is offered back
        # at once in the conflicts window, where the keyboard takes it.
        comet = s.value("SELECT id FROM licenses WHERE app_name = 'Comet'")
        cli(s, program, 'set', str(comet), 'notes=noted here')
        cli(s, program, '--db', other, 'set', added, 'notes=noted there')
        s.menu(1, MERGE)
        s.file_dialog('Merge Another Copy', other)
        review = s.answer('Merge Another Copy', 'Return')
        check('kept noted there other noted here' in review, 'the review names the conflict: %r' % review)
        s.answer('Success!')
        window = s.wait_window('Merge Conflicts')
        check_equal(s.value("SELECT notes FROM licenses WHERE app_name = 'Comet'"), 'noted there', 'notes merged')
        s.key('Tab', 'space', window=window)
        s.wait_value("SELECT notes FROM licenses WHERE app_name = 'Comet'", 'noted here', 'the value taken back')
        s.screenshot('merge-conflicts')
        s.key('Tab', 'space', window=window)
        s.wait_no_window('Merge Conflicts')
        # Taken back, it is a change made now: the other copy takes it without a conflict.
        merged = json.loads(cli(s, program, '--db', other, 'merge', s.database, '--json'))
        check_equal(merged['conflicts'], [], 'conflicts when the other copy merges the value taken back')
        check_equal(json.loads(cli(s, program, '--db', other, 'show', added, '--json'))['notes'], 'noted here',
                    'the other copy after its merge')
        s.quit()


run(scenario)
