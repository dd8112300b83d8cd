"""The built Tessaroll on its own X server, driven only through that server as a person would drive it:
pointer, keys and the clipboard (xdotool, xclip). Outcomes are read from the database file, the files
written, window titles, the clipboard and the programs the application started.

Each scenario builds one Session; a failed check raises Failure and the scenario ends non-zero.
"""

import http.server
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time

def command_line(app):
    """The tessaroll-cli built beside APP, or the one TESSAROLL_CLI names."""
    return os.environ.get('TESSAROLL_CLI') or os.path.join(os.path.dirname(app), '..', 'cli', 'tessaroll-cli')


def program_version(app):
    """The version APP was built as, as its command line prints it."""
    printed = subprocess.run([command_line(app), '--version'], capture_output=True, text=True, check=True,
                             timeout=60).stdout
    return printed.split()[-1]


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def check_equal(actual, expected, what):
    if actual != expected:
        raise Failure('%s: expected %r, got %r' % (what, expected, actual))


def wait_until(predicate, what, timeout=30.0):
    start = time.monotonic()
    deadline = start + timeout
    while True:
        value = predicate()
        if value:
            if os.environ.get('E2E_TRACE') and time.monotonic() - start > 1:
                print('waited %.1fs for %s' % (time.monotonic() - start, what), file=sys.stderr)
            return value
        if time.monotonic() > deadline:
            raise Failure('timed out waiting for ' + what)
        time.sleep(0.05)


