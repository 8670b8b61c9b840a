#!/usr/bin/env python3
"""Compares two renders of the host suite's scenarios sample for sample and
reports, per scenario and channel, how many samples differ and by how much at
most. A render is three little-endian 32-bit integers (scenarios, channels,
samples per channel), then the samples as 32-bit floats, channel after channel.

usage: compare_renders.py EXPECTED ACTUAL [TOLERANCE]

Exits 0 when every sample is equal (or within TOLERANCE, when given), 1 otherwise.
"""
import array
import struct
import sys


def load(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError as error:
        sys.exit(f"cannot read a render: {error}")
    header = struct.unpack("<3i", data[:12])
    samples = array.array("f")
    samples.frombytes(data[12:])
    if sys.byteorder != "little":
        samples.byteswap()
    if len(samples) != header[0] * header[1] * header[2]:
        sys.exit(f"{path}: {len(samples)} samples where its header says {header}")
    return header, samples


expected_path, actual_path = sys.argv[1:3]
tolerance = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0

(header, expected), (actual_header, actual) = load(expected_path), load(actual_path)

if header != actual_header:
    sys.exit(f"the renders hold different scenarios: {header} and {actual_header}")

scenarios, channels, length = header
largest = 0.0
different = 0

for scenario in range(scenarios):
    for channel in range(channels):
        start = (scenario * channels + channel) * length
        count, worst, first = 0, 0.0, None
        for k in range(start, start + length):
            if expected[k] != actual[k]:
                difference = abs(expected[k] - actual[k])
                count += 1
                worst = max(worst, difference)
                first = k - start if first is None else first
        different += count
        largest = max(largest, worst)
        where = f", first at sample {first}" if first is not None else ""
        print(f"scenario {scenario} channel {channel}: {count} of {length} samples differ, largest difference {worst:.3g}{where}")

print(f"in all: {different} of {len(expected)} samples differ, largest difference {largest:.3g}")
sys.exit(0 if largest <= tolerance else 1)
