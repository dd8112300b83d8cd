"""Two machines, two registers, one folder carried by two real Syncthing instances on loopback.

Each instance is configured before its first start so that it never reaches beyond 127.0.0.1
(no discovery, relays, NAT traversal, STUN, reports or upgrades); the devices and the shared folder
are introduced through the REST API. Edits go through tessaroll-cli on both machines; sync rounds
run on both until both registers hold the same licences; then one licence is changed on both and
the conflict is reported and kept, not lost. Every process started here is ended here.
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request
import xml.etree.ElementTree as ET

CLI = sys.argv[1]
PASSPHRASE = "loopback only, thank you"


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Syncthing:
    def __init__(self, root, name):
        self.home = os.path.join(root, name, "syncthing")
        self.folder = os.path.join(root, name, "Sync")
        self.port = free_port()
        self.gui_port = free_port()
        self.log = open(os.path.join(root, name + "-syncthing.log"), "w")
        self.process = None
        os.makedirs(self.folder)
        subprocess.run(["syncthing", "generate", "--home=" + self.home, "--no-default-folder",
                        "--skip-port-probing"], check=True, stdout=self.log, stderr=self.log)
        self.configure()

    def configure(self):
        path = os.path.join(self.home, "config.xml")
        tree = ET.parse(path)
        root = tree.getroot()
        self.device = root.find("device").get("id")
        gui = root.find("gui")
        gui.find("address").text = "127.0.0.1:%d" % self.gui_port
        self.api_key = gui.find("apikey").text
        options = root.find("options")
        settings = {"listenAddress": "tcp://127.0.0.1:%d" % self.port, "globalAnnounceEnabled": "false",
                    "localAnnounceEnabled": "false", "relaysEnabled": "false", "natEnabled": "false",
                    "crashReportingEnabled": "false", "urAccepted": "-1", "autoUpgradeIntervalH": "0",
                    "startBrowser": "false", "stunKeepaliveStartS": "0", "announceLANAddresses": "false"}
        for key, value in settings.items():
            element = options.find(key)
            if element is None:
                element = ET.SubElement(options, key)
            element.text = value
        for element in options.findall("globalAnnounceServer") + options.findall("stunServer"):
            options.remove(element)
        tree.write(path)

    def start(self):
        environment = dict(os.environ, STNOUPGRADE="1", HOME=os.path.dirname(self.home))
        self.process = subprocess.Popen(["syncthing", "serve", "--home=" + self.home, "--no-browser",
                                         "--no-restart"], stdout=self.log, stderr=self.log, env=environment)
        deadline = time.time() + 60
        while True:
            try:
                self.rest("GET", "/rest/system/ping")
                return
            except OSError:
                if time.time() > deadline or self.process.poll() is not None:
                    raise
                time.sleep(0.3)

    def rest(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.gui_port, path), data=data,
                                         method=method, headers={"X-API-Key": self.api_key})
        # Only loopback: never through a proxy the environment may name.
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(request, timeout=10) as answer:
            text = answer.read()
            return json.loads(text) if text else None

    def introduce(self, other):
        self.rest("POST", "/rest/config/devices",
                  {"deviceID": other.device, "name": "other",
                   "addresses": ["tcp://127.0.0.1:%d" % other.port]})
        self.rest("POST", "/rest/config/folders",
                  {"id": "tessaroll", "label": "tessaroll", "path": self.folder, "type": "sendreceive",
                   "rescanIntervalS": 2, "fsWatcherEnabled": True, "fsWatcherDelayS": 1,
                   "devices": [{"deviceID": self.device}, {"deviceID": other.device}]})

    def stop(self):
        if self.process is None:
            return
        try:
            self.rest("POST", "/rest/system/shutdown")
            self.process.wait(timeout=20)
        except Exception:
            self.process.kill()
            self.process.wait()
        self.log.close()


class Machine:
    def __init__(self, root, name, folder):
        self.data = os.path.join(root, name, "data")
        self.config = os.path.join(root, name, "config")
        self.folder = folder

    def environment(self):
        # No session bus: the keys of this test stay out of the user's keyring.
        environment = dict(os.environ, XDG_DATA_HOME=self.data, XDG_CONFIG_HOME=self.config)
        environment.pop("DBUS_SESSION_BUS_ADDRESS", None)
        return environment

    def cli(self, *arguments, stdin=""):
        environment = self.environment()
        done = subprocess.run([CLI, *arguments], env=environment, capture_output=True, text=True, input=stdin)
        if done.returncode != 0:
            raise AssertionError("%s: %s\n%s" % (arguments, done.returncode, done.stderr))
        return done

    def sync(self, passphrase=PASSPHRASE):
        # The passphrase through a pipe the child inherits under the same number.
        environment = self.environment()
        read, write = os.pipe()
        os.write(write, (passphrase + "\n").encode())
        os.close(write)
        try:
            done = subprocess.run([CLI, "sync", "--folder", self.folder, "--json", "--passphrase-fd", str(read)],
                                  env=environment, capture_output=True, text=True, pass_fds=(read,))
        finally:
            os.close(read)
        return done

    def add(self, key, *assignments):
        licence = self.cli("add").stdout.strip()
        self.cli("set", licence, *assignments)
        self.cli("set", licence, "license_key", stdin=key)

    def licences(self):
        listing = self.cli("list", "--json").stdout
        rows = json.loads(listing)
        return sorted((row["app_name"], row["version"], row["notes"]) for row in rows)

    def licence_id(self, app_name):
        return next(str(row["id"]) for row in json.loads(self.cli("list", "--json").stdout)
                    if row["app_name"] == app_name)


def settle(machines, until, seconds=120):
    """Sync rounds on every machine until UNTIL holds; the rounds' reports."""
    reports = []
    deadline = time.time() + seconds
    while time.time() < deadline:
        for machine in machines:
            done = machine.sync()
            assert done.returncode == 0, done.stderr
            reports.append(json.loads(done.stdout))
        if until():
            return reports
        time.sleep(1)
    raise AssertionError("the registers did not settle: %s / %s" % (machines[0].licences(),
                                                                     machines[1].licences()))


