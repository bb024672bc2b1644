# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

"""The text of a vok.conf as the installation reads it, on the controller."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
name: settings_from_text
short_description: The settings of the text of a vok.conf, as vok.conf.setting_info reports them
version_added: "7.4.10"
description:
  - Reads the text of a vok configuration file (from C(slurp), C(lookup('file')) or a template) as
    the installation reads it, on the controller, and returns the same dict as the C(settings) of
    M(vok.conf.setting_info) - each keyword as the installation identifies it (its first four
    characters, in lower case), with its values newest first, their origin (C(file), or C(default)
    for a built-in keyword that the text does not set) and the spellings the text uses.
  - So that a controller can compare nodes, or look at a template before it is deployed, without
    the programs.
options:
  _input:
    description: The text of the file.
    type: str
    required: true
author:
  - vokgetconf developers (!UNKNOWN)
'''

EXAMPLES = r'''
- name: The settings of a template, before it is deployed
  ansible.builtin.debug:
    msg: "{{ lookup('ansible.builtin.template', 'vok.conf.j2') | vok.conf.settings_from_text }}"

- name: The data directory of a node's file
  ansible.builtin.slurp:
    src: /etc/ax25/vok.conf
  register: vok_file
- ansible.builtin.debug:
    msg: "{{ (vok_file.content | b64decode | vok.conf.settings_from_text).data['values'] }}"
'''

RETURN = r'''
_value:
  description: Each keyword with its C(values), C(origin) and C(spellings), as M(vok.conf.setting_info) returns them.
  type: dict
'''

# The store reads a file in reads of at most this many bytes, each ending
# after a line feed or when full; a longer line is read in pieces.
READ_MAX = 255
KEY_MAX = 4

# The built-in defaults, in the order of the table, as vokgetconf -d lists
# them (the collection's tests compare the two).
DEFAULTS = (
    ('conf', '/etc/ax25/vok'),
    ('data', '/var/ax25/vok'),
    ('mess', '/var/ax25/vok/mail'),
    ('comp', '/var/ax25/vok/binmail'),
    ('vokd', '*,*,/var/ax25/vok/vokdos,*,*,*,*,*'),
    ('yapp', '/var/ax25/vok/vokdos/yapp'),
    ('docs', '/var/ax25/vok/docs'),
    ('sysm', ''),
    ('impo', '/var/ax25/vok/mail/mail.in'),
    ('logs', 'OK'),
    ('test', 'NO'),
    ('vokf', 'OK 160'),
    ('vokc', 'OK 3'),
    ('aski', 'OK'),
    ('mask', '3616'),
    ('secu', '0 4 59'),
    ('warn', '255'),
    ('hous', '2'),
    ('time', '10 20'),
    ('maxd', '0 0'),
    ('loca', '0'),
    ('beac', '8'),
    ('scro', '1500 1500 1500'),
    ('fwdh', '[$c] $$:$R'),
    ('maxb', '30000'),
    ('life', '30'),
    ('wpca', ''),
    ('zipc', '000000'),
    ('unpr', '500 5 P'),
    ('upba', ''),
    ('dwba', ''),
    ('pg', '/usr/lib/vok/pg'),
    ('fdir', '/usr/lib/vok/filter'),
    ('sdir', '/usr/lib/vok/server'),
    ('tdir', '/usr/lib/vok/tool'),
    ('poph', ''),
)

_GRAPHIC = set(range(0x21, 0x7f))
_SPACE = set(b' \t\n\v\f\r')


def _folded(key):
    """The keyword as the store identifies it: ASCII letters folded."""
    return bytes(c + 32 if 0x41 <= c <= 0x5a else c for c in key)


def _reads(data):
    """The reads of the store: up to READ_MAX bytes, ending after a line
    feed when there is one among them."""
    at = 0
    while at < len(data):
        lf = data.find(b'\n', at, at + READ_MAX)
        end = lf + 1 if lf >= 0 else min(at + READ_MAX, len(data))
        yield data[at:end]
        at = end


def _parse(read):
    """The keyword and the value the store makes of one read, or None for
    a blank or comment line."""
    zero = read.find(b'\0')
    if zero >= 0:
        read = read[:zero]
    p, end = 0, len(read)
    while p < end and read[p] in _SPACE:
        p += 1
    if p == end or read[p] == 0x23:
        return None
    if read[end - 1] == 0x0a:
        end -= 1
    # An "=" ends the keyword only after its first character.
    start = p
    while p < end and read[p] in _GRAPHIC:
        p += 1
        if p < end and read[p] == 0x3d:
            break
    key = read[start:min(p, start + KEY_MAX)]
    equals = read.find(b'=', p, end)
    if equals < 0:
        return key, b''
    p = equals + 1
    while p < end and read[p] in _SPACE:
        p += 1
    if p < end and read[p] == 0x22:
        p += 1
        close = read.rfind(b'"', p, end)
        if close >= 0:
            end = close
    return key, read[p:end]


def _text(b):
    return b.decode('utf-8', 'surrogateescape')


def settings_from_text(text):
    """The settings of text, keyed as the store identifies keywords."""
    data = text.encode('utf-8', 'surrogateescape') if not isinstance(text, bytes) else text
    entries = [e for e in (_parse(r) for r in _reads(data)) if e is not None]
    settings = {}
    for key, value in reversed(entries):   # newest first, as vokgetconf -a lists them
        setting = settings.setdefault(_text(_folded(key)), dict(values=[], origin='file', spellings=[]))
        setting['values'].append(_text(value))
        if _text(key) not in setting['spellings']:
            setting['spellings'].append(_text(key))
    for key, value in DEFAULTS:
        settings.setdefault(key, dict(values=[value], origin='default', spellings=[]))
    return settings


class FilterModule(object):
    def filters(self):
        return {'settings_from_text': settings_from_text}
