# -*- coding: utf-8 -*-

# Copyright: vokgetconf developers
# MIT License (see LICENSE in the vokgetconf sources)

"""The filter reads a text exactly as the store does: the same dict as the
modules make of vokgetconf -a, on every fixture of the project and every
file of the store's fuzz corpus."""

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import glob
import os
import shutil
import subprocess

import pytest

from ansible_collections.vok.conf.plugins.filter.settings_from_text import DEFAULTS, settings_from_text
from ansible_collections.vok.conf.plugins.module_utils.programs import settings_of

VOKGETCONF = shutil.which('vokgetconf')
HERE = os.path.dirname(os.path.abspath(__file__))
PROJECT = os.path.join(HERE, *(['..'] * 8))
FIXTURES = os.path.join(PROJECT, 'tests', 'fixtures')
# The fuzz target's corpus: long lines, zero bytes, odd quotes and blanks.
CORPUS = os.path.join(PROJECT, 'fuzz', 'corpus')
needs_the_store = pytest.mark.skipif(VOKGETCONF is None or not os.path.isdir(FIXTURES),
                                     reason='vokgetconf and the project\'s fixtures are needed')


def listing(path):
    out = subprocess.run([VOKGETCONF, '-f', path, '-a'], stdout=subprocess.PIPE, check=True).stdout
    return out.decode('utf-8', 'surrogateescape')


@needs_the_store
def test_the_defaults_are_the_stores():
    out = subprocess.run([VOKGETCONF, '-d', '-f', os.devnull], stdout=subprocess.PIPE, check=True).stdout
    assert tuple(tuple(line.split('\t', 1)) for line in out.decode().splitlines()) == DEFAULTS


@needs_the_store
@pytest.mark.parametrize('path', sorted(glob.glob(os.path.join(FIXTURES, '*.conf')) + glob.glob(os.path.join(CORPUS, '*'))),
                         ids=os.path.basename)
def test_reads_each_fixture_as_the_store(path):
    with open(path, 'rb') as f:
        data = f.read()
    assert settings_from_text(data.decode('utf-8', 'surrogateescape')) == settings_of(listing(path))


def test_a_text_of_its_own():
    settings = settings_from_text('# c\nDATAbase = "/srv/vok" # x\nsysm = n0\nSYSM = n1\r\npg=p\n')
    assert settings['data'] == dict(values=['/srv/vok'], origin='file', spellings=['DATA'])
    assert settings['sysm'] == dict(values=['n1\r', 'n0'], origin='file', spellings=['SYSM', 'sysm'])
    assert settings['pg'] == dict(values=['p'], origin='file', spellings=['pg'])
    assert settings['logs'] == dict(values=['OK'], origin='default', spellings=[])


@needs_the_store
def test_reads_random_texts_as_the_store(tmp_path):
    import random
    pieces = ['data = /a\n', 'DATA=/b\n', '  sysm = "q" # c\n', 'sysm\n', '# c\n', '\n', 'x = "open\n',
              '=k = v\n', 'pg = p\r\n', '\x00a = z\n', 'y' * 300 + ' = long\n', 'mess = ' + 'm' * 260 + 'tail = t\n',
              '\xc3\xa9 = high\n', '"kw" = 1\n', 'a=b=c\n', 'k =   spaced  \n', 'last = nolf']
    rng = random.Random(7)
    for round in range(300):
        text = ''.join(rng.choice(pieces) for _ in range(rng.randrange(10)))
        path = tmp_path / 'vok.conf'
        path.write_bytes(text.encode('utf-8', 'surrogateescape'))
        assert settings_from_text(text) == settings_of(listing(str(path))), 'round %d: %r' % (round, text)
