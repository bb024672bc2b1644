# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

"""vok.conf.setting's main() as Ansible runs it: its arguments set as
Ansible's own unit tests set them, exit_json and fail_json caught, and the
installed programs (those on PATH) doing the work on a file of the test."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os
import shutil
import stat

import pytest

from ansible.module_utils import basic
from ansible.module_utils.common.text.converters import to_bytes

from ansible_collections.vok.conf.plugins.modules import setting

pytestmark = pytest.mark.skipif(shutil.which('voksetconf') is None or shutil.which('vokgetconf') is None,
                                reason='the programs voksetconf and vokgetconf are needed on PATH')


class Exited(Exception):
    pass


class Failed(Exception):
    pass


@pytest.fixture
def run(monkeypatch, tmp_path):
    def exit_json(self, **result):
        raise Exited(result)

    def fail_json(self, **result):
        raise Failed(result)

    monkeypatch.setattr(basic.AnsibleModule, 'exit_json', exit_json)
    monkeypatch.setattr(basic.AnsibleModule, 'fail_json', fail_json)

    def main(**args):
        args.setdefault('_ansible_remote_tmp', str(tmp_path))
        args.setdefault('_ansible_keep_remote_files', False)
        monkeypatch.setattr(basic, '_ANSIBLE_ARGS', to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': args})))
        with pytest.raises((Exited, Failed)) as caught:
            setting.main()
        return caught.type is Exited, caught.value.args[0]

    return main


@pytest.fixture
def conf(tmp_path):
    path = tmp_path / 'vok.conf'
    path.write_text('data = /old\n')
    return path


def test_check_mode_says_what_would_change_and_writes_nothing(run, conf):
    ok, result = run(path=str(conf), key='data', value='/new', _ansible_check_mode=True, _ansible_diff=True)
    assert ok and result['changed'] and result['values'] == ['/new']
    assert '+data = /new' in result['diff']['prepared']
    assert conf.read_text() == 'data = /old\n'


def test_a_refused_change_fails_with_its_reason_and_leaves_no_backup(run, conf):
    ok, result = run(path=str(conf), key='data', value='/a\n/b', backup=True)
    assert not ok and 'line feed' in result['msg']
    assert conf.read_text() == 'data = /old\n'
    assert sorted(os.listdir(conf.parent)) == ['vok.conf']


def test_the_file_options_act_on_the_file(run, conf):
    os.chmod(str(conf), 0o644)
    ok, result = run(path=str(conf), key='data', value='/new', mode='0600')
    assert ok and result['changed']
    assert stat.S_IMODE(os.stat(str(conf)).st_mode) == 0o600
    assert conf.read_text() == 'data = /new\n'
    ok, again = run(path=str(conf), key='data', value='/new', mode='0600')
    assert ok and not again['changed']


def test_a_missing_program_says_what_to_install(run, conf, monkeypatch, tmp_path):
    monkeypatch.setenv('PATH', str(tmp_path))
    monkeypatch.setattr(basic.AnsibleModule, 'get_bin_path', lambda self, name, *a, **k: None)
    ok, result = run(path=str(conf), key='data', value='/new')
    assert not ok and result['msg'] == 'voksetconf was not found on the managed node: install the vokgetconf package'
