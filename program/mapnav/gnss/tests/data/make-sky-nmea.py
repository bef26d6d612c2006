"""Writes gnss-sky.nmea, the receiver replay of the GNSS status page's key
script: 20 seconds of a 3-D fix standing in Vaduz (course 90, 23 m/s)
with GPS, BeiDou and GLONASS satellites used and in view (GPS PRN 40
among them), then 10 seconds without a fix, drifting south.

  /usr/bin/python3 make-sky-nmea.py > gnss-sky.nmea
"""

GPS = [(2, 62, 40, 47), (5, 35, 120, 41), (9, 18, 210, 33), (12, 71, 300, 50), (15, 8, 80, 22),
       (18, 44, 170, 38), (21, 27, 250, 30), (25, 55, 330, 45), (40, 30, 150, 36)]
BEIDOU = [(201, 50, 60, 40), (203, 25, 140, 34), (206, 70, 230, 44), (209, 12, 310, 26)]
GLONASS = [(65, 40, 20, 39), (70, 15, 100, 28), (75, 60, 200, 42)]


def sentence(body):
    check = 0
    for ch in body:
        check ^= ord(ch)
    return "$%s*%02X" % (body, check)


def gsv(talker, sats):
    messages = (len(sats) + 3) // 4
    out = []
    for m in range(messages):
        fields = ",".join("%02d,%02d,%03d,%02d" % s for s in sats[4 * m:4 * m + 4])
        out.append(sentence("%s,%d,%d,%02d,%s" % (talker, messages, m + 1, len(sats), fields)))
    return out


def gsa(prns, system, mode):
    fields = ["%02d" % p for p in prns] + [""] * (12 - len(prns))
    return sentence("GNGSA,A,%d,%s,1.8,0.9,1.5,%d" % (mode, ",".join(fields), system))


def degrees_minutes(value, width):
    whole = int(value)
    return "%0*d%08.5f" % (width, whole, (value - whole) * 60)


lines = []
for t in range(30):
    fix = t < 20
    time = "0800%02d.00" % t
    lat = degrees_minutes(47.1522 if fix else 47.1522 - 0.0001 * t, 2)
    lon = degrees_minutes(9.5110, 3)
    lines.append(sentence("GPRMC,%s,%s,%s,N,%s,E,%s,%s,020626,,,A" %
                          (time, "A" if fix else "V", lat, lon, "23.00" if fix else "", "90.0" if fix else "")))
    lines.append(sentence("GPGGA,%s,%s,N,%s,E,%d,09,0.9,455.0,M,48.0,M,," % (time, lat, lon, 1 if fix else 0)))
    mode = 3 if fix else 1
    for sats, system in ((GPS, 1), (BEIDOU, 4), (GLONASS, 2)):
        lines.append(gsa([s[0] for s in sats] if fix else [], system, mode))
    lines += gsv("GPGSV", GPS) + gsv("GBGSV", BEIDOU) + gsv("GLGSV", GLONASS)
print("\r\n".join(lines))
