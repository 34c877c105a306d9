#!/usr/bin/env python3
"""Builds the installer's skin archive: the markup files of skin/, the dialogs' markup made here
from one frame and a table of their texts, and the pictures drawn here as SVG, rasterised with rsvg-convert at 1x ("name.png") and 2x ("name@2x.png"), packed into one 7z
archive with bsdtar. The window icon is written beside the archive.

    make_skin.py SKIN_SOURCE_FOLDER OUTPUT_FOLDER

OUTPUT_FOLDER receives TovanelSkin.7z, icon.png, the staged tree (stage/) the archive is made of,
which skin-preview can read as a folder, and two theme pictures for the demo service (demo/).
"""
import concurrent.futures
import math
import os
import pathlib
import shutil
import subprocess
import sys

# The product's blue for primary actions, and the background's deep blue and teal.
BLUE = "#2F7BFF"
BLUE_HOT = "#4C8FFF"
BLUE_PUSHED = "#1F64E0"
BLUE_DISABLED = "#6F8DB8"
DEEP = "#0B2A6E"
MID = "#123F8F"
TEAL = "#0F8A8C"
GREEN = "#3DDC97"


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}"><defs>{defs}</defs>{body}</svg>')


def background(variant):
    """760x480: the deep blue to teal gradient, a soft light from above and two faint rings;
    the pages differ in where the light falls. The band at the bottom holds the terms and the
    custom-install link on the first two pages."""
    glows = {1: (380, 120, 340), 2: (190, 90, 360), 3: (380, 200, 300), 4: (380, 150, 320)}
    gx, gy, gr = glows[variant]
    stops = {1: (DEEP, MID, TEAL), 2: (DEEP, MID, "#0E7C8F"), 3: ("#0A2259", DEEP, "#0D6F80"),
             4: (DEEP, "#11508F", "#10999A")}[variant]
    defs = (f'<linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
            f'<stop offset="0" stop-color="{stops[0]}"/><stop offset="0.55" stop-color="{stops[1]}"/>'
            f'<stop offset="1" stop-color="{stops[2]}"/></linearGradient>'
            f'<radialGradient id="l" cx="{gx}" cy="{gy}" r="{gr}" gradientUnits="userSpaceOnUse">'
            f'<stop offset="0" stop-color="#FFFFFF" stop-opacity="0.16"/>'
            f'<stop offset="1" stop-color="#FFFFFF" stop-opacity="0"/></radialGradient>')
    body = ('<rect width="760" height="480" fill="url(#g)"/>'
            '<rect width="760" height="480" fill="url(#l)"/>'
            '<circle cx="690" cy="70" r="150" fill="none" stroke="#FFFFFF" stroke-opacity="0.05" stroke-width="24"/>'
            '<circle cx="40" cy="470" r="190" fill="none" stroke="#FFFFFF" stroke-opacity="0.04" stroke-width="30"/>')
    if variant in (1, 2):
        body += '<rect y="424" width="760" height="56" fill="#000000" fill-opacity="0.16"/>'
    return svg(760, 480, body, defs)


def pill(width, height, fill, stroke=None, stroke_opacity=1.0, fill_opacity=1.0):
    """A rounded button face, stretched by nine-slice: its corners are half its height."""
    r = height / 2
    outline = (f' stroke="{stroke}" stroke-opacity="{stroke_opacity}" stroke-width="1.5"'
               if stroke else "")
    return svg(width, height,
               f'<rect x="0.75" y="0.75" width="{width - 1.5}" height="{height - 1.5}" rx="{r - 0.75}" '
               f'fill="{fill}" fill-opacity="{fill_opacity}"{outline}/>')


def checkbox(checked, hot, light):
    """16x16; light: for the dark background (white outline), else for white dialogs."""
    edge = "#FFFFFF" if light else "#7C8796"
    if checked:
        face = BLUE_HOT if hot else BLUE
        return svg(16, 16, f'<rect x="0.5" y="0.5" width="15" height="15" rx="3.5" fill="{face}"/>'
                   '<path d="M4 8.2 L6.9 11 L12 5.4" fill="none" stroke="#FFFFFF" stroke-width="2" '
                   'stroke-linecap="round" stroke-linejoin="round"/>')
    opacity = "1" if hot else "0.7"
    fill = "#FFFFFF" if light else "#FFFFFF"
    fill_opacity = "0.12" if light else "1"
    return svg(16, 16, f'<rect x="1" y="1" width="14" height="14" rx="3" fill="{fill}" '
               f'fill-opacity="{fill_opacity}" stroke="{edge}" stroke-opacity="{opacity}" stroke-width="1.5"/>')


