'''A fingerprint daemon (fprintd) with one reader, for tests.

Parameters: "fingers", the enrolled fingers (default one); "result", the VerifyStatus result sent
at once when verification starts ("" sends none, so only Cancel ends the wait); "ready", a file
written once the mock serves.
'''

import dbus

BUS_NAME = 'net.reactivated.Fprint'
MAIN_OBJ = '/net/reactivated/Fprint/Manager'
MAIN_IFACE = 'net.reactivated.Fprint.Manager'
SYSTEM_BUS = True

DEVICE = '/net/reactivated/Fprint/Device/0'
DEVICE_IFACE = 'net.reactivated.Fprint.Device'


def load(mock, parameters):
    fingers = parameters.get('fingers', ['right-index-finger'])
    result = parameters.get('result', 'verify-match')
    mock.AddMethod(MAIN_IFACE, 'GetDefaultDevice', '', 'o', 'ret = dbus.ObjectPath("%s")' % DEVICE)
    verify = ''
    if result:
        verify = 'self.EmitSignal("%s", "VerifyStatus", "sb", ["%s", True])' % (DEVICE_IFACE, result)
    mock.AddObject(DEVICE, DEVICE_IFACE, {}, [
        ('ListEnrolledFingers', 's', 'as', 'ret = %r' % (fingers,)),
        ('Claim', 's', '', ''),
        ('VerifyStart', 's', '', verify),
        ('VerifyStop', '', '', ''),
        ('Release', '', '', ''),
    ])
    if 'ready' in parameters:
        with open(parameters['ready'], 'w') as ready:
            ready.write('ready\n')
