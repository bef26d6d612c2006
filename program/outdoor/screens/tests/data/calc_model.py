#!/usr/bin/python3
"""A model of the calculator's keys, written from its description apart from
the program, for the calculator screen's test.

Usage: calc_model.py SEED COUNT
Prints COUNT random key sequences, one a line: the keys, a tab, then what the
display shows after each key, separated by '|'.  Keys: digits, '.', '+', '-',
'*', '/', '=', 'C' clear, 'E' clear entry, 'N' change sign, 'c' memory clear,
'r' memory recall, 'M' memory add.  Messages show as E358 (divisor 0) and
E359 (beyond the display range).
"""
import random
import re
import sys

NUMBER = re.compile(r"[-+]?(\d+\.?\d*|\.\d+)")


def trim(text):
    if "." not in text:
        return text
    text = text.rstrip("0")
    if len(text) > 1 and text.endswith("."):
        text = text[:-1]
    return text


def number(text):
    m = NUMBER.match(text)
    return float(m.group(0)) if m else 0.0


def fmt(value):
    text = trim("%f" % value)
    return "0" if text == "-0" else text


class Calc:
    def __init__(self):
        self.display = "0"
        self.shown = "0"
        self.memory = "0"
        self.reset()

    def reset(self):
        self.acc = 0.0
        self.last = 0.0
        self.op = None
        self.has_acc = False
        self.state = 0

    def show(self, text):
        self.display = text
        self.shown = text

    def compute(self, a, op, b):
        if op == "+":
            r = a + b
        elif op == "-":
            r = a - b
        elif op == "*":
            r = a * b
        elif op == "/":
            if -1e-7 < b < 1e-7:
                return None, "E358"
            r = a / b
        else:
            r = a
        if r >= 1e11 or r <= -1e11:
            return None, "E359"
        return r, None

    def fail(self, message):
        self.reset()
        self.shown = message
        self.display = "0"

    def prepare(self):
        if self.state in (0, 3):
            self.reset()
            self.show("0")
        elif self.state in (2, 5):
            self.show("0")

    def key(self, k):
        if k.isdigit():
            self.prepare()
            if len(self.display) > 10:
                return
            self.show(k if self.display == "0" else self.display + k)
            self.state = 1
        elif k == ".":
            self.prepare()
            if len(self.display) > 10:
                return
            if "." not in self.display:
                self.show(self.display + ".")
            self.state = 1
        elif k in "+-*/":
            if self.has_acc and self.state not in (2, 3):
                self.display = trim(self.display)
                r, err = self.compute(self.acc, self.op, number(self.display))
                if err:
                    self.fail(err)
                    return
                self.acc = r
                self.show(fmt(r))
            else:
                self.show(trim(self.display))
                self.acc = number(self.display)
                self.has_acc = True
            self.state = 2
            self.op = k
        elif k == "=":
            if not self.has_acc:
                self.state = 3
                return
            if self.state != 3:
                self.display = trim(self.display)
                self.last = number(self.display)
            r, err = self.compute(self.acc, self.op, self.last)
            if err:
                self.fail(err)
                return
            self.acc = r
            self.state = 3
            self.show(fmt(r))
        elif k == "C":
            self.reset()
            self.show("0")
        elif k == "E":
            self.show("0")
        elif k == "N":
            if self.state == 2:
                self.show("0")
            else:
                self.show(fmt(-number(self.display)))
        elif k == "c":
            self.memory = "0"
            self.state = 5
        elif k == "r":
            self.show(trim(self.memory))
            self.state = 5
        elif k == "M":
            self.memory = fmt(number(self.memory) + number(trim(self.display)))
            self.state = 5


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(seed)
    keys = "0123456789" * 3 + "..++--**//====" + "CENcrM"
    for _ in range(count):
        seq = "".join(rng.choice(keys) for _ in range(rng.randint(1, 40)))
        calc = Calc()
        shown = []
        for k in seq:
            calc.key(k)
            shown.append(calc.shown)
        print(seq + "\t" + "|".join(shown))


if __name__ == "__main__":
    main()
