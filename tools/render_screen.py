#!/usr/bin/python3
"""Renders a terminal screen captured with colours (`tmux capture-pane -e -p`) as a PNG in the
16-colour text palette, so a screenshot shows exactly what the program wrote.

Usage: render_screen.py CAPTURE.ansi OUT.png [COLUMNS ROWS]   (default 80 25)

Needs python3-pil and fonts-dejavu-core. Block and box-drawing characters are drawn as shapes
that fill their cells, as on a text-mode screen; everything else comes from the font."""
import re
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
CELL_W, CELL_H, FONT_SIZE = 10, 20, 16

# The text palette by ANSI colour number (0-7 normal, 8-15 bright).
PALETTE = [
    (0, 0, 0), (170, 0, 0), (0, 170, 0), (170, 85, 0),
    (0, 0, 170), (170, 0, 170), (0, 170, 170), (170, 170, 170),
    (85, 85, 85), (255, 85, 85), (85, 255, 85), (255, 255, 85),
    (85, 85, 255), (255, 85, 255), (85, 255, 255), (255, 255, 255),
]
DEFAULT_FG, DEFAULT_BG = 7, 0

SGR = re.compile(r"\x1b\[([0-9;]*)m")
OTHER_ESCAPE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]")


def parse(text, columns, rows):
    """The cells of the capture: (character, fg, bg), rows x columns."""
    grid = [[(" ", DEFAULT_FG, DEFAULT_BG)] * columns for _ in range(rows)]
    # The colours carry over from one line to the next, as in the terminal's own stream.
    fg, bg, bold = DEFAULT_FG, DEFAULT_BG, False
    for y, line in enumerate(text.split("\n")[:rows]):
        x, pos = 0, 0
        while pos < len(line) and x < columns:
            match = SGR.match(line, pos)
            if match:
                codes = [int(c) if c else 0 for c in match.group(1).split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0:
                        fg, bg, bold = DEFAULT_FG, DEFAULT_BG, False
                    elif c == 1:
                        bold = True
                    elif c == 22:
                        bold = False
                    elif 30 <= c <= 37:
                        fg = c - 30
                    elif c == 39:
                        fg = DEFAULT_FG
                    elif 40 <= c <= 47:
                        bg = c - 40
                    elif c == 49:
                        bg = DEFAULT_BG
                    elif 90 <= c <= 97:
                        fg = c - 90 + 8
                    elif 100 <= c <= 107:
                        bg = c - 100 + 8
                    elif c in (38, 48) and i + 2 < len(codes) and codes[i + 1] == 5:
                        if codes[i + 2] < 16:
                            if c == 38:
                                fg = codes[i + 2]
                            else:
                                bg = codes[i + 2]
                        i += 2
                    i += 1
                pos = match.end()
                continue
            other = OTHER_ESCAPE.match(line, pos)
            if other:
                pos = other.end()
                continue
            shown_fg = fg + 8 if bold and fg < 8 else fg
            grid[y][x] = (line[pos], shown_fg, bg)
            x += 1
            pos += 1
    return grid


# Box-drawing characters as strokes from the cell centre: (up, down, left, right), each 0 none,
# 1 single line, 2 double line.
BOX = {
    "─": (0, 0, 1, 1), "│": (1, 1, 0, 0), "┼": (1, 1, 1, 1), "═": (0, 0, 2, 2),
    "╤": (0, 1, 2, 2), "╧": (1, 0, 2, 2), "┬": (0, 1, 1, 1), "┴": (1, 0, 1, 1),
}


def draw_box(draw, x0, y0, strokes, colour):
    up, down, left, right = strokes
    cx, cy = x0 + CELL_W // 2, y0 + CELL_H // 2
    x1, y1 = x0 + CELL_W - 1, y0 + CELL_H - 1
    for kind, horizontal in ((left, (x0, cx)), (right, (cx, x1))):
        if kind == 1:
            draw.line([(horizontal[0], cy), (horizontal[1], cy)], fill=colour)
        elif kind == 2:
            for dy in (-2, 2):
                draw.line([(horizontal[0], cy + dy), (horizontal[1], cy + dy)], fill=colour)
    # Vertical strokes meet the nearer line of a double horizontal.
    top_end = cy - 2 if left == 2 or right == 2 else cy
    bottom_start = cy + 2 if left == 2 or right == 2 else cy
    if up:
        draw.line([(cx, y0), (cx, top_end)], fill=colour)
    if down:
        draw.line([(cx, bottom_start), (cx, y1)], fill=colour)


def render(grid, out):
    rows, columns = len(grid), len(grid[0])
    image = Image.new("RGB", (columns * CELL_W, rows * CELL_H))
    draw = ImageDraw.Draw(image)
    font = ImageFont.truetype(FONT, FONT_SIZE)
    for y, row in enumerate(grid):
        for x, (ch, fg, bg) in enumerate(row):
            x0, y0 = x * CELL_W, y * CELL_H
            fill = PALETTE[fg]
            draw.rectangle([x0, y0, x0 + CELL_W - 1, y0 + CELL_H - 1], fill=PALETTE[bg])
            if ch == " ":
                continue
            blocks = {
                "█": (x0, y0, x0 + CELL_W - 1, y0 + CELL_H - 1),
                "▀": (x0, y0, x0 + CELL_W - 1, y0 + CELL_H // 2 - 1),
                "▄": (x0, y0 + CELL_H // 2, x0 + CELL_W - 1, y0 + CELL_H - 1),
                "▌": (x0, y0, x0 + CELL_W // 2 - 1, y0 + CELL_H - 1),
                "■": (x0 + 2, y0 + 6, x0 + CELL_W - 3, y0 + CELL_H - 7),
            }
            if ch in blocks:
                draw.rectangle(blocks[ch], fill=fill)
            elif ch in BOX:
                draw_box(draw, x0, y0, BOX[ch], fill)
            else:
                draw.text((x0, y0 + 1), ch, font=font, fill=fill)
    image.save(out)


def main():
    if len(sys.argv) not in (3, 5):
        sys.exit(__doc__)
    columns, rows = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) == 5 else (80, 25)
    with open(sys.argv[1], encoding="utf-8", errors="replace") as capture:
        grid = parse(capture.read(), columns, rows)
    render(grid, sys.argv[2])


if __name__ == "__main__":
    main()
