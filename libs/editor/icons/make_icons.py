# Draws the four placeholder icons (32 x 32 RGBA PNGs) of the editor's items: run it here
# to make them again.
import struct, zlib
W = H = 32
def png(name, px):
    raw = b''.join(b'\x00' + b''.join(bytes(px[y][x]) for x in range(W)) for y in range(H))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 6, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(name, 'wb').write(data)
def canvas(): return [[(0, 0, 0, 0) for _ in range(W)] for _ in range(H)]
def rect(px, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1): px[y][x] = c
def frame(px, x0, y0, x1, y1, c):
    for x in range(x0, x1 + 1): px[y0][x] = px[y1][x] = c
    for y in range(y0, y1 + 1): px[y][x0] = px[y][x1] = c
def page(fill, line):
    px = canvas(); rect(px, 7, 3, 24, 28, fill); frame(px, 7, 3, 24, 28, line)
    for y in range(9, 26, 4): rect(px, 10, y, 21, y, line)
    return px
png('icon25.png', page((238, 232, 243, 255), (150, 70, 180, 255)))   # snippet
png('icon29.png', page((232, 237, 243, 255), (60, 100, 200, 255)))   # document
px = canvas(); rect(px, 3, 6, 28, 25, (245, 246, 222, 255)); frame(px, 3, 6, 28, 25, (120, 140, 40, 255))
g = (90, 110, 20, 255)
for i in range(5):
    px[15 - i][10 - i] = px[16 + i][10 - i] = g; px[15 - i][21 + i] = px[16 + i][21 + i] = g
for i in range(9): px[11 + i][18 - i // 2] = g
png('icon31.png', px)                                               # HTML code
px = canvas(); rect(px, 2, 7, 29, 24, (70, 70, 70, 255))
for x in range(4, 28, 4): rect(px, x, 8, x + 1, 9, (230, 230, 230, 255)); rect(px, x, 22, x + 1, 23, (230, 230, 230, 255))
for y in range(12, 20):
    for x in range(13, 13 + (y - 11 if y < 16 else 20 - y) * 2): px[y][x] = (240, 240, 240, 255)
png('icon33.png', px)                                               # movie
