#!/usr/bin/env python3
"""Writes the instructions of the code sections of i386 PE files, as the cross objdump
decodes them, for the instruction-length test: one line per instruction with its bytes in
hex ('!' in front when objdump could not decode it), a line 'S <file> <section>' before
each section.

usage: insn_lengths.py OUT OBJDUMP FILE...
"""
import re
import subprocess
import sys

LINE = re.compile(r'^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*(?:\t(.*))?$')


def main():
    out, objdump, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(out + '.tmp', 'w') as w:
        for f in files:
            text = subprocess.run([objdump, '-d', '-z', '--insn-width=16', f], check=True,
                                  capture_output=True, text=True).stdout
            for line in text.splitlines():
                if line.startswith('Disassembly of section '):
                    w.write('S %s %s\n' % (f, line.split()[3].rstrip(':')))
                    continue
                m = LINE.match(line)
                if not m:
                    continue
                hexbytes = m.group(2).replace(' ', '')
                asm = m.group(3) or ''
                # '.byte' marks bytes left over at the end of a section.
                bad = '(bad)' in asm or asm == '' or asm.startswith('.byte')
                w.write(('!' if bad else '') + hexbytes + '\n')
    import os
    os.replace(out + '.tmp', out)


if __name__ == '__main__':
    main()
