#!/usr/bin/env python3
"""Writes usage-two-sessions.bin: a table usage snapshot as the engine hands
it out (six little-endian int32 counters, two reserved bytes, two bytes of
padding, then 1000 entries of 276 bytes), with two sessions using the
table, the second holding the write (table) lock."""
import struct
from pathlib import Path

ENTRIES = 1000


def entry(name, session_id, active, lock_state, edited):
    raw = name.encode("cp1252")
    return struct.pack("<B255siB2sxiii", len(raw), raw, session_id, active, b"\0\0", lock_state, 0, edited)


def snapshot():
    sessions = [entry("Anna", 101, 1, 0, 3), entry("Bernd", 202, 1, -1, 0)]
    # entry count, session count, lock count (-1: a write lock), waiting,
    # waiting to upgrade, changes; reserved word; padding to the entries.
    header = struct.pack("<iiiiii2s2x", len(sessions), 2, -1, 1, 0, 17, b"\0\0")
    body = b"".join(sessions) + bytes(276 * (ENTRIES - len(sessions)))
    assert len(header) == 28 and len(sessions[0]) == 276
    return header + body


if __name__ == "__main__":
    Path(__file__).with_name("usage-two-sessions.bin").write_bytes(snapshot())
