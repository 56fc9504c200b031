#!/usr/bin/env python3
"""Writes the seed inputs that are awkward to keep by hand: the binary layouts of the CutBetween
and DecodeUnicode targets, settings files in several encodings and line breaks, and a long run of
address characters. The other seeds in corpus/ are plain files written by hand. Running it again
rewrites the same bytes."""

import base64
import pathlib
import struct

corpus = pathlib.Path(__file__).resolve().parent / 'corpus'


def write(target, name, data):
    folder = corpus / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def utf16(text):
    return text.encode('utf-16-le', 'surrogatepass')


# CutBetween: byte 0 selects a shift (bit 0, four bytes of int follow) and ASCII narrowing
# (bit 1); then the lengths of the start and end marks; then start mark, end mark and working
# text as UTF-16 code units.
def cut(start, end, text, shift=None, narrow=False):
    head = bytes([(1 if shift is not None else 0) | (2 if narrow else 0)])
    if shift is not None:
        head += struct.pack('<i', shift)
    return head + bytes([len(start), len(end)]) + utf16(start + end + text)


cuts = {
    'walk': cut('NAME=', ';', 'id=7;Name=Ann;city=Rome;'),
    'same-mark': cut(';', ';', 'id=7;Name=Ann;city=Rome;'),
    'bracket': cut('[', ']', 'a[b'),
    'no-start': cut('zip=', ';', 'id=7;Name=Ann;'),
    'no-end': cut('id=', '#', 'id=7;Name=Ann;'),
    'accents': cut('\u00c9', ' ', 'caf\u00e9 \u00c9t\u00e9 '),
    'fold-edges': cut('@[`{', 'Z', '@[`{az`{AZ@['),
    'empty-marks': cut('', '', 'anything'),
    'shift-one': cut('"lat" : ', ',', '"lat" : 40.7,', shift=1),
    'shift-back': cut('b', 'd', 'abcdef', shift=-3),
    'shift-max': cut('a', 'b', 'ab', shift=2**31 - 1),
    'shift-min': cut('a', 'b', 'ab', shift=-2**31),
    'narrow': cut('\u0141', '\u013b', '\u0161x\u0141y\u013bz', narrow=True),
}
for name, data in cuts.items():
    write('CutBetween', name, data)

# DecodeUnicode: UTF-16 code units; an odd length narrows every unit to ASCII.
decodes = {
    'slash': 'Caf\\u00e9 \\/ Bar',
    'broken-escape': 'bad\\x',
    'quotes': 'say \\"hi\\" and "bye"',
    'surrogate-pair': '\\ud83d\\ude00 smile',
    'lone-surrogate': '\\uD800 alone',
    'short-escape': '\\u00e',
    'controls': 'tab\\tnew\\nline\\b\\f\\r\\\\',
    'raw-controls': 'raw\ttab\nline\x01',
    'trailing-backslash': 'end\\',
    'plain': 'Springfield, IL 62701',
}
for name, text in decodes.items():
    write('DecodeUnicode', name, utf16(text))
write('DecodeUnicode', 'narrow-escapes', utf16('M\\u00fcnchen \\/ \\"x\\"') + b'\x00')


# Settings files: tagged entries, in the order the program writes them.
def entries(pairs, eol='\r\n'):
    return ''.join('<%%' + k + '%%>' + v + '<%%/' + k + '%%>' + eol for k, v in pairs)


defaults = [('rUseProxy', '0'), ('rNoProxy', '-1'), ('rAuthentification', '0'), ('eHost', ''),
            ('ePort', '80'), ('eUserName', ''), ('ePassword', ''), ('eExportFields', ''),
            ('eRandom', '3'), ('rRandomProxy', '0'), ('eRandomProxies', ''),
            ('cExtractEmails', '0'), ('eDelimiter', ',')]
write('SettingsReader', 'defaults.dat', entries(defaults).encode())

# "s3cret pässword" protected with the target's fixed key (32 bytes "k") and nonce 0..11, so
# that the reader's decryption succeeds for this seed.
protected = 'AAECAwQFBgcICQoLGd3HLmfQ9HUmmyeKRMV4WBzuyWTvZuuFwHybpZQqLYq4T/vCx+vCiQPPN3pnWg=='
full = [('rUseProxy', '-1'), ('rNoProxy', '0'), ('rAuthentification', '-1'),
        ('eHost', 'proxy.example.test'), ('ePort', '3128'), ('eUserName', 'anna'),
        ('ePassword', protected),
        ('eExportFields', 'Business Name,Phone,Email,Website'), ('eRandom', '0'),
        ('rRandomProxy', '0'),
        ('eRandomProxies', '10.0.0.1:8080\r\n10.0.0.2:3128\r\n\r\nuser:pw@10.0.0.3:80\r\n'),
        ('cExtractEmails', '-1'), ('eDelimiter', ';')]
write('SettingsReader', 'full.dat', entries(full).encode())

