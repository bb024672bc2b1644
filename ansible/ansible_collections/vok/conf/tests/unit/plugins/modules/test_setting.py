# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

"""What vok.conf.setting asks of voksetconf for each form of the task."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.vok.conf.plugins.modules import setting


def params(**given):
    p = dict(key=None, value=None, values=None, settings=None, exclusive=True, state='present')
    p.update(given)
    return p


class Module:
    def fail_json(self, **result):
        raise AssertionError(result['msg'])


SYSM = dict(values=['n1call', 'n0call'], origin='file', spellings=['sysm'])


@pytest.mark.parametrize('given, current, changes', [
    (params(key='data', value='/srv'), None, [('set', 'data', ['/srv'])]),
    (params(key='sysm', values=['a', 'b']), SYSM, [('set-all', 'sysm', ['a', 'b'])]),
    # Missing values become the newest; those there stay where they are.
    (params(key='sysm', value='n2call', exclusive=False), SYSM, [('set-all', 'sysm', ['n2call', 'n1call', 'n0call'])]),
    (params(key='sysm', value='n0call', exclusive=False), SYSM, [('set-all', 'sysm', ['n1call', 'n0call'])]),
    (params(key='sysm', state='absent'), SYSM, [('unset-all', 'sysm', [])]),
    (params(key='sysm', value='n0call', state='absent'), SYSM, [('unset', 'sysm', ['n0call'])]),
    (params(settings=dict(data='/srv', sysm=['a', 'b'], mess=7)), None,
     [('set-all', 'data', ['/srv']), ('set-all', 'sysm', ['a', 'b']), ('set-all', 'mess', ['7'])]),
    (params(settings=dict(data=None, sysm=['a']), state='absent'), None,
     [('unset-all', 'data', []), ('unset', 'sysm', ['a'])]),
])
def test_requested(given, current, changes):
    assert setting.requested(Module(), given, lambda key: current) == changes


def test_a_boolean_in_settings_is_refused():
    with pytest.raises(AssertionError, match='is a boolean'):
        setting.requested(Module(), params(settings=dict(logs=False)), lambda key: None)


def test_one_change_on_the_command_line_several_as_a_batch():
    assert setting.command_of([('set', 'data', ['-x'])]) == (['--', 'data', '-x'], None)
    assert setting.command_of([('unset-all', 'data', [])]) == (['--unset-all', '--', 'data'], None)
    assert setting.command_of([('set-all', 'data', ['/a']), ('unset', 'sysm', ['', 'b'])]) == \
        (['--batch'], 'set-all\0data\0' '1\0/a\0unset\0sysm\0' '2\0\0b\0')