def caption_button(glyph, state, dark):
    """32x32 minimise or close glyph; hot and pushed states get a round backdrop."""
    color = "#5A6472" if dark else "#FFFFFF"
    backdrop = ""
    if state != "normal":
        if glyph == "close":
            fill, opacity = "#E5484D", ("1" if state == "hot" else "0.8")
            color = "#FFFFFF"
        else:
            fill, opacity = ("#000000" if dark else "#FFFFFF"), ("0.08" if state == "hot" else "0.16")
        backdrop = f'<circle cx="16" cy="16" r="13" fill="{fill}" fill-opacity="{opacity}"/>'
    if glyph == "close":
        mark = 'M11.5 11.5 L20.5 20.5 M20.5 11.5 L11.5 20.5'
    else:
        mark = 'M11 16 L21 16'
    return svg(32, 32, backdrop + f'<path d="{mark}" stroke="{color}" stroke-width="1.8" '
               'stroke-linecap="round" fill="none"/>')


def tip_bubble():
    """A hint bubble, 160x40, pointing down at the terms check box from its lower left; drawn
    by nine-slice with the arrow inside the fixed lower-left corner."""
    return svg(160, 40, '<path d="M8 0.5 H152 A7.5 7.5 0 0 1 159.5 8 V24 A7.5 7.5 0 0 1 152 31.5 '
               'H28 L20 39.5 L14 31.5 H8 A7.5 7.5 0 0 1 0.5 24 V8 A7.5 7.5 0 0 1 8 0.5 Z" '
               'fill="#FFF7E0" stroke="#F2B233" stroke-width="1"/>')


def edit_box(focused):
    """The folder box's face, 40x36, nine-slice."""
    stroke = BLUE if focused else "#FFFFFF"
    opacity = "1" if focused else "0.35"
    return svg(40, 36, f'<rect x="0.75" y="0.75" width="38.5" height="34.5" rx="6" fill="#FFFFFF" '
               f'fill-opacity="0.96" stroke="{stroke}" stroke-opacity="{opacity}" stroke-width="1.5"/>')


def progress_part(kind):
    """Track and fill of the progress bar, 24x8, nine-slice."""
    if kind == "track":
        return svg(24, 8, '<rect width="24" height="8" rx="4" fill="#FFFFFF" fill-opacity="0.18"/>')
    end = GREEN if kind == "done" else "#38D4FF"
    defs = (f'<linearGradient id="f" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="{BLUE}"/>'
            f'<stop offset="1" stop-color="{end}"/></linearGradient>')
    return svg(24, 8, '<rect width="24" height="8" rx="4" fill="url(#f)"/>', defs)


SPINNER_FRAMES = 24
CHECK_FRAMES = 16


def spinner_frame(index):
    """96x96: a bright arc running round a faint ring, 15 degrees a frame, its length
    breathing so that the loop reads as motion rather than a still wheel."""
    circumference = 2 * math.pi * 34
    arc = circumference * (0.22 + 0.08 * math.sin(index / SPINNER_FRAMES * 2 * math.pi))
    angle = index * 360 / SPINNER_FRAMES
    defs = (f'<linearGradient id="a" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#FFFFFF"/>'
            f'<stop offset="1" stop-color="#7FE3FF"/></linearGradient>')
    return svg(96, 96, '<circle cx="48" cy="48" r="34" fill="none" stroke="#FFFFFF" stroke-opacity="0.16" '
               'stroke-width="6"/>'
               f'<circle cx="48" cy="48" r="34" fill="none" stroke="url(#a)" stroke-width="6" '
               f'stroke-linecap="round" stroke-dasharray="{arc:.2f} {circumference:.2f}" '
               f'transform="rotate({angle - 90:.1f} 48 48)"/>', defs)


def check_frame(index):
    """96x96: a ring closes, then a check mark is drawn into it; the last frame stays."""
    ring = min(1.0, index / 9)
    mark = max(0.0, min(1.0, (index - 7) / 8))
    circumference = 2 * math.pi * 36
    mark_length = 60.0
    fill_opacity = 0.14 * ring
    return svg(96, 96, f'<circle cx="48" cy="48" r="36" fill="{GREEN}" fill-opacity="{fill_opacity:.3f}"/>'
               f'<circle cx="48" cy="48" r="36" fill="none" stroke="{GREEN}" stroke-width="5" '
               f'stroke-linecap="round" stroke-dasharray="{circumference * ring:.2f} {circumference:.2f}" '
               'transform="rotate(-90 48 48)"/>'
               f'<path d="M31 49 L43 61 L66 36" fill="none" stroke="#FFFFFF" stroke-width="6" '
               f'stroke-linecap="round" stroke-linejoin="round" '
               f'stroke-dasharray="{mark_length * mark:.2f} {mark_length:.2f}"/>')


