# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

"""The installed programs of the vokgetconf package, as the modules find
them, and what they print, read as the modules need it."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import errno
import os

MISSING = "%s was not found on the managed node: install the vokgetconf package"

# What the store keeps of a keyword: four characters, compared without
# regard to ASCII case.
KEY_CHARS = 4
_ASCII_LOWER = dict((c, c + 32) for c in range(ord('A'), ord('Z') + 1))


def find_program(module, name):
    """The path of the program name, found as Ansible finds programs (the
    task's PATH first); the task fails, saying what to install, without it."""
    path = module.get_bin_path(name)
    if path is None:
        module.fail_json(msg=MISSING % name)
    return path


def store_key(word):
    """The keyword as the store identifies it: its first four characters, in
    lower case (ASCII letters only, as the store folds them)."""
    return word[:KEY_CHARS].translate(_ASCII_LOWER)


def settings_of(listing):
    """The lines of vokgetconf -a ("s KEY<TAB>VALUE" for the file's lines,
    newest first, then "d KEY<TAB>VALUE" for each default the file does not
    set), keyed as the store identifies keywords: each with its values,
    newest first as vokgetconf KEY prints them, their origin (file or
    default) and the spellings of the keyword that the file uses."""
    settings = {}
    for line in listing.split('\n')[:-1]:
        origin = 'file' if line.startswith('s ') else 'default'
        word, tab, value = line[2:].partition('\t')
        setting = settings.setdefault(store_key(word), dict(values=[], origin=origin, spellings=[]))
        setting['values'].append(value)
        if origin == 'file' and word not in setting['spellings']:
            setting['spellings'].append(word)
    return settings


def read_failure(path, err, rc):
    """What keeps path from being read, for a message: vokgetconf says only
    that it cannot open the file; the cause is found here, and a user who
    is not root is told that become may be needed."""
    try:
        with open(path, 'rb'):
            pass
    except (IOError, OSError) as e:
        msg = "cannot read %s: %s" % (path, e.strerror)
        if e.errno in (errno.EACCES, errno.EPERM) and os.geteuid() != 0:
            msg += " (the task runs as uid %d: become: true may be needed)" % os.geteuid()
        return msg
    return err.strip() or "vokgetconf failed with status %d" % rc


def listing_of(module, vokgetconf, path):
    """vokgetconf -a of path; the task fails, naming the file and the cause,
    when it cannot read the file."""
    rc, out, err = module.run_command([vokgetconf, '-f', path, '-a'])
    if rc != 0:
        module.fail_json(msg=read_failure(path, err, rc), rc=rc)
    return out


def values_of(module, vokgetconf, path, key):
    """The values of key as vokgetconf KEY prints them: none for a keyword
    that is neither set nor built in; the task fails on any other failure."""
    rc, out, err = module.run_command([vokgetconf, '-f', path, '--', key])
    if rc == 0:
        return out.split('\n')[:-1]
    if err.startswith('Unknown keyword '):
        return []
    module.fail_json(msg=read_failure(path, err, rc), rc=rc)
