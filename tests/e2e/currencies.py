#!/usr/bin/env python3
"""Exchange rates kept from the Currencies window: a rate typed and set, a row clicked into the fields
and deleted, set again, the converted currency changed and back; the report then converts with it.

Usage: currencies.py APP"""

import subprocess

from desktop import Session, check_equal, command_line, run

CURRENCIES = '^Currencies$'
CURRENCIES_ITEM = 8  # the last of Housekeeping: analytics, expired, expiring, guide, updates, renew, spending
LICENCES = [
    {'app_name': 'Suite', 'type': 'Lifetime', 'cost': 50, 'currency_code': 'EUR', 'expiry_date': '2038-01-01'},
    {'app_name': 'Tool', 'type': 'Lifetime', 'cost': 2, 'currency_code': 'USD', 'expiry_date': '2038-01-01'},
]
# Places in the window's content, as the window lays them out.
CONVERTED_FIELD, CHANGE_BUTTON = (190, 26), (295, 26)
FIRST_ROW = (60, 94)
CODE_FIELD, RATE_FIELD = (190, 256), (220, 288)
SET_BUTTON, DELETE_BUTTON = (75, 370), (195, 370)


def scenario(app):
    with Session(app, licences=LICENCES) as s:
        s.menu(2, CURRENCIES_ITEM)
        window = s.wait_window(CURRENCIES)

        def click(place):
            s.click(*place, window=window)

        def type_into(place, text):
            click(place)
            s.key('ctrl+a', 'BackSpace')
            s.type(text)

        type_into(CODE_FIELD, 'eur')
        type_into(RATE_FIELD, '1.1')
        click(SET_BUTTON)
        s.wait_value("SELECT currency_code || ' ' || rate || ' ' || into_code FROM tsr_rates", 'EUR 1.1 USD',
                     'the rate set')

        type_into(CODE_FIELD, '')
        type_into(RATE_FIELD, '')
        click(FIRST_ROW)
        click(DELETE_BUTTON)
        s.wait_value('SELECT rate IS NULL FROM tsr_rates', 1, 'the rate deleted')
        click(SET_BUTTON)  # the row's values are still in the fields
        s.wait_value('SELECT rate FROM tsr_rates', 1.1, 'the rate set again')

        type_into(CONVERTED_FIELD, 'chf')
        click(CHANGE_BUTTON)
        s.wait_value('SELECT currency_code FROM tsr_converted_currency', 'CHF', 'the converted currency')
        type_into(CONVERTED_FIELD, 'USD')
        click(CHANGE_BUTTON)
        s.wait_value('SELECT currency_code FROM tsr_converted_currency', 'USD', 'the converted currency back')

        s.key('Return', window=window)
        s.wait_no_window(CURRENCIES)
        report = subprocess.run([command_line(app), '--db', s.database, 'analytics'], capture_output=True,
                                text=True, timeout=60, env=s.env).stdout.splitlines()
        check_equal(report[-2:], ['Total Cost of Licenses is $2 + \u20ac50',
                                  'Converted total is $57 at 1 EUR = 1.1 USD (%s)' % s.value(
                                      'SELECT rated_on FROM tsr_rates')], 'the report\'s last lines')
        s.quit()


run(scenario)