def icon():
    """The window icon: a rounded square in the product's blue with a light "T" over a
    teal wave."""
    defs = (f'<linearGradient id="i" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="{BLUE}"/>'
            f'<stop offset="1" stop-color="{TEAL}"/></linearGradient>')
    return svg(64, 64, '<rect x="2" y="2" width="60" height="60" rx="14" fill="url(#i)"/>'
               '<path d="M2 44 C18 36 30 52 46 44 S62 40 62 40 V48 A14 14 0 0 1 48 62 H16 A14 14 0 0 1 2 48 Z" '
               'fill="#FFFFFF" fill-opacity="0.16"/>'
               '<path d="M19 20 H45 M32 20 V46" stroke="#FFFFFF" stroke-width="7" stroke-linecap="round" fill="none"/>',
               defs)


def demo_slide(variant):
    """A theme picture for the demo service (760x480, not part of the skin): warm or cool
    light over the product's colours, as a theme's artwork would stand behind the progress."""
    first, second = (("#2A1B5F", "#D4516B"), ("#0B3B5F", "#1FB58F"))[variant]
    defs = (f'<linearGradient id="s" x1="0" y1="1" x2="1" y2="0"><stop offset="0" stop-color="{first}"/>'
            f'<stop offset="1" stop-color="{second}"/></linearGradient>')
    body = '<rect width="760" height="480" fill="url(#s)"/>'
    for i in range(7):
        x = 80 + i * 110
        y = 380 - (i % 3) * 70
        body += f'<circle cx="{x}" cy="{y}" r="{60 + 12 * (i % 4)}" fill="#FFFFFF" fill-opacity="0.06"/>'
    return svg(760, 480, body, defs)


def pictures():
    """Every picture of the archive: path under res/mainWnd/ -> SVG text."""
    out = {}
    for variant in (1, 2, 3, 4):
        out[f"bg{variant}"] = background(variant)
    faces = {"normal": BLUE, "hot": BLUE_HOT, "pushed": BLUE_PUSHED, "disabled": BLUE_DISABLED}
    for state, fill in faces.items():
        out[f"bigbtn_{state}"] = pill(64, 56, fill)
        out[f"btn_{state}"] = pill(40, 36, fill)
    out["ghost_normal"] = pill(40, 36, "#FFFFFF", "#FFFFFF", 0.55, 0.0)
    out["ghost_hot"] = pill(40, 36, "#FFFFFF", "#FFFFFF", 0.9, 0.12)
    out["ghost_pushed"] = pill(40, 36, "#FFFFFF", "#FFFFFF", 0.9, 0.22)
    out["light_normal"] = pill(40, 36, "#FFFFFF", "#C5CCD6")
    out["light_hot"] = pill(40, 36, "#F2F5FA", "#AEB8C6")
    out["light_pushed"] = pill(40, 36, "#E6EBF2", "#AEB8C6")
    for checked in (False, True):
        for hot in (False, True):
            name = ("cb_checked" if checked else "cb") + ("_hot" if hot else "")
            out[name] = checkbox(checked, hot, light=True)
            out["d" + name] = checkbox(checked, hot, light=False)
    for glyph in ("min", "close"):
        for state in ("normal", "hot", "pushed"):
            out[f"{glyph}_{state}"] = caption_button(glyph, state, dark=False)
    for state in ("normal", "hot", "pushed"):
        out[f"dclose_{state}"] = caption_button("close", state, dark=True)
    out["tip"] = tip_bubble()
    out["edit"] = edit_box(False)
    out["edit_focus"] = edit_box(True)
    out["installPrg1"] = progress_part("track")
    out["installPrg2"] = progress_part("fill")
    out["installPrg3"] = progress_part("done")
    for index in range(SPINNER_FRAMES):
        out[f"loading/{index}"] = spinner_frame(index)
    for index in range(CHECK_FRAMES):
        out[f"finished/{index}"] = check_frame(index)
    return out


# The dialogs: caption, text, then the buttons from right to left: (name, label, primary).
DIALOGS = {
    "MessageBox1Wnd": ("消息", "", [("okBtn", "确定", True)]),
    "MessageBox2Wnd": ("温馨提示", "", [("okBtn", "确定", True)]),
    "NetworkTipWnd": ("温馨提示", "网络连接失败，请检查网络设置后重新安装。", [("okBtn", "我知道了", True)]),
    "InstalledPathTipWnd": ("温馨提示", "检测到 Tovanel 已安装在其他位置，是否安装到原来的目录？",
                            [("okBtn", "安装到原目录", True), ("cancelBtn", "继续使用新目录", False)]),
    "ExitTipWnd": ("温馨提示", "安装尚未完成，确定要退出吗？",
                   [("cancelBtn", "继续安装", True), ("okBtn", "退出", False)]),
}