flags = [('rNoProxy', 'False'), ('rUseProxy', 'TRUE'), ('rAuthentification', '1'),
         ('ePort', 'x80'), ('rRandomProxy', '0.0'), ('eRandomProxies', '1.2.3.4:80\n5.6.7.8:8080'),
         ('cExtractEmails', 'true'), ('eDelimiter', '\t')]
write('SettingsReader', 'lf-only.dat', entries(flags, '\n').encode())
write('SettingsReader', 'cr-only.dat', entries(flags, '\r').encode())

wide = entries([('eHost', '\u043f\u0440\u043e\u043a\u0441\u0438.test'), ('eUserName', 'j\u00f6rg'),
                ('ePassword', 'clear p\u00e4ss'), ('eDelimiter', '||')])
write('SettingsReader', 'utf8-bom.dat', b'\xef\xbb\xbf' + wide.encode('utf-8'))
write('SettingsReader', 'utf16le-bom.dat', b'\xff\xfe' + wide.encode('utf-16-le'))
write('SettingsReader', 'utf16be-bom.dat', b'\xfe\xff' + wide.encode('utf-16-be'))

write('SettingsReader', 'bad-flag.dat',
      entries([('rNoProxy', '0'), ('rUseProxy', 'yes'), ('eHost', 'never.read')]).encode())

# Keys present by name only, a tag in capitals, a value without its closing tag, a blank
# delimiter and a password that is Base64 but no protected value.
write('SettingsReader', 'odd-tags.dat',
      ('eRandomProxies eHost\r\n<%%EHOST%%>Upper.Test<%%/EHOST%%>\r\n'
       '<%%eUserName%%>no closing tag\r\n<%%eDelimiter%%> <%%/eDelimiter%%>\r\n'
       '<%%ePassword%%>' + base64.b64encode(b'not a protected value').decode()
       + '<%%/ePassword%%>\r\n').encode())

# A long run of address characters on both sides of a lone at-sign.
write('ExtractEmailsFromPage', 'long-run.txt', ('a.' * 600 + '@' + 'b-' * 600 + '.c\n').encode())

# DNS answers to questions for shop.de: byte 0 picks the type asked (0 MX, 1 A, 2 AAAA), then
# the message.
def dns_name(dotted):
    return b''.join(bytes([len(p)]) + p.encode() for p in dotted.split('.') if p) + b'\0'


def dns_answer(name, qtype, rcode, records):
    head = struct.pack('>HHHHHH', 0, 0x8180 | rcode, 1, len(records), 0, 0)
    body = dns_name(name) + struct.pack('>HH', qtype, 1)
    for rtype, rdata in records:
        body += b'\xc0\x0c' + struct.pack('>HHIH', rtype, 1, 300, len(rdata)) + rdata
    return head + body


write('DnsAnswer', 'mx', b'\0' + dns_answer('shop.de', 15, 0, [
    (15, struct.pack('>H', 10) + dns_name('mx1.shop.de')),
    (15, struct.pack('>H', 20) + b'\x03mx2\xc0\x0c')]))
write('DnsAnswer', 'null-mx', b'\0' + dns_answer('shop.de', 15, 0, [(15, b'\0\0\0')]))
write('DnsAnswer', 'nxdomain', b'\0' + dns_answer('Shop.DE', 15, 3, []))
write('DnsAnswer', 'a', b'\1' + dns_answer('shop.de', 1, 0, [
    (5, dns_name('www.shop.de')), (1, bytes([192, 0, 2, 1]))]))
write('DnsAnswer', 'aaaa', b'\2' + dns_answer('shop.de', 28, 0, [(28, bytes(15) + b'\1')]))


# ParquetPages: byte 0 the column's kind (0 optional int32, 1 required int64, 2 optional string,
# 3 optional float, 4 required double, 5 optional boolean, 6 optional fixed 4 bytes, 7 list of
# optional strings, 8 list of structs of an optional int32), byte 1 the codec, byte 2 the rows;
# then the chunk's pages (Thrift compact page headers and their bodies, uncompressed).
def uleb(v):
    out = b''
    while v >= 0x80:
        out += bytes([(v & 0x7f) | 0x80])
        v >>= 7
    return out + bytes([v])


def zz(v):
    return uleb((v << 1) ^ (v >> 63))


def thrift_i32(delta, v):
    return bytes([(delta << 4) | 5]) + zz(v)


def page_header(kind, body_size, num_values, encoding, extra=b'', nulls=0, rows=0, def_bytes=0,
                rep_bytes=0):
    # kind: 0 data v1, 2 dictionary, 3 data v2
    head = thrift_i32(1, kind) + thrift_i32(1, body_size) + thrift_i32(1, body_size)
    if kind == 0:
        head += bytes([0x2c]) + thrift_i32(1, num_values) + thrift_i32(1, encoding) \
            + thrift_i32(1, 3) + thrift_i32(1, 3) + b'\0'
    elif kind == 2:
        head += bytes([0x4c]) + thrift_i32(1, num_values) + thrift_i32(1, encoding) + b'\0'
    else:
        head += bytes([0x5c]) + thrift_i32(1, num_values) + thrift_i32(1, nulls) \
            + thrift_i32(1, rows) + thrift_i32(1, encoding) + thrift_i32(1, def_bytes) \
            + thrift_i32(1, rep_bytes) + b'\0'
    return head + b'\0' + extra


