#!/usr/bin/python3
# Reads a G-code file with yagv's parser (Debian's yagv package), a reader that is not ours, and
# prints each move it understood as "G0|G1 X Y Z F", and each machine word it does not model
# (M3, M0, T1, ...) as "WORD" in the order they come. Exits 1 on any other complaint.
import sys

sys.path.insert(0, "/usr/share/yagv")
import gcodeParser  # noqa: E402

out = []
problems = []


class Reader(gcodeParser.GcodeParser):
    def warn(self, msg):
        word = self.line.split()[0] if self.line.split() else ""
        # Machine words and the plane, which a reader for printers does not model.
        if msg.startswith("Unknown code") and (word[:1] in "MT" or word == "G17"):
            out.append(word)
        else:
            problems.append("line %d: %s (%s)" % (self.lineNb, msg, self.line))


reader = Reader()
model = reader.model
original = model.addSegment


def add(segment):
    c = segment.coords
    out.append("%s %.4f %.4f %.4f %.1f" % (segment.type, c["X"], c["Y"], c["Z"], c["F"]))
    original(segment)


model.addSegment = add
model.warn = reader.warn
try:
    reader.parseFile(sys.argv[1])
except Exception as e:  # its errors: an unsupported or malformed line
    problems.append(str(e))
if problems:
    print("\n".join(problems[:5]), file=sys.stderr)
    sys.exit(1)
print("\n".join(out))
