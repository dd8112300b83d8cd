#!/usr/bin/env python3
"""Files through their dialogs: attaching a file, downloading it byte for byte, detaching it, the CSV
and JSON exports and the backup, each checked byte for byte or row for row."""

import base64
import hashlib
import json
import os
import re
import sqlite3

from desktop import Session, check, check_equal, run, wait_until

LEDGER = {
    'vendor': 'Acme, Inc.', 'category': 'Business', 'app_name': 'Ledger', 'version': '3.2', 'licensee': 'Sam',
    'license_key': 'K-1', 'notes': 'say "hi" at C:\\temp', 'type': 'Lifetime', 'expiry_date': '2038-01-01',
    'support_contact': 'https://acme.example.com', 'app_type': 'Desktop App', 'cost': 12.5, 'currency_code': 'USD',
    'platform': 'macOS', 'os_version': '12.0', 'license_interval': 'None', 'architecture': 'Universal',
}
ATLAS = {'app_name': 'Atlas', 'version': '1.0', 'cost': 0}

# The columns the exports carry, as their change stamps name them.
STAMPED = ('vendor', 'category', 'app_name', 'version', 'licensee', 'license_key', 'notes', 'type', 'expiry_date',
           'support_contact', 'app_type', 'cost', 'currency_code', 'platform', 'os_version', 'license_interval',
           'architecture')
# Each licence was added in one change: every stamp has its time and this register's device.
CSV_STAMPS = ';'.join('%s=T:U' % column for column in STAMPED)
JSON_STAMPS = ', '.join('"%s": [T, "U"]' % column for column in STAMPED)

EXPECTED_CSV = (
    'Vendor,Category,App Name,Version,Licensee,License Key,Notes,Type,Expiry Date,Support,App Type,Cost,'
    'Currency,Platform,OS Version,License Interval,Architecture,HasAttachment,AttachmentFilename,UUID,'
    'Change Stamps,Renewals\n'
    '"Acme, Inc.",Business,Ledger,3.2,Sam,K-1,"say ""hi"" at C:\\temp",Lifetime,2038-01-01,'
    'https://acme.example.com,Desktop App,12.5,USD,macOS,12.0,None,Universal,1,receipt.pdf,U,' + CSV_STAMPS + ',\n'
    ',,Atlas,1.0,,,,,,,,0.0,USD,,,,,0,,U,' + CSV_STAMPS + ',\n')

EXPECTED_JSON = '''[
  {
    "id": 2,
    "vendor": "",
    "category": "",
    "app_name": "Atlas",
    "version": "1.0",
    "licensee": "",
    "license_key": "",
    "notes": "",
    "type": "",
    "expiry_date": "",
    "support_contact": "",
    "app_type": "",
    "cost": "0.0",
    "currency": "USD",
    "platform": "",
    "os_version": "",
    "license_interval": "",
    "architecture": "",
    "has_attachment": 0,
    "attachment_filename": "",
    "uuid": "U",
    "stamps": {STAMPS}
  },
  {
    "id": 1,
    "vendor": "Acme, Inc.",
    "category": "Business",
    "app_name": "Ledger",
    "version": "3.2",
    "licensee": "Sam",
    "license_key": "K-1",
    "notes": "say \\u0022hi\\u0022 at C:\\\\temp",
    "type": "Lifetime",
    "expiry_date": "2038-01-01",
    "support_contact": "https://acme.example.com",
    "app_type": "Desktop App",
    "cost": "12.5",
    "currency": "USD",
    "platform": "macOS",
    "os_version": "12.0",
    "license_interval": "None",
    "architecture": "Universal",
    "has_attachment": 1,
    "attachment_filename": "receipt.pdf",
    "uuid": "U",
    "stamps": {STAMPS}
  }
]'''.replace('{STAMPS}', '{' + JSON_STAMPS + '}')


def anonymous(text):
    """TEXT with every UUID written U and every change stamp's time T."""
    text = re.sub(r'[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}', 'U', text)
    text = re.sub(r'=[0-9]+:', '=T:', text)
    return re.sub(r'\[[0-9]+, ', '[T, ', text)


