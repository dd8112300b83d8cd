#!/usr/bin/env python3
"""The sync folder from the window: File > "Sync Folder..." names the folder and takes the passphrase
(typed twice for a folder without snapshots), the window writes its encrypted snapshot, another
machine's tessaroll-cli writes one with a licence of its own, the window merges it beside the user's
unsaved edit and tells it in the last report; quit writes the window's last change into its snapshot.
The key is kept in a Secret Service keyring of the test's own (gnome-keyring-daemon on the session bus
of dbus-run-session), so that a second start syncs without asking.

Usage: sync_folder_window.py APP"""

import glob
import os
import shutil
import subprocess
import tempfile

from desktop import Failure, Session, check, check_equal, command_line, run, wait_until

HERE = {'app_name': 'Here One', 'type': 'Lifetime', 'expiry_date': '2038-01-01', 'license_key': 'HERE-SECRET-KEY'}
PASSPHRASE = 'tessaroll sync words'
SYNC_FOLDER_ITEM = 9  # File: after the restore, the merge and its conflicts
APP_NAME = (130, 30)
SAVE = (350, 620)


def keyring(home):
    """An unlocked Secret Service keyring owning the name on this session bus before the application asks,
    so that nothing the bus would start for it (with the user's own home) ever runs; its files under HOME."""
    import dbus
    runtime = os.path.join(home, 'runtime')
    for folder in (os.path.join(home, '.cache'), os.path.join(home, 'data'), runtime):
        os.makedirs(folder, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, 'data'), XDG_RUNTIME_DIR=runtime,
               XDG_CACHE_HOME=os.path.join(home, '.cache'))
    subprocess.run(['gnome-keyring-daemon', '--unlock', '--components=secrets', '--daemonize'], input=b'unlock',
                   env=env, check=True, timeout=30, stdout=subprocess.DEVNULL)
    bus = dbus.SessionBus()
    wait_until(lambda: bus.name_has_owner('org.freedesktop.secrets'), 'the keyring on the session bus', 20)


class OtherMachine:
    """A second home with its own register, synced through tessaroll-cli."""

    def __init__(self, app, work):
        self.program = command_line(app)
        home = os.path.join(work, 'other')
        self.env = {k: v for k, v in os.environ.items() if k != 'DBUS_SESSION_BUS_ADDRESS'}
        self.env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, 'data'),
                        XDG_CONFIG_HOME=os.path.join(home, 'config'),
                        ASAN_OPTIONS=os.environ.get('ASAN_OPTIONS', '') + ':detect_leaks=0')

    def cli(self, *arguments, given=None):
        done = subprocess.run([self.program, *arguments], input=given, env=self.env, capture_output=True, text=True,
                              timeout=120)
        if done.returncode != 0:
            raise Failure('tessaroll-cli %s: %s%s' % (' '.join(arguments), done.stdout, done.stderr))
        return done.stdout

    def sync(self, folder):
        return self.cli('sync', '--folder', folder, '--passphrase-fd', '0', given=PASSPHRASE + '\n')


def snapshots(folder):
    return sorted(glob.glob(os.path.join(folder, 'tessaroll-*.tsrsync')))


def set_sync_folder(s, folder):
    s.menu(1, SYNC_FOLDER_ITEM)
    dialog = s.wait_window('^Sync Folder$', 10)
    # The folder field has the focus; then the passphrase and its repetition.
    s.key('ctrl+a', window=dialog)
    s.type(folder)
    s.key('Tab')
    s.type(PASSPHRASE)
    s.key('Tab')
    s.type(PASSPHRASE)
    s.key('Return')
    wait_until(lambda: not s.windows('^Sync Folder$'), 'the Sync Folder window to close', 20)


def last_report(s):
    s.menu(1, SYNC_FOLDER_ITEM)
    dialog = s.wait_window('^Sync Folder$', 10)
    # "Last Report" stands at the window's bottom left.
    s.click(90, 299, window=dialog)
    text = s.answer('Last Sync Report')
    s.click(380, 299, window=dialog)  # Cancel
    wait_until(lambda: not s.windows('^Sync Folder$'), 'the Sync Folder window to close', 10)
    return text


def scenario(app):
    work = tempfile.mkdtemp(prefix='tessaroll-sync-window-')
    try:
        in_folder(app, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def in_folder(app, work):
    folder = os.path.join(work, 'Sync')
    os.makedirs(folder)
    keyring(os.path.join(work, 'keyring'))
    other = OtherMachine(app, work)
    other.cli('add')
    other.cli('set', '1', 'app_name=There One')

    with Session(app, licences=[HERE]) as s:
        set_sync_folder(s, folder)
        mine = wait_until(lambda: snapshots(folder), 'the window\'s snapshot', 30)[0]
        with open(mine, 'rb') as snapshot:
            check(b'HERE-SECRET-KEY' not in snapshot.read(), 'the licence key lies in the clear in the snapshot')

        # An edit the user has not saved yet, while the other machine's licence comes in.
        s.editor_click(*APP_NAME)
        s.key('End')
        s.type(' Edited')
        check_equal(s.field_text(*APP_NAME, 'the app name'), 'Here One Edited', 'the unsaved edit')
        printed = other.sync(folder)
        check('merged\t' in printed and '1 added' in printed, 'the other machine merged the window\'s: ' + printed)
        s.wait_value("SELECT count(*) FROM licenses WHERE app_name = 'There One'", 1, 'the other machine\'s licence',
                     60)
        check_equal(s.field_text(*APP_NAME, 'the app name'), 'Here One Edited', 'the unsaved edit after the round')
        s.screenshot('status-line')
        report = wait_until(lambda: (lambda text: text if 'merged tessaroll-' in text else None)(last_report(s)),
                            'the last report to name the merge', 30)
        check('1 added' in report and '0 conflicts' in report, 'the last report: ' + report)

        # Saved just before quit: the round at quit carries it into the snapshot.
        s.editor_click(*SAVE)
        s.wait_value("SELECT count(*) FROM licenses WHERE app_name = 'Here One Edited'", 1, 'the saved edit')
        before = os.stat(mine).st_mtime_ns
        s.quit()
        check(os.stat(mine).st_mtime_ns != before, 'quit did not write the snapshot')
        with open(s.settings) as settings:
            check('SyncFolder=' + folder in settings.read(), 'the folder is not remembered')

    printed = other.sync(folder)
    check('1 updated' in printed, 'the other machine took the change written at quit: ' + printed)
    listed = sorted(line.split('\t')[1] for line in other.cli('list').splitlines())
    check_equal(listed, ['Here One Edited', 'There One'], 'the other machine\'s licences')
    # A start with the folder in the preferences: the keyring's key, nothing asked, the others merged.
    with Session(app, licences=[{'app_name': 'Third One'}], preferences={'SyncFolder': folder}) as s:
        s.wait_value("SELECT count(*) FROM licenses WHERE app_name IN ('There One', 'Here One Edited')", 2,
                     'both machines\' licences', 60)
        s.absent_for('^Sync Folder$', 0.5)
        s.quit()
    check_equal(len(snapshots(folder)), 3, 'the snapshots of three registers')
    kept = subprocess.run(['secret-tool', 'search', '--all', 'xdg:schema', 'com.ovel.Tessaroll.SyncKey'],
                          capture_output=True, text=True, timeout=30)
    check('salt = ' in kept.stdout + kept.stderr, 'no key in the keyring: ' + kept.stdout + kept.stderr)


run(scenario)
