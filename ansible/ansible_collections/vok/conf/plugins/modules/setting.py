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
      - One of I(key) and I(settings) is required.
    type: str
  settings:
    description:
      - Several keywords at once, each to a value or to a list of values
        (newest first), all changed in one run of C(voksetconf) and one
        replacement of the file, all or nothing, and shown in one diff.
      - Each keyword ends with exactly the values given, as with I(values);
        with I(state=absent), the values given are taken out (every line of
        a keyword whose value is null).
      - Each value is a string or a number, or a list of them; quote a value
        that YAML would read as something else than text (C("NO"),
        C("01")); a boolean is refused. Two spellings of one keyword
        (C(data) and C(database)) are refused.
      - Mutually exclusive with I(key), I(value) and I(values).
    type: dict
  value:
    description:
      - The one value that I(key) is to have. A key that the file sets on
        several lines is refused; I(values) says what they all become.
      - With I(state=absent), the value to take out.
      - A string or a number; quote a value that YAML would read as
        something else (C("NO"), C("01")); a boolean is refused, since its
        text is lost.
      - Mutually exclusive with I(values). One of them is required with
        I(state=present).
    type: raw
  values:
    description:
      - The values that I(key) is to have, newest first, in the order in
        which C(vokgetconf KEY) prints them. The key ends with exactly these
        values, set in one replacement of the file.
      - With I(state=absent), the values to take out.
      - Give them as a YAML list; a string with commas would be split by
        Ansible, and values of this file (such as the default of C(vokd))
        hold commas.
      - Each a string or a number; a boolean is refused, as with I(value).
    type: list
    elements: raw
  exclusive:
    description:
      - With C(false), I(value) or I(values) are made present (those that
        are missing become the newest values, in the order given) and the
        other values of I(key) are kept, as with C(ini_file)'s option of
        that name.
    type: bool
    default: true
  purge:
    description:
      - With I(settings) and I(state=present), also comment out every
        keyword that the file sets and I(settings) does not name, in the
        same replacement of the file, so that the file says what
        I(settings) says and the built-in defaults the rest.
    type: bool
    default: false
  strict:
    description:
      - Refuse a keyword that is not a built-in keyword, which is most often
        a typo (C(dtaa) for C(data)). Without it, such a keyword is written,
        with a warning.
    type: bool
    default: false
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
extends_documentation_fragment:
  - ansible.builtin.files
attributes:
  check_mode:
    support: full
    description: Nothing is written; C(changed) says whether the file would
      change, and C(values) what I(key) would read afterwards.
  diff_mode:
    support: full
    description: The unified diff of the change.
  platform:
    support: full
    platforms: posix
    description: Linux nodes with the C(vokgetconf) package.
notes:
  - A value that holds a line feed, a line of more than 255 characters and a
    keyword that the file could not hold are refused with C(voksetconf)'s
    own message, and the file is left as it was.
  - C(changed) is also true when only the file's mode, owner, group or
    other attribute of the file options changed; the diff then shows
    nothing, since the text is the same.
seealso:
  - module: vok.conf.setting_info
author:
  - vokgetconf developers (!UNKNOWN)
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

- name: Three settings, one task, one replacement of the file, one diff
  vok.conf.setting:
    settings:
      data: /srv/vok
      logs: "NO"
      sysm: [n1call, n0call]

- name: These settings and no others, the rest at their defaults
  vok.conf.setting:
    settings:
      data: /srv/vok
      sysm: n1call
    purge: true

- name: One more sysop, the others kept
  vok.conf.setting:
    key: sysm
    value: n2call
    exclusive: false

- name: A file of its own, which must already exist
  vok.conf.setting:
    path: /srv/vok/vok.conf
    key: logs
    value: "NO"
    create: false
'''

RETURN = r'''
path:
  description: The configuration file; where I(path) is a symbolic link,
    the file it leads to, which is the one changed, and whose C(mode),
    C(owner) and C(group) are returned and set by the file options.
  returned: success
  type: str
  sample: /etc/ax25/vok.conf
key:
  description: The keyword, as given.
  returned: success, with I(key)
  type: str
  sample: sysm
settings:
  description: With I(settings), the values of each keyword after the task,
    as I(values) gives them for I(key).
  returned: success, with I(settings)
  type: dict
  sample: {"data": ["/srv/vok"], "sysm": ["n1call", "n0call"]}
values:
  description: The values of I(key) after the task, newest first, as
    C(vokgetconf KEY) prints them (the built-in default where the file does
    not set it; empty for a keyword that is neither set nor built in); in
    check mode, those it would have.
  returned: success, with I(key)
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


