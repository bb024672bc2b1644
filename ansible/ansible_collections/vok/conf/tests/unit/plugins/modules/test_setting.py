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


@pytest.mark.parametrize('given, message', [
    # YAML reads an unquoted NO as False: never written as "False".
    (params(settings=dict(logs=False)), 'the value of logs in settings is a boolean'),
    (params(key='logs', value=False), 'value is a boolean'),
    (params(key='sysm', values=[True, 'x']), 'values is a boolean'),
    (params(settings=dict(data=dict(a=1))), 'the value of data in settings must be a string or a number, or a list '
                                            'of them, not dict'),
    (params(settings=dict(sysm=[['a', 'b']])), 'the value of sysm in settings must be a string or a number'),
    (params(settings=dict(data='/a', database='/b')), 'data and database in settings are one keyword'),
    (params(settings=dict(sysm=[])), 'the value of sysm in settings is an empty list: give at least one value'),
    (params(key='sysm', values=[]), 'values is an empty list'),
])
def test_what_is_not_text_is_refused(given, message):
    with pytest.raises(AssertionError, match=message):
        setting.requested(Module(), given, lambda key: None)


def test_one_change_on_the_command_line_several_as_a_batch():
    assert setting.command_of([('set', 'data', ['-x'])]) == (['--', 'data', '-x'], None)
    assert setting.command_of([('unset-all', 'data', [])]) == (['--unset-all', '--', 'data'], None)
    assert setting.command_of([('set-all', 'data', ['/a']), ('unset', 'sysm', ['', 'b'])]) == \
        (['--batch'], 'set-all\0data\0' '1\0/a\0unset\0sysm\0' '2\0\0b\0')


def test_purge_comments_out_what_settings_does_not_name():
    settings = dict(data=dict(values=['/a'], origin='file', spellings=['DATAbase']),
                    sysm=SYSM,
                    logs=dict(values=['OK'], origin='default', spellings=[]),
                    mess=dict(values=['x'], origin='file', spellings=['mess', 'MESS']))
    given = params(settings=dict(database='/srv'), purge=True)
    # Named under another spelling, data stays; a default is no line of the file.
    assert setting.purged(given, settings) == [('unset-all', 'sysm', []), ('unset-all', 'mess', [])]
    assert setting.purged(params(settings=dict(data='/srv')), settings) == []
    assert setting.purged(params(settings=dict(data=None), purge=True, state='absent'), settings) == []
