#!/usr/bin/env python3
"""Fails, naming file and line, for a declaration in a header under src/ that the shared library
would not export: a class or struct definition, a function declaration or an extern variable at
namespace scope without AVATERA_API (src/avatera_export.h), or AVATERA_HOST_API in the C interface
(src/api/avatera_host_export.h). Without this check the omission only
shows when a host first uses the declaration and no longer links.

Headers follow the house layout: namespace contents start at column 0, class members are
indented. A header with a line starting "// Not exported:" is the library's own and skipped."""
import pathlib
import re
import sys

SKIPPED_STARTS = ('inline', 'static', 'template', 'constexpr', 'friend', 'return', 'using',
                  'typedef', '#', '//', 'enum', 'namespace', '}', '{', ' ', '\t', 'extern "C"',
                  'public:', 'private:', 'protected:')
CLASS = re.compile(r'^(class|struct) ([A-Za-z_][A-Za-z_0-9]*)')
MARK = re.compile(r'\bAVATERA_(HOST_)?API\b')
MACRO = re.compile(r'^[A-Z_][A-Z0-9_]*\(')


def opens_before_ending(lines, i):
    """True when the statement starting at line i opens a brace before its first semicolon."""
    text = ' '.join(line.split('//')[0] for line in lines[i:i + 12])
    brace, semicolon = text.find('{'), text.find(';')
    return brace >= 0 and (semicolon < 0 or brace < semicolon)


def unmarked(lines):
    for i, line in enumerate(lines):
        after_template = i > 0 and lines[i - 1].lstrip().startswith('template')
        if not line or MARK.search(line) or after_template or line.startswith(('/*', 'extern "C"')):
            continue
        if CLASS.match(line):
            if opens_before_ending(lines, i):
                yield i, 'class'
            continue
        if line.startswith('extern '):
            yield i, 'variable'
            continue
        if line.startswith(SKIPPED_STARTS) or MACRO.match(line) or '(' not in line:
            continue
        if not opens_before_ending(lines, i):
            yield i, 'function'


def main():
    root = pathlib.Path(sys.argv[1])
    faults = []
    for header in sorted(root.glob('*/*.h')):
        lines = header.read_text().split('\n')
        if any(line.startswith('// Not exported:') for line in lines):
            continue
        for i, kind in unmarked(lines):
            faults.append(f'{header}:{i + 1}: {kind} not marked AVATERA_API: {lines[i].strip()}')
    for fault in faults:
        print(fault)
    if faults:
        print(f'{len(faults)} declarations the shared library would not export; mark them '
              'AVATERA_API (see src/avatera_export.h)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
