#!/usr/bin/env python3
# Draws the panel program's button pictures and writes them as JPEG files
# into panel/resources/pictures (through cjpeg of libjpeg-turbo-progs).
# Run by hand when a picture changes; the JPEG files are kept in the tree.
import os
import subprocess
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "panel", "resources", "pictures")


class Canvas:
    def __init__(self, w, h, colour=(255, 255, 255)):
        self.w, self.h = w, h
        self.px = [list(colour) for _ in range(w * h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = list(c)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y * self.w + x] = list(c)

    def frame(self, x0, y0, x1, y1, c, t=1):
        self.rect(x0, y0, x1, y0 + t, c)
        self.rect(x0, y1 - t, x1, y1, c)
        self.rect(x0, y0, x0 + t, y1, c)
        self.rect(x1 - t, y0, x1, y1, c)

    def vgradient(self, x0, y0, x1, y1, top, bottom):
        for y in range(y0, y1):
            f = (y - y0) / max(1, y1 - y0 - 1)
            c = tuple(int(top[i] + (bottom[i] - top[i]) * f) for i in range(3))
            self.rect(x0, y, x1, y + 1, c)

    def line(self, x0, y0, x1, y1, c):
        steps = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(steps + 1):
            self.set(round(x0 + (x1 - x0) * i / steps), round(y0 + (y1 - y0) * i / steps), c)

    def disc(self, cx, cy, r, c):
        for y in range(cy - r, cy + r + 1):
            for x in range(cx - r, cx + r + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def triangle_right(self, x0, y0, size, c):
        for i in range(size):
            half = (size - i) // 2
            self.rect(x0 + i, y0 + size // 2 - half, x0 + i + 1, y0 + size // 2 + half + 1, c)

    def save(self, name):
        data = bytearray(b"P6 %d %d 255\n" % (self.w, self.h))
        for p in self.px:
            data += bytes(p)
        path = os.path.join(OUT, name)
        with open(path, "wb") as f:
            subprocess.run(["cjpeg", "-quality", "92", "-optimize"], input=bytes(data), stdout=f, check=True)


NAVY = (30, 60, 120)
GREY = (120, 120, 120)
WHITE = (255, 255, 255)


def plate(w, h):
    c = Canvas(w, h)
    c.vgradient(0, 0, w, h, (250, 252, 255), (214, 226, 242))
    c.frame(0, 0, w, h, (150, 170, 200))
    return c


def sheet_with_pages(w, h, pages):
    c = plate(w, h)
    sx, sy, sw, sh = 8, 4, (h - 8) * 3 // 4, h - 8
    c.rect(sx, sy, sx + sw, sy + sh, WHITE)
    c.frame(sx, sy, sx + sw, sy + sh, GREY)
    cols, rows = {1: (1, 1), 2: (1, 2), 4: (2, 2)}[pages]
    cw, ch = (sw - 4) // cols, (sh - 4) // rows
    for r in range(rows):
        for k in range(cols):
            x, y = sx + 2 + k * cw, sy + 2 + r * ch
            c.rect(x + 1, y + 1, x + cw - 1, y + ch - 1, (200, 215, 235))
            for ly in range(y + 3, y + ch - 2, 3):
                c.rect(x + 2, ly, x + cw - 2, ly + 1, NAVY)
    return c


def envelope():
    c = Canvas(32, 32)
    c.rect(3, 8, 29, 25, (255, 244, 200))
    c.frame(3, 8, 29, 25, (160, 120, 40))
    c.line(3, 8, 16, 18, (160, 120, 40))
    c.line(28, 8, 16, 18, (160, 120, 40))
    return c


def folder():
    c = Canvas(32, 32)
    c.rect(3, 8, 14, 12, (230, 180, 60))
    c.rect(3, 11, 29, 26, (245, 200, 80))
    c.frame(3, 11, 29, 26, (170, 120, 30))
    return c


def program_window(bar):
    c = Canvas(32, 32)
    c.rect(4, 5, 28, 27, WHITE)
    c.frame(4, 5, 28, 27, GREY)
    c.rect(5, 6, 27, 10, bar)
    for y in (13, 17, 21):
        c.rect(8, y, 24, y + 2, (190, 190, 190))
    return c


def scanner_plate():
    c = plate(160, 33)
    c.rect(10, 12, 50, 25, (90, 100, 115))
    c.rect(12, 9, 48, 13, (200, 210, 225))
    c.rect(14, 20, 46, 22, (120, 220, 140))
    c.rect(60, 16, 84, 19, NAVY)
    c.triangle_right(84, 11, 13, NAVY)
    c.rect(104, 8, 124, 26, WHITE)
    c.frame(104, 8, 124, 26, GREY)
    return c


def fax():
    c = Canvas(32, 32)
    c.rect(4, 14, 28, 27, (90, 100, 115))
    c.rect(9, 4, 23, 15, WHITE)
    c.frame(9, 4, 23, 15, GREY)
    for y in (7, 10):
        c.rect(11, y, 21, y + 1, NAVY)
    for x in (8, 13, 18, 23):
        c.rect(x - 1, 19, x + 2, 22, (220, 220, 220))
    return c


def button_plate():
    c = Canvas(64, 64)
    c.vgradient(2, 2, 62, 62, (255, 255, 255), (205, 220, 240))
    c.frame(2, 2, 62, 62, (150, 170, 200))
    return c


def marker():
    c = Canvas(10, 10)
    c.triangle_right(1, 0, 10, (220, 90, 20))
    return c


def highlight():
    c = Canvas(170, 22)
    c.vgradient(0, 0, 170, 22, (255, 236, 190), (250, 200, 110))
    return c


def background():
    c = Canvas(384, 440)
    c.vgradient(0, 0, 384, 440, (255, 255, 255), (232, 240, 250))
    c.rect(0, 0, 384, 3, NAVY)
    c.rect(8, 100, 376, 101, (200, 210, 225))
    c.rect(8, 254, 376, 255, (200, 210, 225))
    return c


def main():
    os.makedirs(OUT, exist_ok=True)
    background().save("background.jpg")
    sheet_with_pages(185, 33, 1).save("copy1.jpg")
    sheet_with_pages(185, 33, 2).save("copy2.jpg")
    sheet_with_pages(185, 41, 4).save("copy4.jpg")
    button_plate().save("button.jpg")
    envelope().save("email.jpg")
    folder().save("file.jpg")
    program_window((60, 120, 200)).save("user4.jpg")
    program_window((40, 160, 90)).save("user5.jpg")
    program_window((200, 90, 60)).save("user6.jpg")
    scanner_plate().save("scanto.jpg")
    fax().save("fax.jpg")
    marker().save("marker.jpg")
    highlight().save("highlight.jpg")
    return 0


if __name__ == "__main__":
    sys.exit(main())
