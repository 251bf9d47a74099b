#!/usr/bin/env python3
"""Writes the cipher-mode and table-record vectors of cipher-vectors.txt.

Every cipher operation is done by the openssl command-line tool (Blowfish through
its legacy provider); this script only joins blocks and XORs bytes, so the file
is an outside reference for our own ciphers. Run it from this folder.
"""
import subprocess

BF = ["-provider", "legacy", "-provider", "default"]


def openssl_enc(cipher, key, data, iv=None, extra=()):
    args = ["openssl", "enc", "-" + cipher, "-nopad", "-K", key.hex(), *extra]
    if iv is not None:
        args += ["-iv", iv.hex()]
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def md5(data):
    out = subprocess.run(["openssl", "dgst", "-md5", "-binary"], input=data,
                         capture_output=True, check=True).stdout
    return out


def xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


class Cipher:
    def __init__(self, name, ecb, cbc, cfb, ofb, block, extra=()):
        self.name, self.ecb_name, self.cbc_name = name, ecb, cbc
        self.cfb_name, self.ofb_name, self.n, self.extra = cfb, ofb, block, extra

    def ecb(self, key, block):
        return openssl_enc(self.ecb_name, key, block, extra=self.extra)

    def cbc(self, key, iv, data):
        return openssl_enc(self.cbc_name, key, data, iv, self.extra)

    def cfb(self, key, iv, data):
        return openssl_enc(self.cfb_name, key, data, iv, self.extra)

    def ofb(self, key, iv, data):
        return openssl_enc(self.ofb_name, key, data, iv, self.extra)

    def ctr(self, key, iv, data):
        out, counter = b"", int.from_bytes(iv, "big")
        for i in range(0, len(data), self.n):
            t = self.ecb(key, counter.to_bytes(self.n, "big"))
            out += xor(data[i:i + self.n], t)
            counter = (counter + 1) % (1 << (8 * self.n))
        return out

    def cfb8(self, key, iv, data):
        out, cv = b"", iv
        for b in data:
            c = b ^ self.ecb(key, cv)[0]
            out += bytes([c])
            cv = cv[1:] + bytes([c])
        return out

    def table_record(self, password, record):
        """A table record: key MD5 of the UTF-16LE password, IV E(0), CBC over
        whole blocks, the tail XORed with E(last ciphertext block)."""
        key = md5(password.encode("utf-16-le"))
        iv = self.ecb(key, bytes(self.n))
        whole = len(record) - len(record) % self.n
        head = self.cbc(key, iv, record[:whole]) if whole else b""
        last = head[-self.n:] if whole else iv
        tail = xor(record[whole:], self.ecb(key, last))
        return key, head + tail


def main():
    bf = Cipher("blowfish", "bf-ecb", "bf-cbc", "bf-cfb", "bf-ofb", 8, BF)
    aes = Cipher("rijndael", "aes-128-ecb", "aes-128-cbc", "aes-128-cfb", "aes-128-ofb", 16)
    lines = ["# cipher mode key iv plain cipher (hex); produced by make-vectors.py with openssl"]
    key = bytes.fromhex("f0e1d2c3b4a5968778695a4b3c2d1e0f")
    iv = bytes.fromhex("fedcba9876543210")
    plain = b"Norvex table record, 40 bytes, 5 blocks"[:40].ljust(40, b".")
    for mode in ("cbc", "cfb", "ofb", "ctr", "cfb8"):
        out = getattr(bf, mode)(key, iv, plain)
        lines.append(f"blowfish {mode} {key.hex()} {iv.hex()} {plain.hex()} {out.hex()}")
    lines.append("# table records: cipher password-utf8 md5-key plain cipher")
    for c, password, size in ((bf, "Geheim", 13), (bf, "", 5), (aes, "Kennwort", 21),
                              (aes, "A", 16), (bf, "Straße", 24)):
        record = bytes((7 * i + 3) & 0xFF for i in range(size))
        k, out = c.table_record(password, record)
        lines.append(f"record {c.name} {password.encode('utf-8').hex() or '-'} {k.hex()} "
                     f"{record.hex()} {out.hex()}")
    with open("cipher-vectors.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


main()