def texts_of(module, where, given):
    """The values given for a keyword as voksetconf takes them: a string or
    a number, or a list of them; where names them in a message.  A boolean
    is what YAML made of an unquoted NO, yes, off and the like, whose text
    is lost: it is refused rather than written as a word of Python."""
    items = given if isinstance(given, list) else [given]
    if isinstance(given, list) and not given:
        module.fail_json(msg="%s is an empty list: give at least one value, or state=absent" % where)
    for v in items:
        if isinstance(v, bool):
            module.fail_json(msg="%s is a boolean, as YAML reads NO, yes and the like: quote it" % where)
        if not isinstance(v, (str, int, float)):
            module.fail_json(msg="%s must be a string or a number, or a list of them, not %s"
                                 % (where, type(v).__name__))
    return [str(v) for v in items]


def requested(module, params, current):
    """The changes asked for, as (operation, key, values) of voksetconf:
    current(key) is the setting of key as the file has it, or None."""
    if params['settings'] is not None:
        asked = []
        spelt = {}
        for key, given in params['settings'].items():
            other = spelt.setdefault(store_key(key), key)
            if other != key:
                module.fail_json(msg="%s and %s in settings are one keyword (its first four characters count, "
                                     "without regard to case): give one of them" % (other, key))
            if given is None:
                asked.append((key, None if params['state'] == 'absent' else ['']))
            else:
                asked.append((key, texts_of(module, "the value of %s in settings" % key, given)))
    elif params['value'] is not None:
        asked = [(params['key'], texts_of(module, "value", params['value']))]
    else:
        values = params['values']
        asked = [(params['key'], texts_of(module, "values", values) if values is not None else None)]
    changes = []
    for key, given in asked:
        if params['state'] == 'absent':
            changes.append(('unset-all', key, []) if given is None else ('unset', key, given))
            continue
        setting = current(key)
        if not params['exclusive']:
            # The values given that are missing become the newest; those
            # there already, and the others, stay where they are.
            kept = setting['values'] if setting is not None and setting['origin'] == 'file' else []
            given = [v for v in given if v not in kept] + kept
        one = params['settings'] is None and params['value'] is not None and params['exclusive']
        changes.append(('set' if one else 'set-all', key, given))
    return changes


def purged(params, settings):
    """With purge, the changes that comment out every keyword that the file
    sets and settings does not name (settings as settings_of makes them),
    in the order of the file's listing.  A keyword the file reads as empty
    (a line that starts with a byte that is not graphic) cannot be named,
    and stays."""
    if not params.get('purge') or params['settings'] is None or params['state'] != 'present':
        return []
    named = set(store_key(key) for key in params['settings'])
    return [('unset-all', s['spellings'][0], []) for key, s in settings.items()
            if s['origin'] == 'file' and key not in named and s['spellings'] and s['spellings'][0]]


def backup_of(result):
    """The backup made before a change that failed, where it stays."""
    return dict(backup_file=result['backup_file']) if 'backup_file' in result else {}


def command_of(changes):
    """voksetconf's operands for the changes, and what its standard input
    reads: one change on the command line, several as a batch."""
    if len(changes) == 1:
        op, key, values = changes[0]
        return (([] if op == 'set' else ['--' + op]) + ['--', key] + values), None
    fields = []
    for op, key, values in changes:
        fields += [op, key, str(len(values))] + values
    return ['--batch'], ''.join(f + '\0' for f in fields)


def predicted_values(module, vokgetconf, change, setting):
    """What key reads after the change, for check mode: the file's values
    left, else the built-in default."""
    op, key, values = change
    if op in ('set', 'set-all'):
        return list(values)
    left = [v for v in setting['values'] if op == 'unset' and v not in values] \
        if setting is not None and setting['origin'] == 'file' else []
    return left or values_of(module, vokgetconf, os.devnull, key)