class VersionServer:
    """Serves one version file on loopback, for the update check."""

    def __init__(self, body, delay=0.0):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                time.sleep(delay)
                self.send_response(200)
                self.send_header('Content-Type', 'text/plain')
                self.end_headers()
                self.wfile.write(body.encode())

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.server.daemon_threads = True
        self.url = 'http://127.0.0.1:%d/version.txt' % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class Session:
    """Xvfb, a fresh home folder and the application, with helpers for what a person does."""

    def __init__(self, app, version_file='', fprintd_template=None, licences=(), preferences=None,
                 notifications=False, screen='1920x1080', accessibility=False, version_url=None, register=None,
                 environment=None, main_width=860):
        """LICENCES: rows (dicts of column values) of a register that exists before the start;
        PREFERENCES: keys and values of a preferences file that exists before the start;
        NOTIFICATIONS: a notification service (python3-dbusmock's) on the session bus, logging calls;
        SCREEN: the X server's screen, width x height;
        ACCESSIBILITY: the application tells the accessibility bus (AT-SPI) what it shows;
        VERSION_URL: where the update check asks, in place of a version file served here;
        REGISTER: a function that makes the register file at the path it is given, before the start;
        ENVIRONMENT: further variables of the application's environment (a locale, say);
        MAIN_WIDTH: the main window's content width to check, None where a translation may widen it."""
        self.version = program_version(app)
        self.main_title = '^Tessaroll v%s$' % re.escape(self.version)
        self.work = tempfile.mkdtemp(prefix='tessaroll-e2e-')
        self.processes = []
        self.version_server = None
        self.screen = screen
        self.accessibility = accessibility
        self.version_url = version_url
        self.make_register = register
        self.extra_environment = environment or {}
        self.main_width = main_width
        try:
            self._start(app, version_file, fprintd_template, licences, preferences, notifications)
        except BaseException:
            self.screenshot('start')
            if getattr(self, 'app_log', None):
                print('application output:\n' + self.app_output(), file=sys.stderr)
            self.close()
            raise

    # Setting up and ending ---------------------------------------------------------------------

    def _start(self, app, version_file, fprintd_template, licences, preferences, notifications):
        self.display = self._start_xvfb()

        self.home = os.path.join(self.work, 'home')
        runtime = os.path.join(self.work, 'runtime')
        bin_dir = os.path.join(self.work, 'bin')
        for folder in (self.home, runtime, bin_dir):
            os.makedirs(folder, mode=0o700)
        self.files = os.path.join(self.work, 'files')
        os.makedirs(self.files)
        self.database = os.path.join(self.home, '.local', 'share', 'tsr_licenses.db')
        self.settings = os.path.join(self.home, '.config', 'com.ovel.Tessaroll.conf')
        if licences:
            self._register_holding(app, licences)
        elif self.make_register:
            os.makedirs(os.path.dirname(self.database), mode=0o700)
            self.make_register(self.database)
        if preferences:
            os.makedirs(os.path.dirname(self.settings), mode=0o700)
            with open(self.settings, 'w') as ini:
                ini.write('[General]\n' + ''.join('%s=%s\n' % item for item in preferences.items()))

        # What the application hands to the desktop (web links, the guide, calendar files) is logged.
        self.opened_log = os.path.join(self.work, 'opened.log')
        fake_open = os.path.join(bin_dir, 'xdg-open')
        with open(fake_open, 'w') as script:
            script.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.opened_log)
        os.chmod(fake_open, 0o755)

        self.env = {k: v for k, v in os.environ.items()
                    if k not in ('QT_QPA_PLATFORM', 'WAYLAND_DISPLAY', 'XDG_DATA_HOME', 'XDG_CONFIG_HOME',
                                 'DBUS_SYSTEM_BUS_ADDRESS')}
        self.env.update(DISPLAY=self.display, HOME=self.home, XDG_RUNTIME_DIR=runtime,
                        PATH=bin_dir + os.pathsep + os.environ.get('PATH', '/usr/bin:/bin'))
        self.env['ASAN_OPTIONS'] = os.environ.get('ASAN_OPTIONS', '') + ':detect_leaks=0'
        self.env.update(self.extra_environment)

        if self.version_url:
            self.env['TESSAROLL_VERSION_URL'] = self.version_url
        elif version_file:
            self.version_server = VersionServer(version_file)
            self.env['TESSAROLL_VERSION_URL'] = self.version_server.url
        else:
            self.env['TESSAROLL_VERSION_URL'] = 'http://127.0.0.1:9/version.txt'
        if fprintd_template:
            self._start_fprintd(fprintd_template)
        if notifications:
            self._start_notifications()

        if self.accessibility:
            # As a desktop with a screen reader running says so to every program.
            self.env['QT_LINUX_ACCESSIBILITY_ALWAYS_ON'] = '1'
            subprocess.run(['dbus-send', '--session', '--dest=org.a11y.Bus', '/org/a11y/bus',
                            'org.freedesktop.DBus.Properties.Set', 'string:org.a11y.Status', 'string:IsEnabled',
                            'variant:boolean:true'], env=self.env, check=True, timeout=30)

        self.app_log = open(os.path.join(self.work, 'app.log'), 'w')
        self.app = subprocess.Popen([app], env=self.env, stdout=self.app_log, stderr=subprocess.STDOUT,
                                    cwd=self.work)
        self.main = self.wait_window(self.main_title, 60)
        # The menus come after the window; their bar sits above the 860 x 700 content area.
        wait_until(lambda: self.geometry(self.main)[3] > 700, 'the menu bar')
        width, height = self.geometry(self.main)[2:]
        self.menu_bar = height - 700
        if self.main_width:
            check_equal(width, self.main_width, 'width of the main window')
        else:
            check(width >= 860, 'the main window at least 860 wide, not %d' % width)

    def _register_holding(self, app, licences):
        """A register the program itself created, holding LICENCES and nothing else."""
        os.makedirs(os.path.dirname(self.database), mode=0o700)
        env = {k: v for k, v in os.environ.items() if k not in ('XDG_DATA_HOME', 'XDG_CONFIG_HOME')}
        env.update(HOME=self.home, ASAN_OPTIONS=os.environ.get('ASAN_OPTIONS', '') + ':detect_leaks=0')
        subprocess.run([command_line(app), '--db', self.database, 'add'], env=env, capture_output=True,
                       check=True, timeout=60)
        connection = sqlite3.connect(self.database)
        connection.execute('DELETE FROM licenses')
        for licence in licences:
            connection.execute('INSERT INTO licenses (%s) VALUES (%s)' % (
                ', '.join(licence), ', '.join('?' * len(licence))), list(licence.values()))
        connection.commit()
        connection.close()

    def _start_xvfb(self):
        """Xvfb picks a free display number itself and writes it to the descriptor it is given. Servers
        started at the same moment can pick the same number: the one that lost ends, and we try again."""
        for attempt in range(5):
            display_file = os.path.join(self.work, 'display%d' % attempt)
            with open(display_file, 'w') as out:
                # Without -noreset the server resets whenever its last client leaves, and a client
                # connecting meanwhile is refused.
                xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(out.fileno()), '-screen', '0', self.screen + 'x24',
                                         '-nolisten', 'tcp', '-noreset'], stdout=subprocess.DEVNULL,
                                        stderr=open(os.path.join(self.work, 'xvfb.log'), 'a'), pass_fds=(out.fileno(),))
            self.processes.append(xvfb)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and xvfb.poll() is None:
                with open(display_file) as written:
                    number = written.read().strip()
                if number and subprocess.run(['xdotool', 'getdisplaygeometry'], capture_output=True,
                                             env=dict(os.environ, DISPLAY=':' + number)).returncode == 0:
                    return ':' + number
                time.sleep(0.05)
            xvfb.kill()
            xvfb.wait()
        raise Failure('Xvfb did not start')

    def _start_fprintd(self, template):
        socket = os.path.join(self.work, 'system_bus')
        bus = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--nopidfile',
                                '--address=unix:path=' + socket],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(bus)
        wait_until(lambda: os.path.exists(socket), 'the private system bus', 10)
        self.env['DBUS_SYSTEM_BUS_ADDRESS'] = 'unix:path=' + socket
        ready = os.path.join(self.work, 'fprintd_ready')
        fprintd = subprocess.Popen(['/usr/bin/python3', '-m', 'dbusmock', '--system', '-t', template,
                                    '-p', '{"ready": "%s"}' % ready],
                                   env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(fprintd)
        wait_until(lambda: os.path.exists(ready), 'the fingerprint service', 20)

    def _start_notifications(self):
        import dbus
        self.notifications_log = os.path.join(self.work, 'notifications.log')
        daemon = subprocess.Popen(['/usr/bin/python3', '-m', 'dbusmock', '--session', '-t', 'notification_daemon',
                                   '-l', self.notifications_log],
                                  env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(daemon)
        bus = dbus.SessionBus()
        wait_until(lambda: bus.name_has_owner('org.freedesktop.Notifications'), 'the notification service', 20)

    def notified(self):
        """The calls the notification service received, as its log has them; empty before a Notify."""
        if not os.path.exists(self.notifications_log):
            return ''
        with open(self.notifications_log) as log:
            text = log.read()
        return text if ' Notify ' in text else ''

    def click_notification(self, notification_id):
        """What the notification service sends when the user clicks a notification."""
        import dbus
        service = dbus.SessionBus().get_object('org.freedesktop.Notifications', '/org/freedesktop/Notifications')
        service.EmitSignal('org.freedesktop.Notifications', 'ActionInvoked', 'us',
                           [dbus.UInt32(notification_id), 'default'], dbus_interface='org.freedesktop.DBus.Mock')

    def __enter__(self):
        return self

    def __exit__(self, kind, error, trace):
        if kind is not None:
            self.screenshot('failure')
            print('application output:\n' + self.app_output(), file=sys.stderr)
        self.close()

    def screenshot(self, name, window=None):
        """The whole screen, or WINDOW alone, as a PNG in $E2E_ARTIFACTS, when that folder is given."""
        folder = os.environ.get('E2E_ARTIFACTS')
        if folder and shutil.which('import'):
            path = os.path.join(folder, '%s-%s.png' % (os.path.basename(sys.argv[0])[:-3], name))
            subprocess.run(['import', '-window', str(window) if window else 'root', path], env=self.env,
                           capture_output=True, timeout=60)

    def close(self):
        app = getattr(self, 'app', None)
        if app and app.poll() is None:
            app.kill()
            app.wait()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
        if self.version_server:
            self.version_server.close()
        if getattr(self, 'app_log', None):
            self.app_log.close()
        if os.environ.get('KEEP_E2E'):
            print('kept ' + self.work, file=sys.stderr)
        else:
            shutil.rmtree(self.work, ignore_errors=True)

    def app_output(self):
        self.app_log.flush()
        with open(os.path.join(self.work, 'app.log'), errors='replace') as log:
            return log.read()

    # The X server ------------------------------------------------------------------------------

    def x(self, *arguments):
        t = time.monotonic()
        done = subprocess.run(['xdotool', *arguments], env=self.env, capture_output=True, text=True, timeout=60)
        if os.environ.get('E2E_TRACE') and time.monotonic() - t > 0.5:
            print('slow %.1fs: %s' % (time.monotonic() - t, arguments), file=sys.stderr)
        return done.stdout

    def windows(self, title):
        """Visible windows whose title matches the regular expression."""
        return [int(w) for w in self.x('search', '--onlyvisible', '--name', title).split()]

    def wait_window(self, title, timeout=30.0):
        def shown():
            self.check_running()
            return (self.windows(title) or [None])[0]
        return wait_until(shown, 'a window titled ' + title, timeout)

    def wait_no_window(self, title, timeout=30.0):
        wait_until(lambda: not self.windows(title), 'no window titled ' + title, timeout)

    def absent_for(self, title, seconds=1.5):
        """No window of that title shows up within the time: a command that should do nothing."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            check(not self.windows(title), 'a window titled %s appeared' % title)
            time.sleep(0.1)

    def popups(self):
        """The application's open menus and pop-up lists: its windows that bypass window management."""
        found = []
        for w in self.x('search', '--onlyvisible', '--classname', '^tessaroll$').split():
            info = subprocess.run(['xwininfo', '-id', w], env=self.env, capture_output=True, text=True).stdout
            if 'Override Redirect State: yes' in info:
                found.append(int(w))
        return found

    def geometry(self, window):
        values = {}
        for line in self.x('getwindowgeometry', '--shell', str(window)).splitlines():
            name, _, value = line.partition('=')
            values[name] = int(value)
        return values['X'], values['Y'], values['WIDTH'], values['HEIGHT']

    def check_running(self):
        if self.app.poll() is not None:
            raise Failure('the application ended with status %s:\n%s' % (self.app.returncode, self.app_output()))

    # What a person does ------------------------------------------------------------------------

    def click(self, x, y, window=None, times=1):
        """A click at x, y of the window's content (the main window's below its menu bar)."""
        self.check_running()
        if window is None:
            window, y = self.main, y + self.menu_bar
        self.x('mousemove', '--window', str(window), str(x), str(y), 'click', '--repeat', str(times), '--delay',
               '80', '1')
        time.sleep(0.15)

    def editor_click(self, x, y):
        """A click on an editor control, placed as the editor frame's content area places it."""
        self.click(310 + x + 5, 6 + y + 8)

    def key(self, *keys, window=None):
        """Keys go to the window under the pointer: the pointer rests on WINDOW (or the main window)."""
        self.check_running()
        if window is not None:
            self.x('mousemove', '--window', str(window), '5', '5')
        self.x('key', '--delay', '60', *keys)
        time.sleep(0.15)

    def type(self, text):
        self.check_running()
        self.x('type', '--delay', '20', '--', text)
        time.sleep(0.15)

    def replace_text(self, x, y, text):
        """Clicks into a field, selects what it holds and types TEXT over it."""
        self.editor_click(x, y)
        self.key('ctrl+a', 'BackSpace')
        if text:
            self.type(text)

    def menu(self, index, downs):
        """Opens menu INDEX of the bar (0 application, 1 File, 2 Housekeeping) with the pointer and
        presses Down DOWNS times and Return: disabled items are stepped over as Qt's menus do."""
        self.click(12, -self.menu_bar // 2)
        wait_until(self.popups, 'the menu to open', 10)
        # A menu reached with Right opens with its first enabled item active; a clicked one with none.
        keys = ['Right'] * index + ['Down'] * (downs - (1 if index > 0 else 0)) + ['Return']
        self.x('key', '--delay', '80', *keys)
        time.sleep(0.2)

    def clipboard(self):
        done = subprocess.run(['xclip', '-o', '-selection', 'clipboard'], env=self.env, capture_output=True,
                              timeout=20)
        return done.stdout.decode('utf-8', errors='replace') if done.returncode == 0 else None

    def set_clipboard(self, text):
        # xclip stays behind to serve the text: it must not hold on to our output.
        subprocess.run(['xclip', '-i', '-selection', 'clipboard'], input=text.encode(), env=self.env, timeout=20,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def message_box(self, title):
        """Waits for the box titled TITLE and copies its message the way a person would (a click on
        the text, Ctrl+A, Ctrl+C): returns the box and the text. The box stays open."""
        box = self.wait_window('^' + title + '$')
        self.set_clipboard('')
        # The message stands right of the icon, below the bold title.
        width = self.geometry(box)[2]
        self.click(max(80, width - 30), 46, window=box)
        self.key('ctrl+a', 'ctrl+c')
        text = wait_until(self.clipboard, 'the text of the box ' + title, 10)
        return box, text

    def answer(self, title, key='Return', expected_text=None):
        """Answers the box TITLE with a key; checks its text first when given."""
        box, text = self.message_box(title)
        if expected_text is not None:
            check_equal(text, expected_text, 'text of the box ' + title)
        self.key(key, window=box)
        wait_until(lambda: box not in self.windows('^' + title + '$'), 'the box %s to close' % title)
        return text

    def file_dialog(self, title, path):
        """Types a full path into the file dialog TITLE and accepts it; an empty path cancels."""
        dialog = self.wait_window('^' + title + '$')
        if path:
            self.key('ctrl+a', window=dialog)
            self.type(path)
            self.key('Return', window=dialog)
        else:
            self.key('Escape', window=dialog)
        wait_until(lambda: dialog not in self.windows('^' + title + '$'), 'the dialog %s to close' % title)

    def quit(self):
        self.key('ctrl+q')
        try:
            status = self.app.wait(60)
        except subprocess.TimeoutExpired:
            raise Failure('the application did not end on Ctrl+Q')
        check_equal(status, 0, 'exit status')

    # Outcomes ----------------------------------------------------------------------------------

    def rows(self, query, parameters=()):
        connection = sqlite3.connect('file:%s?mode=ro' % self.database, uri=True, timeout=20)
        try:
            return connection.execute(query, parameters).fetchall()
        finally:
            connection.close()

    def value(self, query, parameters=()):
        rows = self.rows(query, parameters)
        return rows[0][0] if rows else None

    def wait_value(self, query, expected, what, timeout=30.0):
        wait_until(lambda: self.value(query) == expected, '%s to be %r (is %r)' % (what, expected, self.value(query)),
                   timeout)

    def opened(self):
        try:
            with open(self.opened_log) as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def again_until(self, action, predicate, what, timeout=10.0, every=3.0):
        """Does ACTION, and again every EVERY seconds, until PREDICATE holds: as a person clicks again
        when the first click found the window not yet ready."""
        deadline = time.monotonic() + timeout
        while True:
            action()
            try:
                return wait_until(predicate, what, min(every, max(0.1, deadline - time.monotonic())))
            except Failure:
                if time.monotonic() >= deadline:
                    raise

    def field_text(self, x, y, what):
        """What the editor field at x, y shows, copied as a person would: click, Ctrl+A, Ctrl+C, and
        again when nothing arrived (on a loaded machine a click can land before the window takes it)."""
        self.set_clipboard('')

        def copied():
            self.editor_click(x, y)
            self.key('ctrl+a', 'ctrl+c')
            return self.clipboard()
        return wait_until(copied, what + ' on the clipboard', 10)

    def selected_name(self):
        """The app name the editor shows."""
        return self.field_text(130, 30, 'the app name')


def run(scenario):
    """Runs scenario(app) with the application given as the first argument; exit status 1 on failure."""
    if len(sys.argv) < 2:
        sys.exit('usage: %s APP' % sys.argv[0])
    try:
        scenario(sys.argv[1])
    except Failure as failure:
        print('FAIL: %s' % failure, file=sys.stderr)
        sys.exit(1)
    print('ok: ' + os.path.basename(sys.argv[0]))
