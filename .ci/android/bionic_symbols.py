#!/usr/bin/env python3
"""Names bionic's libraries export to a module, read from their symbol maps.

    bionic_symbols.py --api 29 [--arch arm64] [--vendor] libc.map.txt ...
        every name the maps give a module built for that API level and
        architecture, one per line, sorted;
    bionic_symbols.py --all libc.map.txt ...
        every name the maps mention at all, on any level or architecture.

The maps list each exported name under a version node (LIBC, LIBC_N, ...)
with tags in a trailing comment:
  - architecture names (arm, arm64, riscv64, x86, x86_64): the name exists
    only there; no architecture tag means every architecture;
  - introduced=N, introduced-<arch>=N: the first API level that has it (the
    architecture's own tag wins); a tag on the version node applies to every
    name in it unless the name has its own;
  - future: not yet in any release;
  - platform-only, apex: for the platform and its modules only;
  - llndk: also given to vendor modules (--vendor), not to NDK code;
  - var, weak, versioned=N: how the name is exported, not whether.
Nodes named *_PRIVATE, *_PLATFORM and LIBC_DEPRECATED are not part of the
interface a module may use. Without an introduced tag a name exists from the
architecture's first level (21 for the 64-bit ones).
"""
import argparse
import re
import sys

ARCHES = {"arm", "arm64", "riscv64", "x86", "x86_64"}
FIRST_LEVEL = {"arm": 9, "x86": 9, "arm64": 21, "x86_64": 21, "riscv64": 35}
HIDDEN_NODES = re.compile(r"(_PRIVATE|_PLATFORM)$|^LIBC_DEPRECATED$")


class MapError(Exception):
    pass


def parse_tags(comment, where):
    tags = {}
    for word in comment.split():
        key, eq, value = word.partition("=")
        if eq and not value:
            raise MapError(f"{where}: empty value in tag '{word}'")
        tags[key] = value if eq else True
    return tags


def introduced(tags, arch, where):
    for key in (f"introduced-{arch}", "introduced"):
        if key in tags:
            value = tags[key]
            if not isinstance(value, str) or not value.isdigit():
                raise MapError(f"{where}: '{key}' is not an API level: {value}")
            return int(value)
    return None


def read_map(path):
    """Yields (name, node, node tags, name tags, where) for every name of a map."""
    node = None
    node_tags = {}
    scope = None
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            where = f"{path}:{number}"
            text, _, comment = raw.partition("#")
            text = text.strip()
            if not text:
                continue
            opening = re.fullmatch(r"([A-Za-z0-9_]+)\s*\{", text)
            if opening:
                if node is not None:
                    raise MapError(f"{where}: node {opening.group(1)} opens inside {node}")
                node, node_tags, scope = opening.group(1), parse_tags(comment, where), None
                continue
            if re.fullmatch(r"\}\s*[A-Za-z0-9_]*\s*;", text):
                if node is None:
                    raise MapError(f"{where}: '}}' outside a version node")
                node = None
                continue
            if text in ("global:", "local:"):
                if node is None:
                    raise MapError(f"{where}: '{text}' outside a version node")
                scope = text[:-1]
                continue
            name = re.fullmatch(r"([A-Za-z0-9_.$*]+)\s*;", text)
            if not name or node is None or scope is None:
                raise MapError(f"{where}: not a map line: {raw.rstrip()}")
            if scope == "global":
                yield name.group(1), node, node_tags, parse_tags(comment, where), where
    if node is not None:
        raise MapError(f"{path}: node {node} is not closed")


def available(entry, arch, api, vendor):
    name, node, node_tags, tags, where = entry
    if HIDDEN_NODES.search(node):
        return False
    merged = {**node_tags, **tags}
    if "future" in merged or "platform-only" in merged:
        return False
    if "llndk" in merged:
        if not vendor:
            return False
    elif "apex" in merged:
        return False
    arches = ARCHES.intersection(tags) or ARCHES.intersection(node_tags)
    if arches and arch not in arches:
        return False
    level = introduced(tags, arch, where)
    if level is None:
        level = introduced(node_tags, arch, where)
    if level is None:
        level = FIRST_LEVEL[arch]
    return level <= api


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--arch", default="arm64", choices=sorted(ARCHES))
    parser.add_argument("--api", type=int)
    parser.add_argument("--vendor", action="store_true", help="a vendor module: llndk names too")
    parser.add_argument("--all", action="store_true", help="every name the maps mention")
    parser.add_argument("maps", nargs="+")
    args = parser.parse_args()
    if args.all == (args.api is not None):
        parser.error("give either --api or --all")
    if args.api is not None and args.api < FIRST_LEVEL[args.arch]:
        parser.error(f"{args.arch} starts at API level {FIRST_LEVEL[args.arch]}")
    names = set()
    try:
        for path in args.maps:
            for entry in read_map(path):
                if args.all or available(entry, args.arch, args.api, args.vendor):
                    names.add(entry[0])
    except (MapError, OSError) as e:
        print(f"bionic_symbols.py: {e}", file=sys.stderr)
        return 1
    if not names:
        print("bionic_symbols.py: no names in " + " ".join(args.maps), file=sys.stderr)
        return 1
    sys.stdout.write("".join(n + "\n" for n in sorted(names)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
