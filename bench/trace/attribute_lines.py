#!/usr/bin/env python3
"""Maps the lines each traced frame touched to the heap blocks holding them (the latest block
made at that address) and sums them by owner and by allocation site.

usage: attribute_lines.py <blocks file> <lines file> <frames> [character]
Prints lines per frame by owner (the scene, each character, the warm-up frames, static data,
the rest: stack and unmapped), then the allocation sites of one character's blocks (0 unless
given) by lines per frame."""
import bisect
import collections
import subprocess
import sys


def main():
    blocks_path, lines_path, frames = sys.argv[1], sys.argv[2], int(sys.argv[3])
    character = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    blocks, maps = [], []
    for text in open(blocks_path):
        part = text.split()
        if part[0] == 'map':
            low, high = (int(x, 16) for x in part[1].split('-'))
            maps.append((low, high, int(part[3], 16), part[6] if len(part) > 6 else ''))
        elif part[0] == 'block':
            blocks.append((int(part[1], 16), int(part[2]), int(part[3]),
                           tuple(int(x, 16) for x in part[4:]), len(blocks)))
    by_address = sorted(blocks)
    starts = [b[0] for b in by_address]
    bases = {}
    for low, _, offset, path in maps:
        if offset == 0 and path and path not in bases:
            bases[path] = low

    def owner_block(address):
        i = bisect.bisect_right(starts, address) - 1
        best = None
        for j in range(i, max(i - 64, -1), -1):
            b = by_address[j]
            if b[0] <= address < b[0] + max(b[1], 1) and (best is None or b[4] > best[4]):
                best = b
        return best

    def mapping(address):
        for low, high, _, path in maps:
            if low <= address < high:
                return path
        return None

    names = {}

    def symbol(address):
        if address not in names:
            path = mapping(address)
            name = '?'
            if path and path.startswith('/'):
                # Shared objects are placed at their first mapping; the driver is not PIE.
                offset = address - bases.get(path, 0) if path.endswith('.so') or '.so.' in path \
                    else address
                out = subprocess.run(['addr2line', '-f', '-C', '-e', path, hex(offset)],
                                     capture_output=True, text=True).stdout.split('\n')
                name = out[0] if out and out[0] else '?'
            names[address] = name
        return names[address]

    plumbing = ('operator new', 'allocate', 'std::', '__gnu_cxx', 'GmBuffer', 'construct',
                'record(')

    def site(block):
        frames_named = [symbol(a) for a in block[3]]
        for k, name in enumerate(frames_named):
            if name != '?' and not any(p in name for p in plumbing):
                caller = frames_named[k + 1] if k + 1 < len(frames_named) else ''
                return name + '  <- ' + caller
        return ' | '.join(frames_named[:3])

    touched = collections.defaultdict(dict)
    for text in open(lines_path):
        frame, line, flags = text.split()
        if int(frame) < frames:
            touched[int(frame)][int(line, 16)] = int(flags)
    owners = collections.Counter()
    sites = collections.defaultdict(lambda: [0, 0, set(), 0])
    for frame in range(frames):
        for line, flags in touched[frame].items():
            block = owner_block(line * 64) or owner_block(line * 64 + 63)
            if block is None:
                owners['static data' if mapping(line * 64) else 'stack and other'] += 1
                continue
            who = block[2]
            owners['scene' if who == 0 else 'warm-up frames' if who < 0 else
                   'character %d' % (who - 1)] += 1
            if who == character + 1:
                entry = sites[site(block)]
                entry[0] += 1
                entry[1] += flags >= 2
                entry[2].add(block[0])
                entry[3] = max(entry[3], block[1])
    print('lines per frame by owner:')
    for name, count in sorted(owners.items()):
        print('  %-16s %8.1f' % (name, count / frames))
    print('character %d by allocation site: lines/frame, written, blocks, largest block' % character)
    for name, (count, written, held, largest) in sorted(sites.items(), key=lambda kv: -kv[1][0]):
        print('  %7.1f %7.1f %5d %7d  %s' % (count / frames, written / frames, len(held), largest,
                                           name[:160]))


if __name__ == '__main__':
    main()