def main():
    root = tempfile.mkdtemp(prefix="tessaroll-syncthing-")
    instances = []
    try:
        instances = [Syncthing(root, "a"), Syncthing(root, "b")]
        for instance in instances:
            instance.start()
        instances[0].introduce(instances[1])
        instances[1].introduce(instances[0])
        a = Machine(root, "a", instances[0].folder)
        b = Machine(root, "b", instances[1].folder)

        a.add("ALPHA-SECRET-KEY-1", "app_name=Alpha", "version=1")
        b.add("BETA-SECRET-KEY-2", "app_name=Beta", "version=2")
        # The first machine chooses the passphrase; the second types the same.
        settle([a, b], lambda: a.licences() == b.licences() and len(a.licences()) == 2)
        assert [name for name, _, _ in a.licences()] == ["Alpha", "Beta"], a.licences()

        for folder in (a.folder, b.folder):
            for name in os.listdir(folder):
                path = os.path.join(folder, name)
                if os.path.isfile(path):
                    with open(path, "rb") as snapshot:
                        content = snapshot.read()
                    assert b"SECRET-KEY" not in content and b"Alpha" not in content, name

        # A wrong passphrase merges nothing and writes nothing.
        refused = b.sync("not the passphrase")
        assert refused.returncode == 1 and "passphrase is wrong" in refused.stderr, refused.stderr

        # One licence changed on both machines before either hears of the other.
        a.cli("set", a.licence_id("Alpha"), "notes=noted on a")
        time.sleep(0.05)
        b.cli("set", b.licence_id("Alpha"), "notes=noted on b")
        reports = settle([a, b], lambda: a.licences() == b.licences() and
                         any(notes for _, _, notes in a.licences()))
        conflicts = [conflict for report in reports for file in report["files"] for conflict in file["conflicts"]]
        assert any(c["app_name"] == "Alpha" and c["field"] == "notes" for c in conflicts), reports
        kept = {c["kept"] for c in conflicts} | {c["other"] for c in conflicts}
        assert kept == {"noted on a", "noted on b"}, conflicts
        assert dict((name, notes) for name, _, notes in a.licences())["Alpha"] == "noted on b"
        print("settled: %s; conflict reported: %s" % (a.licences(), conflicts[0]))
    finally:
        for instance in instances:
            instance.stop()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