def forward_warnings(module, err):
    """voksetconf's warnings; its notes that a key or a value to take out is
    not there say that the state asked for holds, which is nothing to act
    on."""
    for line in err.splitlines():
        if line and not line.endswith('; nothing to unset'):
            module.warn(line)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            path=dict(type='path', default='/etc/ax25/vok.conf'),
            key=dict(type='str', no_log=False),
            value=dict(type='raw'),
            values=dict(type='list', elements='raw'),
            settings=dict(type='dict'),
            purge=dict(type='bool', default=False),
            exclusive=dict(type='bool', default=True),
            strict=dict(type='bool', default=False),
            state=dict(type='str', choices=['present', 'absent'], default='present'),
            backup=dict(type='bool', default=False),
            create=dict(type='bool', default=True),
        ),
        mutually_exclusive=[['value', 'values', 'settings'], ['key', 'settings']],
        required_one_of=[['key', 'settings']],
        required_if=[['state', 'present', ['value', 'values', 'settings'], True]],
        add_file_common_args=True,
        supports_check_mode=True,
    )
    params = module.params
    path = params['path']
    if params['settings'] is not None and not params['settings']:
        module.fail_json(msg="settings is empty: give at least one keyword")
    voksetconf = find_program(module, 'voksetconf')
    vokgetconf = find_program(module, 'vokgetconf')
    exists = os.path.exists(path)
    if not exists and params['state'] == 'absent':
        result = dict(changed=False, path=path)
        keys = [params['key']] if params['settings'] is None else list(params['settings'])
        found = dict((k, values_of(module, vokgetconf, os.devnull, k)) for k in keys)
        if params['settings'] is None:
            result.update(key=params['key'], values=found[params['key']])
        else:
            result['settings'] = found
        module.exit_json(**result)
    if not exists and not params['create']:
        module.fail_json(msg="%s does not exist, and create is false" % path)

    settings = settings_of(listing_of(module, vokgetconf, path)) if exists else {}
    changes = requested(module, params, lambda key: settings.get(store_key(key)))
    purge = purged(params, settings)
    for op, key, values in changes:
        setting = settings.get(store_key(key))
        # A built-in keyword has a default, empty as it may be.
        if params['strict'] and not values_of(module, vokgetconf, os.devnull, key):
            module.fail_json(msg="%s is not a built-in keyword, and strict is true" % key)
        if op == 'set' and setting is not None and setting['origin'] == 'file' and len(setting['values']) > 1:
            module.fail_json(msg="%s has %d values in %s (%s, newest first): give them all as values: [...] to "
                                 "set the key to a list, or exclusive: false to add one"
                                 % (key, len(setting['values']), path, ', '.join(setting['values'])))

    operands, stdin = command_of(changes + purge)
    # unsafe_writes of the file options, as Ansible's own modules honour it:
    # only where no rename can replace the file (a bind-mounted file, a
    # directory in which no file can be made) are its bytes written in
    # place; a file that can be replaced still is.
    if params.get('unsafe_writes'):
        operands = ['--unsafe-writes'] + operands
    # The change as voksetconf would make it: its diff is empty exactly when
    # nothing is to change.
    rc, diff, err = module.run_command([voksetconf, '-n', '-f', path] + operands, data=stdin, binary_data=True)
    if rc != 0:
        module.fail_json(msg=err.strip() or "voksetconf failed with status %d" % rc, rc=rc)
    result = dict(changed=bool(diff), path=path)
    if module._diff and diff:
        result['diff'] = dict(prepared=diff)

    def report(after):
        found = dict((key, after(change)) for change in changes for key in [change[1]])
        if params['settings'] is None:
            result.update(key=params['key'], values=found[params['key']])
        else:
            result['settings'] = found
        if exists:
            # The file options act on the file whose text changes, not on a
            # link that leads to it.
            result['path'] = os.path.realpath(path)
            file_args = module.load_file_common_arguments(params)
            file_args['path'] = result['path']
            result['changed'] = module.set_fs_attributes_if_different(file_args, result['changed'])
        module.exit_json(**result)

    if not diff or module.check_mode:
        forward_warnings(module, err)
        if diff:
            report(lambda change: predicted_values(module, vokgetconf, change, settings.get(store_key(change[1]))))
        report(lambda change: values_of(module, vokgetconf, path if exists else os.devnull, change[1]))

    if params['backup'] and exists:
        # The file a link leads to is the one replaced, and backed up.
        result['backup_file'] = module.backup_local(os.path.realpath(path))
    before = file_bytes(path)
    rc, out, err = module.run_command([voksetconf, '-f', path] + operands, data=stdin, binary_data=True)
    if rc == CHANGED_UNCONFIRMED:
        module.fail_json(msg=err.strip(), rc=rc, changed=True, **backup_of(result))
    if rc != 0:
        # A change that was not made leaves no copy of the file behind.
        if 'backup_file' in result and file_bytes(path) == before:
            os.remove(result.pop('backup_file'))
        module.fail_json(msg=err.strip() or "voksetconf failed with status %d" % rc, rc=rc, **backup_of(result))
    forward_warnings(module, err)
    result['changed'] = file_bytes(path) != before
    exists = True
    report(lambda change: values_of(module, vokgetconf, path, change[1]))


if __name__ == '__main__':
    main()
