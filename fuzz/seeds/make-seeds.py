#!/usr/bin/env python3
"""Writes the generated seed inputs of the fuzz targets into fuzz/seeds/<target>/.

The seeds are committed; run this again after changing it. Each one is a small well-formed input,
so that the fuzzer starts past the first checks: a picture, a font and a template that the bundle
and package targets wrap into valid archives, monitor frames, an opening request, launcher texts.
"""
import pathlib
import struct
import zlib

SEEDS = pathlib.Path(__file__).resolve().parent
# Must match FuzzAssets::RecordSeparator.
RECORD_SEPARATOR = b"\n#asset#\n"


def png(width, height):
    """An RGBA picture with a few colours, no compression tricks."""
    rows = b""
    for y in range(height):
        rows += b"\0" + b"".join(bytes((x * 60 % 256, y * 90 % 256, 128, 255)) for x in range(width))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def truetype():
    """A TrueType font of two glyphs (.notdef and a square) mapping "A" and "中" to the square."""
    units = 1000
    square = [(100, 0), (100, 700), (600, 700), (600, 0)]
    glyph = struct.pack(">hhhhh", 1, 100, 0, 600, 700) + struct.pack(">H", 3) + struct.pack(">H", 0)
    glyph += bytes([0x01] * 4)
    xs, ys, px, py = b"", b"", 0, 0
    for x, y in square:
        xs += struct.pack(">h", x - px)
        ys += struct.pack(">h", y - py)
        px, py = x, y
    glyph += xs + ys
    if len(glyph) % 2:
        glyph += b"\0"
    glyf = glyph
    loca = struct.pack(">HHH", 0, 0, len(glyph) // 2)

    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, units, 0, 0,
                       0, 0, 600, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack(">Ihhh H hhh hhh hhhh h H".replace(" ", ""), 0x00010000, 800, -200, 0, 700, 0, 100, 600,
                       1, 0, 0, 0, 0, 0, 0, 0, 2)
    maxp = struct.pack(">I" + "H" * 14, 0x00010000, 2, 4, 1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = struct.pack(">HhHh", 500, 0, 700, 100)
    ends, starts = [0x41, 0x4E2D, 0xFFFF], [0x41, 0x4E2D, 0xFFFF]
    deltas = [(1 - 0x41) & 0xFFFF, (1 - 0x4E2D) & 0xFFFF, 1]
    segments = len(ends)
    body = struct.pack(">HHH", segments * 2, 4, 1) + struct.pack(">H", segments * 2 - 4)
    body += struct.pack(">%dH" % segments, *ends) + b"\0\0" + struct.pack(">%dH" % segments, *starts)
    body += struct.pack(">%dH" % segments, *deltas) + struct.pack(">%dH" % segments, *([0] * segments))
    subtable = struct.pack(">HHH", 4, 6 + len(body), 0) + body
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + subtable
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

    tables = sorted({b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx,
                     b"loca": loca, b"maxp": maxp, b"post": post}.items())
    count = len(tables)
    font = struct.pack(">IHHHH", 0x00010000, count, 128, 3, count * 16 - 128)
    offset = 12 + 16 * count
    data = b""
    for tag, table in tables:
        checksum = sum(struct.unpack(">%dI" % ((len(table) + 3) // 4), table + b"\0" * (-len(table) % 4))) & 0xFFFFFFFF
        font += tag + struct.pack(">III", checksum, offset + len(data), len(table))
        data += table + b"\0" * (-len(table) % 4)
    return font + data


TEMPLATE = ('{"name":"Panel","rect":true,"components":[{"type":"Canvas"},'
            '{"type":"RawImage","fields":{"texture":{"$asset":"a1"},"color":[1,1,1,0.5]}}],'
            '"children":[{"name":"Title","rect":true,"transform":{"anchorMin":[0,0],"sizeDelta":[200,40]},'
            '"components":[{"type":"Text","fields":{"text":"加载中 Loading","font":{"$asset":"a2"},"fontSize":20}},'
            '{"type":"Button","enabled":true}]}]}').encode()


def bundle_description():
    return RECORD_SEPARATOR.join([b"t" + "更新中 {0}%\nok".encode(), b"p" + png(3, 2), b"f" + truetype(), b"j" + TEMPLATE])


def frame(task, command, chunk, total, path, payload):
    def field(text, size):
        return text.ljust(size, b"\0")
    return (field(task, 40) + field(command, 10) + field(str(chunk).encode(), 10) + field(str(total).encode(), 10) +
            field(str(len(payload)).encode(), 10) + field(path, 260) + payload)


DELIMITER = b"@@@\n\r@@@"

SEED_FILES = {
    "bundle_reader/assets": b"B" + bundle_description(),
    "package_reader/assets": b"P" + bundle_description(),
    "package_manifest/manifest": b'{"id":"com.qelt.demo","name":"Demo","version":3}',
    "monitor_frames/setting_and_file": frame(b"t1", b"setting", 0, 9, b"", b"--log=012") + DELIMITER +
        frame(b"t2", b"sendFile", 0, 20, "Game/界面.lua".encode(), "print('你好')\n".encode()) + DELIMITER +
        frame(b"t2", b"sendFile", 1, 20, "Game/界面.lua".encode(), b"return 1\xff\n"),
    "monitor_handshake/query_key": b"GET /lua?key=abc%20d%2B&x=1 HTTP/1.1\r\nHost: 127.0.0.1:51736\r\n"
        b"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        b"Sec-WebSocket-Version: 13\r\n\r\n",
    "monitor_handshake/header_key": b"GET /lua HTTP/1.1\r\nHost: localhost\r\nX-LuaMon-Key: k+1\r\n"
        b"Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
        b"Sec-WebSocket-Version: 13\r\n\r\n",
    "base64/text": b"SGVs bG8g\nd29y bGQ=\n",
    "check_texts/check_and_version": b"com.qelt.fuzz_1.0;http://127.0.0.1/cdnres/{0}/;http://127.0.0.1/list/;0;1;5\r\n"
        b"Android_fuzz|http://127.0.0.1/a/|http://127.0.0.1/l/\nctr,1,2\n"
        b"grayupdate,dev1;u2,http://127.0.0.1/g/,http://127.0.0.1/gl/\n"
        b"firstVersion = 1a2b3c\nversion=1.0.2\nfirstVersionen=4d5e\nid = Android_qelt_cn\nloadingNum=3\n"
        b"Langs=cn,en\n# comment\n",
    "cdn_filter/plain": b"Eblocked.example\n127.0.0.2\n\xe5\xb1\x8f\xe8\x94\xbd\n",
    "lang_param/object": b'{"language":"zh_tw","uid":"7"}&token=1',
    "lang_param/split": b'"}&{"language":"th"}&x',
    "device_profile/full": b'{"platformInfo": {"veypid": "7"}, "deviceInfo": {"deviceName": "Pixel 7"},'
        b' "supported": ["share"], "host": {"receiver": "UpdateWork", "echo": false,'
        b' "answers": {"battery": "battery:80"}}}',
    "http_dns/answer": b"10.1.2.3;10.1.2.4,60",
    "vey_answer/callback": b'{"code":0,"msg":"ok","data":"{\\"deviceName\\":\\"x\\"}","_id_":"@ID@","_keep_":false}',
    "net_frames/two_frames": bytes([0, 5, 7, 0, 3, 5, 0x61, 0x62, 0, 1, 5, 0, 2, 6, 1]),
}


def main():
    for name, data in SEED_FILES.items():
        path = SEEDS / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