def escape(text):
    return text.replace("&", "&amp;").replace('"', "&quot;").replace("<", "&lt;")


def face(kind, corner=18):
    return " ".join(f'{state}image="file=\'res/mainWnd/{kind}_{state}.png\' corner=\'{corner},{corner},{corner},{corner}\'"'
                    for state in ("normal", "hot", "pushed"))


def dialog_markup(caption, text, buttons):
    """380x200, white, round corners and a shadow; caption bar with a close button, the text
    wrapping over the middle, the buttons at the lower right."""
    rows = []
    for name, label, primary in buttons:
        width = max(96, 16 * len(label) + 40)
        colour = "#FFFFFFFF" if primary else "#FF333333"
        rows.append(f'      <Button name="{name}" width="{width}" height="36" text="{escape(label)}" textcolor="{colour}" '
                    f'{face("btn" if primary else "light")}/>')
    return f"""<?xml version="1.0" encoding="utf-8"?>
<!-- Made by tools/build/make_skin.py from its table of dialogs. -->
<Window size="380,200" caption="0,0,0,44" roundcorner="16,16" showshadow="true" shadowsize="10"
        shadowsharpness="8" shadowdarkness="90" shadowposition="0;3" shadowcolor="#061A40">
  <Font id="0" name="Sans" size="13" default="true"/>
  <Font id="1" name="Sans" size="16"/>
  <Font id="2" name="Sans" size="16" bold="true"/>
  <VerticalLayout bkcolor="#FFFFFFFF" bordersize="1" bordercolor="#FFD5DBE3">
    <HorizontalLayout height="44" inset="20,6,8,6">
      <Label name="captionLbl" height="32" width="300" font="2" text="{escape(caption)}" textcolor="#FF333333"/>
      <Button name="closebtn" width="32" height="32" accname="关闭" {face("dclose", 0).replace(" corner='0,0,0,0'", "")}/>
    </HorizontalLayout>
    <Text name="textLbl" width="380" font="1" text="{escape(text)}" textcolor="#FF333333" textpadding="20,10,20,6"/>
    <Control/>
    <HorizontalLayout height="64" inset="20,12,20,16" childpadding="12">
      <Control/>
{chr(10).join(reversed(rows))}
    </HorizontalLayout>
  </VerticalLayout>
</Window>
"""


def rasterise(svg_path, png_path, zoom):
    subprocess.run(["rsvg-convert", "--zoom", str(zoom), "--format", "png", "--output", str(png_path),
                    str(svg_path)], check=True)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source = pathlib.Path(sys.argv[1])
    output = pathlib.Path(sys.argv[2])
    stage = output / "stage"
    drawings = output / "svg"
    if stage.exists():
        shutil.rmtree(stage)
    stage.mkdir(parents=True)
    drawings.mkdir(parents=True, exist_ok=True)

    for markup in sorted(source.glob("*.xml")):
        shutil.copyfile(markup, stage / markup.name)
    for name, (caption, text, buttons) in DIALOGS.items():
        (stage / f"{name}.xml").write_text(dialog_markup(caption, text, buttons), encoding="utf-8")

    jobs = []
    for name, text in pictures().items():
        drawing = drawings / (name.replace("/", "_") + ".svg")
        drawing.write_text(text)
        target = stage / "res" / "mainWnd" / name
        target.parent.mkdir(parents=True, exist_ok=True)
        jobs.append((drawing, target.with_name(target.name + ".png"), 1))
        jobs.append((drawing, target.with_name(target.name + "@2x.png"), 2))
    drawing = drawings / "icon.svg"
    drawing.write_text(icon())
    jobs.append((drawing, output / "icon.png", 1))
    (output / "demo").mkdir(exist_ok=True)
    for variant in (0, 1):
        drawing = drawings / f"slide{variant}.svg"
        drawing.write_text(demo_slide(variant))
        jobs.append((drawing, output / "demo" / f"slide{variant}.png", 1))
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for future in [pool.submit(rasterise, *job) for job in jobs]:
            future.result()

    # Stored without compression: PNGs are compressed already, and the archive is read from
    # memory at every start.
    archive = output / "TovanelSkin.7z"
    partial = output / "TovanelSkin.7z.part"
    partial.unlink(missing_ok=True)
    entries = sorted(str(p.relative_to(stage)) for p in stage.rglob("*") if p.is_file())
    subprocess.run(["bsdtar", "--format", "7zip", "--options", "7zip:compression=store", "-cf",
                    str(partial), "-C", str(stage), *entries], check=True)
    partial.replace(archive)
    return 0


if __name__ == "__main__":
    sys.exit(main())