def page(kind, body, num_values, encoding, **v2):
    return page_header(kind, len(body), num_values, encoding, **v2) + body


def rle(runs, width, prefix=True):
    data = b''.join(uleb(count << 1) + value.to_bytes((width + 7) // 8, 'little')
                    for count, value in runs)
    return (struct.pack('<I', len(data)) if prefix else b'') + data


def delta_packed(values):
    # one block of 128 in 4 miniblocks, deltas of 8 bits
    out = uleb(128) + uleb(4) + uleb(len(values)) + zz(values[0])
    if len(values) > 1:
        deltas = [b - a for a, b in zip(values, values[1:])]
        low = min(deltas)
        out += zz(low) + bytes([8, 8, 8, 8])
        packed = bytes(d - low for d in deltas)
        for m in range(4):
            part = packed[m * 32:(m + 1) * 32]
            if not part:
                break
            out += part.ljust(32, b'\0')
    return out


def byte_arrays(values):
    return b''.join(struct.pack('<I', len(v)) + v for v in values)


def pages_seed(name, kind, codec, rows, pages):
    write('ParquetPages', name, bytes([kind, codec, rows]) + b''.join(pages))


ints = [3, 1, 4, 1, 5]
pages_seed('int32-plain', 0, 0, 5, [page(0, rle([(5, 1)], 1) + struct.pack('<5i', *ints), 5, 0)])
pages_seed('int32-nulls-dictionary', 0, 0, 6, [
    page(2, struct.pack('<3i', 10, 20, 30), 3, 0),
    page(0, rle([(2, 1), (1, 0), (3, 1)], 1) + b'\x02' + rle([(1, 0)], 2, False)
         + uleb(1 << 1 | 1) + bytes([0b01100100, 0b00000010]), 6, 8)])
pages_seed('int64-delta', 1, 0, 5, [page(0, delta_packed([7, 5, 3, 1, 2]), 5, 5)])
pages_seed('int64-v2', 1, 0, 3, [page(3, struct.pack('<3q', 1, -2, 3), 3, 0, rows=3)])
pages_seed('string-plain', 2, 0, 3, [page(0, rle([(2, 1), (1, 0)], 1)
                                            + byte_arrays([b'pizza', b'caf\xc3\xa9']), 3, 0)])
pages_seed('string-delta-length', 2, 0, 3, [
    page(0, rle([(3, 1)], 1) + delta_packed([5, 4, 6]) + b'Hellowaysmarket', 3, 6)])
pages_seed('string-delta', 2, 0, 4, [
    page(0, rle([(4, 1)], 1) + delta_packed([0, 2, 0, 3]) + delta_packed([4, 2, 6, 5])
         + b'axislebabbleyhood', 4, 7)])
pages_seed('string-v2-dictionary', 2, 0, 3, [
    page(2, byte_arrays([b'a', b'bb']), 2, 0),
    page(3, rle([(2, 1), (1, 0)], 1, False) + b'\x01' + rle([(2, 1)], 1, False), 3, 8, nulls=1,
         rows=3, def_bytes=len(rle([(2, 1), (1, 0)], 1, False)))])
pages_seed('float-split', 3, 0, 2, [page(0, rle([(2, 1)], 1) + bytes([0, 0, 0, 0, 0, 0, 0x80, 0xc0]),
                                         2, 9)])
pages_seed('double-plain', 4, 0, 2, [page(0, struct.pack('<2d', 13.4, 52.5), 2, 0)])
pages_seed('boolean-rle', 5, 0, 4, [page(0, rle([(4, 1)], 1) + rle([(2, 1), (2, 0)], 1), 4, 3)])
pages_seed('boolean-plain', 5, 0, 4, [page(0, rle([(4, 1)], 1) + b'\x05', 4, 0)])
pages_seed('fixed-split', 6, 0, 2, [page(0, rle([(2, 1)], 1) + b'abcdefgh', 2, 9)])
# list of strings: [a, null], [], null
pages_seed('list-of-strings', 7, 0, 3, [
    page(0, rle([(1, 0), (1, 1), (2, 0)], 1) + rle([(1, 3), (1, 2), (1, 1), (1, 0)], 2)
         + byte_arrays([b'a']), 4, 0)])
# list of structs: [{k: 1}, null, {k: null}], null
pages_seed('list-of-structs', 8, 0, 2, [
    page(0, rle([(1, 0), (2, 1), (1, 0)], 1) + rle([(1, 4), (1, 2), (1, 3), (1, 0)], 3)
         + struct.pack('<i', 1), 4, 0)])
