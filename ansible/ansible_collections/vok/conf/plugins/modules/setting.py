#!/usr/bin/python
# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
---
module: setting
short_description: Set a keyword of vok.conf, or comment it out
version_added: "7.4.10"
description:
  - Sets a keyword of the configuration file of a vok packet-radio
    installation to one value or to a list of values, or comments out every
    line of it, by running C(voksetconf) on the managed node.
  - Every rule of the file's format stays with C(voksetconf), which reads the
    file as the installation does (a keyword counts by its first four
    characters, without regard to case), quotes a value where the file needs
    it, refuses what the file cannot hold, and replaces the file whole or not
    at all.
  - C(changed) is reported exactly when the file's bytes change.
requirements:
  - The C(vokgetconf) package on the managed node, which holds C(voksetconf)
    and C(vokgetconf).
options:
  path:
    description:
      - The configuration file.
    type: path
    default: /etc/ax25/vok.conf
  key:
    description:
      - The keyword. Only its first four characters count, without regard to
        case, so C(data), C(DATA) and C(database) are one setting.
    type: str
    required: true
  value:
    description:
      - The one value that I(key) is to have. A key that the file sets on
        several lines is refused; I(values) says what they all become.
      - With I(state=absent), the value to take out.
      - Mutually exclusive with I(values). One of them is required with
        I(state=present).
    type: str
  values:
    description:
      - The values that I(key) is to have, newest first, in the order in
        which C(vokgetconf KEY) prints them. The key ends with exactly these
        values, set in one replacement of the file.
      - With I(state=absent), the values to take out.
      - Give them as a YAML list; a string with commas would be split by
        Ansible, and values of this file (such as the default of C(vokd))
        hold commas.
    type: list
    elements: str
  state:
    description:
      - With C(present), I(key) is set to I(value) or I(values).
      - With C(absent), the lines of I(key) whose value is I(value) or one
        of I(values) are commented out, and without either every line of
        I(key); a key or a value that is not set is no failure, and no
        warning.
    type: str
    choices: [present, absent]
    default: present
  backup:
    description:
      - Keep a copy of the old file beside it, with a time stamp in its name,
        when the file changes.
    type: bool
    default: false
  create:
    description:
      - Create the file when it does not exist. With C(false), a missing file
        fails the task, unless I(state=absent), which a missing file already
        is. A file is never created in check mode.
    type: bool
    default: true
attributes:
  check_mode:
    support: full
    description: Nothing is written; C(changed) says whether the file would
      change, and C(values) what I(key) would read afterwards.
  diff_mode:
    support: full
    description: The unified diff of the change.
  platform:
    platforms: posix
    description: Linux nodes with the C(vokgetconf) package.
notes:
  - A value that holds a line feed, a line of more than 255 characters and a
    keyword that the file could not hold are refused with C(voksetconf)'s
    own message, and the file is left as it was.
seealso:
  - module: vok.conf.setting_info
author:
  - vokgetconf developers
'''

EXAMPLES = r'''
- name: Set the data directory, whatever spelling the file uses for it
  vok.conf.setting:
    key: data
    value: /srv/vok

- name: Two sysops, n1call the newest
  vok.conf.setting:
    key: sysm
    values:
      - n1call
      - n0call

- name: Take the test setting out, keeping a copy of the old file
  vok.conf.setting:
    key: test
    state: absent
    backup: true

- name: One sysop less, the others kept
  vok.conf.setting:
    key: sysm
    value: n0call
    state: absent

- name: A file of its own, which must already exist
  vok.conf.setting:
    path: /srv/vok/vok.conf
    key: logs
    value: "NO"
    create: false
'''

RETURN = r'''
path:
  description: The configuration file.
  returned: success
  type: str
  sample: /etc/ax25/vok.conf
key:
  description: The keyword, as given.
  returned: success
  type: str
  sample: sysm
values:
  description: The values of I(key) after the task, newest first, as
    C(vokgetconf KEY) prints them (the built-in default where the file does
    not set it; empty for a keyword that is neither set nor built in); in
    check mode, those it would have.
  returned: success
  type: list
  elements: str
  sample: ["n1call", "n0call"]
backup_file:
  description: The copy of the old file, when I(backup) made one.
  returned: changed and I(backup) is true
  type: str
  sample: /etc/ax25/vok.conf.12345.2026-12-22@10:00:00~
