"""A plain Python converter for the common case: numbers behind the divisible
letters divided by 1000 with a decimal comma, other letter-number pairs
copied, tokens closed by a blank, CR LF line ends."""
import re
import sys

DIVISIBLE = set("XYZIJK")
TOKEN = re.compile(rb"([A-Za-z])(-?[0-9]+)")


def token(m):
    letter, number = m.group(1), m.group(2)
    if letter.upper().decode() in DIVISIBLE:
        text = ("%.15g" % (int(number) / 1000)).replace(".", ",")
        return letter + text.encode() + b" "
    return letter + number + b" "


def main():
    out = sys.stdout.buffer
    for line in sys.stdin.buffer:
        line = line.rstrip(b"\r\n")
        out.write(b"".join(token(m) for m in TOKEN.finditer(line)) + b"\r\n")


main()
