#!/usr/bin/env python3
"""Programs of the number shapes CAM systems write, for counting what each
costs (bench/kernel_shapes.sh): one shape per file, a seeded mixture of
moves, repeated to the number of lines asked.

  python3 bench/kernel_shapes.py DIR [LINES]

Writes DIR/SHAPE.nc for each shape below; the "um-" shapes are micrometre
programs (converted --to mm), the "mm-" shapes millimetre programs (--to um).
"""
import random
import sys


def mm(rng, places, lo=-400.0, hi=400.0):
    return f"{rng.uniform(lo, hi):.{places}f}"


def um(rng, frac=False):
    v = rng.randint(-400000, 400000)
    return f"{v}.{rng.randint(0, 9)}" if frac else str(v)


def shapes(rng):
    """Each shape: a function giving one line number n's text."""
    def axes(fmt, letters="XYZ", sep=""):
        return sep.join(f"{a}{fmt()}" for a in letters[: rng.randint(1, len(letters))])

    return {
        # Micrometre programs, to millimetres.
        "um-compact": lambda n: f"N{n}G01{axes(lambda: um(rng))}F{rng.randint(100, 4000)}",
        "um-blank": lambda n: f"N{n} G01 {axes(lambda: ' ' + um(rng), sep=' ')} F{rng.randint(100, 4000)}",
        "um-lower": lambda n: f"n{n}g01{axes(lambda: um(rng)).lower()}f{rng.randint(100, 4000)}",
        "um-fraction": lambda n: f"N{n}G01{axes(lambda: um(rng, True))}F{rng.randint(100, 4000)}",
        "um-comment": lambda n: f"N{n}G01{axes(lambda: um(rng))}(ROUGH {n % 7})F{rng.randint(100, 4000)}",
        "um-tab": lambda n: f"N{n}\tG01\t{axes(lambda: um(rng), sep=chr(9))}",
        # Millimetre programs, to micrometres.
        "mm-3": lambda n: f"N{n} G01 {axes(lambda: mm(rng, 3), sep=' ')} F{rng.randint(100, 4000)}",
        "mm-4": lambda n: f"N{n} G01 {axes(lambda: mm(rng, 4), sep=' ')}",
        "mm-4-compact": lambda n: f"G1{axes(lambda: mm(rng, 4, -1, 1))}",
        "mm-6-blank": lambda n: f"N{n} G01 {axes(lambda: ' ' + mm(rng, 6), sep=' ')}",
        "mm-6-lower": lambda n: f"n{n} g01 {axes(lambda: mm(rng, 6), sep=' ').lower()}",
        "mm-6-comment": lambda n: (f"N{n} G{17 + n % 3} {axes(lambda: mm(rng, 6), sep=' ')} (PASS {n % 9})"
                                   f" F{rng.randint(100, 4000)}"),
        "mm-5-zeros-comma": lambda n: f"N{n} G01 {axes(lambda: '0' + mm(rng, 5, 0, 9).replace('.', ','), sep=' ')}",
    }


def main():
    out_dir = sys.argv[1]
    lines = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    for name, line in shapes(random.Random(32)).items():
        # A hundred distinct lines, repeated: the program's bytes, not the generator, vary.
        body = [line(10 * (i + 1)) for i in range(100)]
        with open(f"{out_dir}/{name}.nc", "w", newline="") as f:
            for i in range(lines):
                f.write(body[i % 100] + "\r\n")


if __name__ == "__main__":
    main()
