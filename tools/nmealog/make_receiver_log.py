#!/usr/bin/env python3
"""Writes gnss/tests/data/receiver.nmea: a short receiver log for the parser's
golden test.  Run from the repository root:

    python3 tools/nmealog/make_receiver_log.py > gnss/tests/data/receiver.nmea

The log has no fix, then a stationary fix, then motion, in the usual receiver
order (RMC first, so epochs complete in the middle of a second), with faults
between the seconds: a bad checksum, lower-case checksum digits, an over-long
sentence, a truncated sentence, binary noise and a UBX reply.  The expected
epochs (receiver.nmea.chk) are written by the test itself:

    FIXWELL_REGENERATE=1 ./Fixwell_tests --gtest_filter='*Golden*'
"""
import sys


def nmea(body):
    s = 0
    for c in body.encode():
        s ^= c
    return "$%s*%02X\r\n" % (body, s)


def ubx(cls, mid, payload):
    frame = bytes([cls, mid, len(payload) & 0xFF, len(payload) >> 8]) + payload
    a = b = 0
    for c in frame:
        a = (a + c) & 0xFF
        b = (b + a) & 0xFF
    return b"\xb5\x62" + frame + bytes([a, b])


def second(t, fix, lat, lon, knots, course):
    hh, mm, ss = 10, 20, t
    tm = "%02d%02d%02d.00" % (hh, mm, ss)
    out = []
    if fix:
        out.append(nmea("GNRMC,%s,A,%s,N,%s,E,%05.1f,%05.1f,020524,,,A" % (tm, lat, lon, knots, course)))
        out.append(nmea("GNGGA,%s,%s,N,%s,E,1,09,1.1,43.5,M,-8.1,M,," % (tm, lat, lon)))
        out.append(nmea("GNGSA,A,3,03,06,09,17,19,,,,,,,,2.1,1.1,1.8,1"))
        out.append(nmea("GNGSA,A,3,12,203,,,,,,,,,,,2.1,1.1,1.8,4"))
    else:
        out.append(nmea("GNRMC,%s,V,,,,,,,020524,,,N" % tm))
        out.append(nmea("GNGGA,%s,,,,,0,00,99.99,,,,,," % tm))
        out.append(nmea("GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,1"))
        out.append(nmea("GNGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99,4"))
    out.append(nmea("GPGSV,2,1,06,03,45,120,42,06,30,200,38,09,12,300,,17,60,045,45"))
    out.append(nmea("GPGSV,2,2,06,19,25,090,33,22,05,010,"))
    out.append(nmea("GBGSV,1,1,02,12,50,150,40,203,35,250,37"))
    out.append(nmea("GLGSV,1,1,01,70,20,330,29"))
    out.append(nmea("GNGLL,%s,N,%s,E,%s,A,A" % (lat, lon, tm)))
    return "".join(out).encode()


log = bytearray(b"# Receiver log: no fix, stationary fix, motion, with faults between seconds.\r\n")
log += second(1, False, "", "", 0, 0)
log += second(2, True, "3958.8667", "11630.2833", 0.0, 0.0)
log += b"$GNGGA,102002.00,3958.8667,N,11630.2833,E,1,09,1.1,43.5,M,-8.1,M,,*00\r\n"  # bad checksum
good = nmea("GNGGA,102002.00,3958.8667,N,11630.2833,E,1,09,1.1,43.5,M,-8.1,M,,")
log += good[:-4].encode() + good[-4:-2].lower().encode() + b"\r\n"  # lower-case digits (fails if letters)
log += second(3, True, "3958.8667", "11630.2833", 0.0, 0.0)
log += b"$GPTXT," + b"X" * 140 + b"*00\r\n"  # over-long
log += b"$GNRMC,102004.00,A,3958.87"  # truncated: the next '$' restarts
log += bytes(range(0, 36)) + b"\xb5\x00\xff\xfe\x80"  # binary noise
hacc = (1800).to_bytes(4, "little")
log += ubx(0x01, 0x02, bytes(20) + hacc + bytes(4))  # NAV-POSLLH, hAcc 1.8 m
log += second(4, True, "3958.9001", "11630.3102", 10.0, 33.5)
log += second(5, True, "3958.9335", "11630.3371", 10.4, 34.0)
sys.stdout.buffer.write(bytes(log))