diff:
  description: The change as a unified diff, in diff mode; none when
    nothing changes.
  returned: diff mode, when the file changes
  type: dict
  sample: {"prepared": "--- /etc/ax25/vok.conf\n+++ /etc/ax25/vok.conf\n@@ -1 +1 @@\n-data = /a\n+data = /b\n"}
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.vok.conf.plugins.module_utils.programs import (
    find_program, listing_of, settings_of, store_key, values_of)

# voksetconf's status for a change that was made but whose directory could
# not be synced afterwards.
CHANGED_UNCONFIRMED = 3


def file_bytes(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except (IOError, OSError):
        return None


def change_args(params):
    """The operation and operands of voksetconf for the task."""
    key = params['key']
    given = [params['value']] if params['value'] is not None else params['values']
    if params['state'] == 'absent':
        # A key or a value that is not set is the state asked for: no note.
        return ['-q', '--unset-all', '--', key] if given is None else ['-q', '--unset', '--', key] + given
    if params['values'] is not None:
        return ['--set-all', '--', key] + params['values']
    return ['--', key, params['value']]


def predicted_values(module, vokgetconf, params, setting):
    """What key reads after the change, for check mode: the file's values
    left, else the built-in default."""
    if params['state'] == 'present':
        return [params['value']] if params['value'] is not None else list(params['values'])
    given = [params['value']] if params['value'] is not None else params['values']
    left = [v for v in setting['values'] if given is not None and v not in given] \
        if setting is not None and setting['origin'] == 'file' else []
    return left or values_of(module, vokgetconf, os.devnull, params['key'])


def forward_warnings(module, err):
    for line in err.splitlines():
        if line:
            module.warn(line)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='path', default='/etc/ax25/vok.conf'),
            key=dict(type='str', required=True, no_log=False),
            value=dict(type='str'),
            values=dict(type='list', elements='str'),
            state=dict(type='str', choices=['present', 'absent'], default='present'),
            backup=dict(type='bool', default=False),
            create=dict(type='bool', default=True),
        ),
        mutually_exclusive=[['value', 'values']],
        required_if=[['state', 'present', ['value', 'values'], True]],
        supports_check_mode=True,
    )
    params = module.params
    path = params['path']
    if params['values'] is not None and not params['values']:
        module.fail_json(msg="values is empty: give at least one value, or state=absent")
    voksetconf = find_program(module, 'voksetconf')
    vokgetconf = find_program(module, 'vokgetconf')
    key = params['key']
    exists = os.path.exists(path)
    if not exists and params['state'] == 'absent':
        module.exit_json(changed=False, path=path, key=key, values=values_of(module, vokgetconf, os.devnull, key))
    if not exists and not params['create']:
        module.fail_json(msg="%s does not exist, and create is false" % path)

    setting = settings_of(listing_of(module, vokgetconf, path)).get(store_key(key)) if exists else None
    if params['state'] == 'present' and params['value'] is not None and setting is not None and \
            setting['origin'] == 'file' and len(setting['values']) > 1:
        module.fail_json(msg="%s has %d values in %s (%s, newest first): give them all as values: [...] to set "
                             "the key to a list" % (key, len(setting['values']), path, ', '.join(setting['values'])))

    args = change_args(params)
    # The change as voksetconf would make it: its diff is empty exactly when
    # nothing is to change.
    rc, diff, err = module.run_command([voksetconf, '-n', '-f', path] + args)
    if rc != 0:
        module.fail_json(msg=err.strip() or "voksetconf failed with status %d" % rc, rc=rc)
    result = dict(changed=bool(diff), path=path, key=key)
    if module._diff and diff:
        result['diff'] = dict(prepared=diff)
    if not diff or module.check_mode:
        forward_warnings(module, err)
        result['values'] = predicted_values(module, vokgetconf, params, setting) if diff else \
            values_of(module, vokgetconf, path if exists else os.devnull, key)
        module.exit_json(**result)

    if params['backup'] and exists:
        # The file a link leads to is the one replaced, and backed up.
        result['backup_file'] = module.backup_local(os.path.realpath(path))
    before = file_bytes(path)
    rc, out, err = module.run_command([voksetconf, '-f', path] + args)
    if rc == CHANGED_UNCONFIRMED:
        module.fail_json(msg=err.strip(), rc=rc, changed=True)
    if rc != 0:
        module.fail_json(msg=err.strip() or "voksetconf failed with status %d" % rc, rc=rc)
    forward_warnings(module, err)
    result['changed'] = file_bytes(path) != before
    result['values'] = values_of(module, vokgetconf, path, key)
    module.exit_json(**result)


if __name__ == '__main__':
    main()
