# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

"""The installed programs of the vokgetconf package, as the modules find them."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

MISSING = "%s was not found on the managed node: install the vokgetconf package"


def find_program(module, name):
    """The path of the program name, found as Ansible finds programs (the
    task's PATH first); the task fails, saying what to install, without it."""
    path = module.get_bin_path(name)
    if path is None:
        module.fail_json(msg=MISSING % name)
    return path