ATTACH, DETACH, DOWNLOAD = (20, 586), (110, 586), (210, 586)
# File menu items while the list shows rows: the two imports, CSV, JSON, backup, restore, delete all.
EXPORT_CSV, EXPORT_JSON, BACKUP = 3, 4, 5


def list_row(s, row):
    s.click(100, 150 + 2 + 26 * row + 13)


def attachment(s):
    return s.rows('SELECT attachment_filename, attachment_extension, attachment_checksum, attachment_blob '
                  'FROM licenses WHERE id = 1')[0]


def read(path):
    """The bytes of a file we wrote, which only its owner may read: it holds keys and documents."""
    check_equal(oct(os.stat(path).st_mode & 0o777), '0o600', 'mode of ' + os.path.basename(path))
    with open(path, 'rb') as f:
        return f.read()


def scenario(app):
    with Session(app, licences=[LEDGER, ATLAS]) as s:
        check_equal(s.selected_name(), 'Atlas', 'licence loaded at start')
        list_row(s, 1)
        check_equal(s.selected_name(), 'Ledger', 'licence chosen in the list')

        receipt = os.path.join(s.files, 'receipt.pdf')
        content = bytes(range(256)) * 5 + b'\r\n\x00end'
        with open(receipt, 'wb') as f:
            f.write(content)

        s.editor_click(*ATTACH)
        s.file_dialog('Select File', '')
        check_equal(attachment(s), (None, None, None, None), 'attachment after a cancelled dialog')
        s.editor_click(*ATTACH)
        s.file_dialog('Select File', receipt)
        s.answer('Success', expected_text='The file was successfully attached.')
        check_equal(attachment(s), ('receipt.pdf', 'pdf', hashlib.md5(content).hexdigest(),
                                    base64.b64encode(content).decode()), 'stored attachment')

        downloaded = os.path.join(s.files, 'downloaded receipt.pdf')
        s.editor_click(*DOWNLOAD)
        s.file_dialog('Save Attachment As', downloaded)
        s.answer('Success!', expected_text='File was saved: ' + downloaded)
        check_equal(read(downloaded), content, 'downloaded bytes')

        csv_path = os.path.join(s.files, 'licences.csv')
        s.menu(1, EXPORT_CSV)
        s.file_dialog('Export CSV', csv_path)
        s.answer('Success!', expected_text='Your licenses were successfully exported to a CSV file.')
        check_equal(anonymous(read(csv_path).decode()), EXPECTED_CSV, 'CSV export')

        json_path = os.path.join(s.files, 'licences')
        s.menu(1, EXPORT_JSON)
        s.file_dialog('Export Licenses as JSON', json_path)
        s.answer('Success!', expected_text='Licenses were successfully exported to JSON:\n' + json_path)
        check_equal(anonymous(read(json_path).decode()), EXPECTED_JSON, 'JSON export')
        check_equal([o['app_name'] for o in json.loads(read(json_path))], ['Atlas', 'Ledger'], 'parsed JSON')

        backup_path = os.path.join(s.files, 'backup.db')
        s.menu(1, BACKUP)
        s.file_dialog('Backup Database', backup_path)
        s.answer('Success!', expected_text='Database backup created at:\n' + backup_path)
        read(backup_path)
        backup = sqlite3.connect(backup_path)
        check_equal(backup.execute('PRAGMA integrity_check').fetchone()[0], 'ok', 'integrity of the backup')
        check_equal(backup.execute('SELECT * FROM licenses ORDER BY id').fetchall(),
                    s.rows('SELECT * FROM licenses ORDER BY id'), 'rows of the backup')
        backup.close()

        s.editor_click(*DETACH)
        s.answer('Success!', expected_text='The file attachment was removed.')
        check_equal(attachment(s), (None, None, None, None), 'attachment after detaching')
        s.quit()


run(scenario)
