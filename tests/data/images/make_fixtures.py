#!/usr/bin/env python3
"""Writes the picture fixtures of the imaging tests into a folder (default: this one).

Most are made by ImageMagick (/usr/bin/convert, never another convert on PATH) from one
37x23 plasma picture; 1-bit and 4-plane PCX files, which ImageMagick does not write, are
encoded here. Each file is a few kilobytes, so the results are committed; run this again
only to change them.
"""
import os
import struct
import subprocess
import sys

CONVERT = "/usr/bin/convert"
W, H = 37, 23


def run(*args):
    subprocess.run([CONVERT, *args], check=True)


def rle_encode(row):
    out = bytearray()
    i = 0
    while i < len(row):
        v = row[i]
        n = 1
        while i + n < len(row) and row[i + n] == v and n < 63:
            n += 1
        if n > 1 or v >= 0xC0:
            out += bytes([0xC0 | n, v])
        else:
            out.append(v)
        i += n
    return out


def write_planar_pcx(path, indices, palette16, planes):
    """indices: H rows of W palette indices (< 2**planes), one bit per pixel in each plane."""
    bpl = ((W + 7) // 8 + 1) & ~1  # bytes per plane line, even
    header = bytearray(128)
    header[0:4] = bytes([0x0A, 5, 1, 1])
    struct.pack_into("<HHHHHH", header, 4, 0, 0, W - 1, H - 1, 72, 72)
    for i, (r, g, b) in enumerate(palette16[:16]):
        header[16 + 3 * i:19 + 3 * i] = bytes([r, g, b])
    header[65] = planes
    struct.pack_into("<HH", header, 66, bpl, 1)
    body = bytearray()
    for row in indices:
        line = bytearray()
        for p in range(planes):
            plane = bytearray(bpl)
            for x, v in enumerate(row):
                if (v >> p) & 1:
                    plane[x // 8] |= 0x80 >> (x % 8)
            line += plane
        body += rle_encode(line)
    with open(path, "wb") as f:
        f.write(header + body)


def write_rle4_bmp(path, indices, palette16):
    """A 4-bit bitmap with run-length encoding (BI_RLE4), bottom-up rows."""
    body = bytearray()
    for row in reversed(indices):
        x = 0
        while x < W:
            n = 1
            while x + n < W and row[x + n] == row[x] and n < 255:
                n += 1
            body += bytes([n, (row[x] << 4) | row[x]])
            x += n
        body += b"\x00\x00"
    body[-2:] = b"\x00\x01"
    colours = b"".join(bytes([b, g, r, 0]) for r, g, b in palette16[:16])
    offset = 14 + 40 + len(colours)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 4, 2, len(body), 2835, 2835, 16, 0)
    head = b"BM" + struct.pack("<IHHI", offset + len(body), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(head + info + colours + body)


def palette_of(path, colours):
    """Quantises base.png to `colours` and returns (indices rows, palette) via a raw dump."""
    raw = subprocess.run([CONVERT, path, "+dither", "-colors", str(colours), "-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]
    palette = sorted(set(pixels))
    while len(palette) < colours:
        palette.append((0, 0, 0))
    index = {c: i for i, c in enumerate(palette)}
    rows = [[index[pixels[y * W + x]] for x in range(W)] for y in range(H)]
    return rows, palette


def with_orientation(jpeg, orientation):
    """The JPEG with an EXIF block naming the orientation inserted after its start marker."""
    tiff = b"II" + struct.pack("<HI", 42, 8) + struct.pack("<H", 1)
    tiff += struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack("<I", 0)
    app1 = b"Exif\0\0" + tiff
    with open(jpeg, "rb") as f:
        data = f.read()
    with open(jpeg, "wb") as f:
        f.write(data[:2] + b"\xff\xe1" + struct.pack(">H", len(app1) + 2) + app1 + data[2:])


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    p = lambda name: os.path.join(out, name)
    base = p("base.png")
    run("-seed", "5", "-size", f"{W}x{H}", "plasma:red-yellow", "-depth", "8", "-type", "truecolor", base)

    # PCX 1 and 4 bit (planar), 8 and 24 bit (ImageMagick's writer).
    rows, _ = palette_of(base, 2)
    write_planar_pcx(p("pcx_1bit.pcx"), rows, [(0, 0, 0), (255, 255, 255)], 1)
    rows, pal = palette_of(base, 16)
    write_planar_pcx(p("pcx_4bit.pcx"), rows, pal, 4)
    run(base, "+dither", "-colors", "200", "-type", "palette", p("pcx_8bit.pcx"))
    run(base, "-type", "truecolor", p("pcx_24bit.pcx"))

    # TGA: colour-mapped, true-colour and grey, each raw and run-length encoded.
    run(base, "+dither", "-colors", "200", "-type", "palette", "-compress", "none", p("tga_colormapped.tga"))
    run(base, "+dither", "-colors", "200", "-type", "palette", "-compress", "RLE", p("tga_colormapped_rle.tga"))
    run(base, "-type", "truecolor", "-compress", "none", p("tga_truecolor.tga"))
    run(base, "-type", "truecolor", "-compress", "RLE", p("tga_truecolor_rle.tga"))
    run(base, "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel", "-compress", "RLE",
        p("tga_truecolor_alpha_rle.tga"))
    run(base, "-orient", "TopLeft", "-compress", "none", p("tga_top_left.tga"))
    run(base, "-colorspace", "gray", "-type", "grayscale", "-compress", "none", p("tga_grey.tga"))
    run(base, "-colorspace", "gray", "-type", "grayscale", "-compress", "RLE", p("tga_grey_rle.tga"))

    # The formats the image plugins read.
    run(base, "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", p("png_rgba.png"))
    run(base, "+dither", "-colors", "16", "-type", "palette", "PNG8:" + p("png_palette.png"))
    run(base, "-type", "truecolor", "BMP3:" + p("bmp_24bit.bmp"))
    run(base, "+dither", "-colors", "200", "-type", "palette", "-compress", "RLE", "BMP3:" + p("bmp_rle8.bmp"))
    rows, pal = palette_of(base, 16)
    write_rle4_bmp(p("bmp_rle4.rle"), rows, pal)
    run(base, "+dither", "-colors", "200", "GIF:" + p("gif_single.gif"))
    run("-delay", "10", base, "(", base, "-negate", ")", "(", base, "-flip", ")", "+dither", "-colors", "64",
        "GIF:" + p("gif_three_images.gif"))
    run(base, "-type", "truecolor", "-compress", "none", "TIFF:" + p("tiff_rgb.tif"))
    run(base, "-quality", "90", "-sampling-factor", "2x2", "JPEG:" + p("jpeg_colour.jpg"))
    run(base, "-colorspace", "gray", "-quality", "90", "JPEG:" + p("jpeg_grey.jpg"))
    run(base, "-colorspace", "CMYK", "-quality", "95", "JPEG:" + p("jpeg_cmyk.jpg"))
    run(base, "-quality", "90", "WEBP:" + p("webp_only_other.webp"))

    # A phone's photograph: stored sideways, with EXIF orientation 6 (turn 90 degrees clockwise).
    run(base, "-quality", "95", "-sampling-factor", "1x1", "JPEG:" + p("jpeg_orientation6.jpg"))
    with_orientation(p("jpeg_orientation6.jpg"), 6)

    # HEIF through libheif's own encoder (Debian's libheif-examples), with and without alpha.
    subprocess.run(["heif-enc", "-q", "95", "-o", p("heic_colour.heic"), base], check=True)
    alpha = p("alpha.png")
    run(base, "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%", "+channel", alpha)
    subprocess.run(["heif-enc", "-q", "95", "-o", p("heic_alpha.heic"), alpha], check=True)
    os.remove(alpha)
    # ImageMagick's own decode of each, the reference our decode is held to.
    for name in ("heic_colour", "heic_alpha"):
        run(p(name + ".heic"), p(name + "_reference.png"))
    os.remove(base)


if __name__ == "__main__":
    main()
