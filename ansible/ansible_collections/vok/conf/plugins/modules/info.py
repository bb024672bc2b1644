#!/usr/bin/python
# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: info
short_description: Read the settings of vok.conf, and what vokcheckconf finds in it
version_added: "7.4.10"
description:
  - Reads every setting of the configuration file of a vok packet-radio
    installation, merged with the built-in defaults, as C(vokgetconf -a)
    lists them on the managed node, so that a play can branch on them.
  - With I(lint), also runs C(vokcheckconf) on the file and returns its
    findings; a warning fails the task.
  - Never changes anything.
requirements:
  - The C(vokgetconf) package on the managed node.
options:
  path:
    description:
      - The configuration file.
    type: path
    default: /etc/ax25/vok.conf
  lint:
    description:
      - Also check the file with C(vokcheckconf), and fail when it warns.
    type: bool
    default: false
notes:
  - Supports check mode, in which it does the same.
seealso:
  - module: vok.conf.setting
author:
  - vokgetconf developers
'''

EXAMPLES = r'''
- name: Read the node's settings
  vok.conf.info:
  register: vok

- name: Only where the data directory is still the default
  ansible.builtin.debug:
    msg: "{{ inventory_hostname }} keeps its data in {{ vok.settings.data['values'][0] }}"
  when: vok.settings.data.origin == 'default'

- name: Fail on what the file says where it may not be what was meant
  vok.conf.info:
    lint: true
'''

RETURN = r'''
settings:
  description:
    - Each keyword as C(vokgetconf -a) prints it, with its values, newest
      first, and where they come from (C(file), or C(default) for a built-in
      keyword that the file does not set).
  returned: success
  type: dict
  sample: {"data": {"values": ["/srv/vok"], "origin": "file"},
           "sysm": {"values": ["n1call", "n0call"], "origin": "file"},
           "logs": {"values": ["OK"], "origin": "default"}}
findings:
  description:
    - What C(vokcheckconf) found, in its order, each with its line, its
      severity (C(warning) or C(note)) and its text.
  returned: I(lint) is true
  type: list
  elements: dict
  sample: [{"line": 3, "severity": "warning", "text": "unknown keyword \"dtaa\": did you mean \"data\"?"}]
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vok.conf.plugins.module_utils.programs import find_program


def settings_of(listing):
    """The lines of vokgetconf -a: "s KEY<TAB>VALUE" for the file's, newest
    first, then "d KEY<TAB>VALUE" for each default the file does not set."""
    settings = {}
    for line in listing.split('\n')[:-1]:
        origin = 'file' if line.startswith('s ') else 'default'
        key, tab, value = line[2:].partition('\t')
        settings.setdefault(key, dict(values=[], origin=origin))['values'].append(value)
    return settings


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
    if not os.path.isfile(path):
        module.fail_json(msg="%s is not a file that can be read" % path)
    rc, out, err = module.run_command([vokgetconf, '-f', path, '-a'])
    if rc != 0:
        module.fail_json(msg=err.strip() or "vokgetconf failed with status %d" % rc, rc=rc)
    result = dict(changed=False, settings=settings_of(out))
    if module.params['lint']:
        vokcheckconf = find_program(module, 'vokcheckconf')
        rc, out, err = module.run_command([vokcheckconf, '--', path])
        if rc >= 2:
            module.fail_json(msg=err.strip() or "vokcheckconf failed with status %d" % rc, rc=rc, **result)
        result['findings'] = findings_of(path, out)
        if rc == 1:
            warnings = sum(1 for f in result['findings'] if f['severity'] == 'warning')
            module.fail_json(msg="vokcheckconf found %d %s in %s" % (warnings, "warning" if warnings == 1 else
                                                                      "warnings", path), **result)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
