# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

"""How the modules read what vokgetconf prints."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

from ansible_collections.vok.conf.plugins.module_utils import programs
from ansible_collections.vok.conf.plugins.module_utils.programs import settings_of, store_key


def test_store_key_is_four_characters_in_ascii_lower_case():
    assert store_key('DATABASE') == 'data'
    assert store_key('pg') == 'pg'
    assert store_key('\u00c4BCD') == '\u00c4bcd'  # only ASCII letters fold, as in the store


def test_settings_are_keyed_as_the_store_identifies_them_newest_first():
    listing = ('s DATA\t/srv/vok\n'
               's data\t/old\n'
               's SysM\tn0call\n'
               'd logs\tOK\n')
    assert settings_of(listing) == {
        'data': dict(values=['/srv/vok', '/old'], origin='file', spellings=['DATA', 'data']),
        'sysm': dict(values=['n0call'], origin='file', spellings=['SysM']),
        'logs': dict(values=['OK'], origin='default', spellings=[]),
    }


def test_a_value_keeps_its_tabs_and_may_be_empty():
    assert settings_of('s fwdh\ta\tb\ns sysm\t\n')['fwdh']['values'] == ['a\tb']
    assert settings_of('s sysm\t\n')['sysm']['values'] == ['']


def test_a_file_that_cannot_be_read_is_named_with_its_cause(tmp_path):
    missing = str(tmp_path / 'vok.conf')
    assert programs.read_failure(missing, 'Cannot open vok configuration file\n', 1) == \
        'cannot read %s: No such file or directory' % missing
    assert programs.read_failure(str(tmp_path), '', 1) == 'cannot read %s: Is a directory' % tmp_path
