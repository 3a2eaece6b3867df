#!/usr/bin/env python3
"""Independent reference for the ratchet known-answer tests.

Recomputes, with the Python `cryptography` package, the KDF chain, root step,
X3DH and a three-message two-party transcript from fixed keys and nonces, and
prints the values that ratchet_kat_test.cpp expects. Run it again after a
deliberate protocol change and paste the output into the test.
"""
import base64, hashlib, hmac, json
from cryptography.hazmat.primitives.asymmetric.x25519 import X25519PrivateKey, X25519PublicKey
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives import serialization

RAW = dict(encoding=serialization.Encoding.Raw, format=serialization.PublicFormat.Raw)


def b64(b): return base64.b64encode(b).decode()
def fill(v, n=32): return bytes([v]) * n
def pub(priv): return X25519PrivateKey.from_private_bytes(priv).public_key().public_bytes(**RAW)
def dh(priv, peer): return X25519PrivateKey.from_private_bytes(priv).exchange(X25519PublicKey.from_public_bytes(peer))
def hm(k, d): return hmac.new(k, d, hashlib.sha256).digest()


def hkdf(ikm, salt, info, n):
    prk = hm(salt or bytes(32), ikm)
    out, block, i = b"", b"", 1
    while len(out) < n:
        block = hm(prk, block + info + bytes([i])); out += block; i += 1
    return out[:n]


def kdf_ck(ck): return hm(ck, b"\x01"), hm(ck, b"\x02")
def kdf_rk(rk, d): o = hkdf(d, rk, b"WhisperRatchet", 64); return o[:32], o[32:]
def x3dh(dhs): return hkdf(fill(0xFF) + dhs, bytes(32), b"WhisperText", 32)


def header(d, n, pn, ek=None, ik=None, opk=None):
    h = {"dh": b64(d), "n": n, "pn": pn}
    if ek: h["ek"] = b64(ek)
    if ik: h["ik_a"] = b64(ik)
    if opk is not None: h["opk_id"] = opk
    return b64(json.dumps(h, separators=(",", ":")).encode())


def seal(key, nonce, text, ad): return b64(nonce + AESGCM(key).encrypt(nonce, text.encode(), ad.encode()))


print("kdfCk next", hm(bytes(range(32)), b"\x01").hex(), "message", hm(bytes(range(32)), b"\x02").hex())
rk, ck = kdf_rk(fill(0x11), fill(0x22)); print("kdfRk root", rk.hex(), "chain", ck.hex())

# Fixed keys of the transcript.
alice_ik, bob_ik, bob_spk, bob_opk = fill(0xA1), fill(0xB1), fill(0xB2), fill(0xB3)
bob_sign = fill(0xB4)
alice_ek, alice_r1, bob_r1, alice_r2 = fill(0xA2), fill(0xA3), fill(0xB5), fill(0xA4)
n1, n2, n3 = fill(0x01, 12), fill(0x02, 12), fill(0x03, 12)
opk_id = 7
sig = Ed25519PrivateKey.from_private_bytes(bob_sign).sign(pub(bob_spk))
print("bob signing pub", pub_sign := Ed25519PrivateKey.from_private_bytes(bob_sign).public_key().public_bytes(**RAW).hex())
print("bundle signature", sig.hex())

# Alice initiates (draws EK then R1).
sk = x3dh(dh(alice_ik, pub(bob_spk)) + dh(alice_ek, pub(bob_ik)) + dh(alice_ek, pub(bob_spk)) + dh(alice_ek, pub(bob_opk)))
print("x3dh secret", sk.hex())
a_rk, a_cks = kdf_rk(sk, dh(alice_r1, pub(bob_spk)))
print("alice initial root", a_rk.hex(), "send chain", a_cks.hex())
a_cks, mk = kdf_ck(a_cks)
h1 = header(pub(alice_r1), 0, 0, pub(alice_ek), pub(alice_ik), opk_id)
c1 = seal(mk, n1, "Hello Bob", h1)
print("message1 header", h1); print("message1 ciphertext", c1)

# Bob receives: root = SK; DH step with the signed prekey as own ratchet pair, then draws R1.
b_rk, b_ckr = kdf_rk(sk, dh(bob_spk, pub(alice_r1)))
b_rk, b_cks = kdf_rk(b_rk, dh(bob_r1, pub(alice_r1)))
b_ckr, mk = kdf_ck(b_ckr); assert mk == kdf_ck(kdf_rk(sk, dh(alice_r1, pub(bob_spk)))[1])[1]
b_cks, mk = kdf_ck(b_cks)
h2 = header(pub(bob_r1), 0, 0)
c2 = seal(mk, n2, "Hi Alice", h2)
print("message2 header", h2); print("message2 ciphertext", c2)

# Alice receives: DH step (pn = 1), draws R2, then answers.
a_rk, a_ckr = kdf_rk(a_rk, dh(alice_r1, pub(bob_r1)))
a_rk, a_cks = kdf_rk(a_rk, dh(alice_r2, pub(bob_r1)))
a_cks, mk = kdf_ck(a_cks)
h3 = header(pub(alice_r2), 0, 1)
c3 = seal(mk, n3, "Third: äöü 🔒", h3)
print("message3 header", h3); print("message3 ciphertext", c3)
print("alice final root", a_rk.hex())
