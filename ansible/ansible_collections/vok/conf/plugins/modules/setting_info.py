#!/usr/bin/python
# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: setting_info
short_description: Read the settings of vok.conf, and what vokcheckconf finds in it
version_added: "7.4.10"
description:
  - Reads every setting of the configuration file of a vok packet-radio
    installation, merged with the built-in defaults, as C(vokgetconf -a)
    lists them on the managed node, so that a play can branch on them.
  - Each keyword is keyed as the installation identifies it, by its first
    four characters in lower case, whatever spelling the file uses, with
    its values merged newest first exactly as C(vokgetconf KEY) prints
    them.
  - With I(lint), also runs C(vokcheckconf) on the file and returns its
    findings and how many are warnings; the play decides what to do about
    them (with C(failed_when)).
  - Never changes anything, and does not fail for what it finds.
requirements:
  - The C(vokgetconf) package on the managed node.
options:
  path:
    description:
      - The configuration file. A file that does not exist is reported with
        I(exists) false and the built-in defaults.
    type: path
    default: /etc/ax25/vok.conf
  lint:
    description:
      - Also check the file with C(vokcheckconf).
    type: bool
    default: false
attributes:
  check_mode:
    support: full
    description: It does the same in check mode.
  diff_mode:
    support: none
    description: It changes nothing, so there is no diff.
  platform:
    support: full
    platforms: posix
    description: Linux nodes with the C(vokgetconf) package.
seealso:
  - module: vok.conf.setting
author:
  - vokgetconf developers (!UNKNOWN)
'''

EXAMPLES = r'''
- name: Read the node's settings
  vok.conf.setting_info:
  register: vok

- name: Only where the data directory is still the default
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }} keeps its data in {{ vok.settings.data['values'][0] }}"
  when: vok.settings.data.origin == 'default'

- name: Fail on what the file says where it may not be what was meant
  vok.conf.setting_info:
    lint: true
  register: lint
  failed_when: lint.warning_count > 0
'''

RETURN = r'''
path:
  description: The configuration file that was read.
  returned: always
  type: str
  sample: /etc/ax25/vok.conf
exists:
  description: Whether the file exists; without it, I(settings) holds the
    built-in defaults.
  returned: success
  type: bool
  sample: true
settings:
  description:
    - Each keyword as the installation identifies it (its first four
      characters, in lower case), with its values, newest first as
      C(vokgetconf KEY) prints them, where they come from (C(file), or
      C(default) for a built-in keyword that the file does not set), and
      the spellings of it that the file uses, as the installation keeps
      them (the first four characters of each, in the file's case, so
      C(DATA) for a line C(DATAbase = ...)).
  returned: success
  type: dict
  sample: {"data": {"values": ["/srv/vok"], "origin": "file", "spellings": ["DATA"]},
           "sysm": {"values": ["n1call", "n0call"], "origin": "file", "spellings": ["sysm"]},
           "logs": {"values": ["OK"], "origin": "default", "spellings": []}}
findings:
  description:
    - What C(vokcheckconf) found, in its order, each with its line, its
      severity (C(warning) or C(note)) and its text.
  returned: I(lint) is true
  type: list
  elements: dict
  sample: [{"line": 3, "severity": "warning", "text": "unknown keyword \"dtaa\": did you mean \"data\"?"}]
warning_count:
  description: How many of I(findings) are warnings.
  returned: I(lint) is true
  type: int
  sample: 1
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vok.conf.plugins.module_utils.programs import find_program, listing_of, settings_of


def findings_of(path, report):
    """The lines of vokcheckconf: "PATH:LINE: SEVERITY: TEXT"."""
    findings = []
    head = path + ':'
    for line in report.split('\n'):
        if not line.startswith(head):
            continue
        number, sep, rest = line[len(head):].partition(': ')
        severity, sep, text = rest.partition(': ')
        if number.isdigit() and severity in ('warning', 'note'):
            findings.append(dict(line=int(number), severity=severity, text=text))
    return findings


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='path', default='/etc/ax25/vok.conf'),
            lint=dict(type='bool', default=False),
        ),
        supports_check_mode=True,
    )
    path = module.params['path']
    vokgetconf = find_program(module, 'vokgetconf')
    exists = os.path.exists(path)
    # Without the file, the defaults alone, as the programs read them.
    listing = listing_of(module, vokgetconf, path if exists else os.devnull)
    result = dict(changed=False, path=path, exists=exists, settings=settings_of(listing))
    if module.params['lint'] and exists:
        vokcheckconf = find_program(module, 'vokcheckconf')
        rc, out, err = module.run_command([vokcheckconf, '--', path])
        if rc >= 2:
            module.fail_json(msg=err.strip() or "vokcheckconf failed with status %d" % rc, rc=rc, **result)
        result['findings'] = findings_of(path, out)
    elif module.params['lint']:
        result['findings'] = []
    if module.params['lint']:
        result['warning_count'] = sum(1 for f in result['findings'] if f['severity'] == 'warning')
    module.exit_json(**result)


if __name__ == '__main__':
    main()
