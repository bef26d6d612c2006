#!/usr/bin/env python3
# Makes a tools/drivesim walk read as a receiver sends it: a GSA sentence (a
# 3-D fix of nine GPS satellites) after every GGA with a fix, since the
# receiver library takes the fix mode from GSA, and the RMC course moved by
# seeded noise of 2 degrees, since a receiver's course wanders with its
# positions (the walk's is exact along each side, which the fix filter
# takes for a receiver standing with a frozen course).  The course stays
# exact while standing (speed 0).  stdin to stdout.
import random
import sys
from functools import reduce


def sentence(body):
    return "$%s*%02X\r\n" % (body, reduce(lambda a, c: a ^ ord(c), body, 0))


rnd = random.Random(5)
for line in sys.stdin:
    fields = line.strip().split("*")[0].lstrip("$").split(",")
    if fields[0].endswith("RMC") and len(fields) > 8 and fields[7] and float(fields[7]) > 0:
        fields[8] = "%.1f" % ((float(fields[8]) + rnd.gauss(0.0, 2.0)) % 360.0)
        sys.stdout.write(sentence(",".join(fields)))
        continue
    sys.stdout.write(line)
    if fields[0].endswith("GGA") and len(fields) > 6 and fields[6] not in ("", "0"):
        sys.stdout.write(sentence("GPGSA,A,3,02,05,07,09,13,15,18,21,26,,,,1.6,0.9,1.3"))
