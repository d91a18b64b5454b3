"""The map reader of .ci/android.sh against small maps written here: which
names a module gets at a level, and how a broken map is reported."""
import subprocess
import sys
from pathlib import Path

import pytest

SCRIPT = Path(__file__).with_name("bionic_symbols.py")

MAP = """\
LIBC {
  global:
    plain;
    late; # introduced=26
    arm_only; # arm
    arm64_late; # introduced-arm=9 introduced-arm64=28 introduced=30
    not_yet; # future
    for_vendor; # llndk
    for_apex; # apex
    for_apex_and_vendor; # apex llndk
    platform_only; # platform-only
    data; # var
  local:
    *;
};

LIBC_N { # introduced-arm64=24 introduced-x86=24
  global:
    in_n;
    in_n_later; # introduced=27
} LIBC;

LIBC_Q { # introduced=29
  global:
    in_q;
} LIBC_N;

LIBC_OLD { # arm
  global:
    in_arm_node;
} LIBC_Q;

LIBC_PRIVATE {
  global:
    private_name;
} LIBC_Q;

LIBC_PLATFORM {
  global:
    platform_name; # llndk
} LIBC_Q;

LIBC_DEPRECATED {
  global:
    deprecated_name;
};
"""


def run(tmp_path, *args, text=MAP):
    path = tmp_path / "libc.map.txt"
    path.write_text(text)
    return subprocess.run([sys.executable, str(SCRIPT), *args, str(path)], capture_output=True, text=True)


def names(tmp_path, *args):
    result = run(tmp_path, *args)
    assert result.returncode == 0, result.stderr
    return set(result.stdout.split())


@pytest.mark.parametrize(
    "args, expected",
    [
        (["--api", "21"], {"plain", "data"}),
        (["--api", "24"], {"plain", "data", "in_n"}),
        (["--api", "26"], {"plain", "data", "in_n", "late"}),
        (["--api", "28"], {"plain", "data", "in_n", "late", "in_n_later", "arm64_late"}),
        (["--api", "29"], {"plain", "data", "in_n", "late", "in_n_later", "arm64_late", "in_q"}),
        (["--api", "29", "--vendor"],
         {"plain", "data", "in_n", "late", "in_n_later", "arm64_late", "in_q", "for_vendor", "for_apex_and_vendor"}),
        (["--api", "21", "--arch", "arm"], {"plain", "data", "arm_only", "arm64_late", "in_arm_node", "in_n"}),
        (["--api", "23", "--arch", "x86"], {"plain", "data"}),
    ],
    ids=["arm64-21", "arm64-24 node tag", "symbol tag", "own tag over node's, arch tag over plain",
         "node introduced=", "vendor: llndk", "arm: arch tags, untagged node", "x86: node's x86 tag"],
)
def test_names_by_level_architecture_and_module(tmp_path, args, expected):
    assert names(tmp_path, *args) == expected


def test_all_lists_every_global_name_whatever_its_tags(tmp_path):
    got = names(tmp_path, "--all")
    assert {"private_name", "platform_name", "deprecated_name", "not_yet", "arm_only", "in_q"} <= got
    assert "*" not in got


@pytest.mark.parametrize(
    "text, message",
    [
        ("LIBC {\n  global:\n    ok;\n    broken line\n};\n", "libc.map.txt:4: not a map line"),
        ("LIBC {\n  global:\n    ok;\n", "node LIBC is not closed"),
        ("LIBC {\n  global:\n    ok; # introduced=P\n};\n", "libc.map.txt:3: 'introduced' is not an API level"),
        ("LIBC {\n  global:\n    ok;\nLIBC_N {\n", "libc.map.txt:4: node LIBC_N opens inside LIBC"),
        ("    ok;\n", "libc.map.txt:1: not a map line"),
        ("", "no names in"),
    ],
    ids=["bad line", "unclosed node", "codename level", "nested node", "name outside a node", "empty map"],
)
def test_a_broken_map_is_refused_naming_file_and_line(tmp_path, text, message):
    result = run(tmp_path, "--api", "29", text=text)
    assert result.returncode == 1
    assert result.stdout == ""
    assert message in result.stderr


def test_a_level_before_the_architecture_is_refused(tmp_path):
    result = run(tmp_path, "--api", "19")
    assert result.returncode != 0
    assert "arm64 starts at API level 21" in result.stderr
