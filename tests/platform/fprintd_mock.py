'''A fingerprint daemon (fprintd) with one reader, for tests.

Parameters: "fingers", the enrolled fingers (default one); "result", the VerifyStatus result sent
once verification starts ("" sends none: the reader stays silent and only the client ends the
wait); "retries", how many "verify-retry-scan" statuses come before it, "retry_ms" apart (default
100); "vanish", true to kill the service (SIGKILL) a moment after verification starts; "ready",
a file written once the mock serves.
'''

import os
import signal

import dbus
from gi.repository import GLib

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'


def load(mock, parameters):
    fingers = parameters.get('fingers', ['right-index-finger'])
    result = parameters.get('result', 'verify-match')
    retries = int(parameters.get('retries', 0))
    retry_ms = int(parameters.get('retry_ms', 100))
    vanish = parameters.get('vanish', False)

    def verify_start(device, _finger):
        # After the reply, from the mock's main loop, as the real daemon reports.
        def send(status, done):
            device.EmitSignal(DEVICE_IFACE, 'VerifyStatus', 'sb', [status, done])
            return False
        for i in range(retries):
            GLib.timeout_add(retry_ms * (i + 1), send, 'verify-retry-scan', False)
        if result:
            GLib.timeout_add(retry_ms * retries, send, result, True)
        if vanish:
            GLib.timeout_add(200, lambda: os.kill(os.getpid(), signal.SIGKILL))

    mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o', 'ret = dbus.ObjectPath("%s")' % DEVICE)
    mock.AddObject(DEVICE, DEVICE_IFACE, {}, [
        ('ListEnrolledFingers', 's', 'as', 'ret = %r' % (fingers,)),
        ('Claim', 's', '', ''),
        ('VerifyStart', 's', '', verify_start),
        ('VerifyStop', '', '', ''),
        ('Release', '', '', ''),
    ])
    if 'ready' in parameters:
        with open(parameters['ready'], 'w') as ready:
            ready.write('ready\n')
