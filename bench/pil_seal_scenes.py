#!/usr/bin/python3
"""For comparison with sealrender --dataset (bench/DatasetBench.cpp): a Python/Pillow generator of
comparable scenes, as a training-data script would be written. Each scene: a red or blue ring
with a company name along its top (each character drawn, turned and pasted), a star, an
inscription, a polygon label along the arc from the geometry, turned and scaled onto noisy warm
paper by multiplying, sometimes blurred, encoded as a 320 x 320 JPEG with the straight strip of
the inscription. Prints images per second on one process and on every core.

    /usr/bin/python3 bench/pil_seal_scenes.py [COUNT]
"""
import io, math, multiprocessing, random, sys, time

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

FONT = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Bold.ttc"
WORDS = ["明湖", "星辰", "云帆", "锦程", "华信", "恒通", "鼎盛", "瑞丰", "金桥", "海润"]
TRADES = ["数码科技", "电子商务", "建筑工程", "餐饮管理", "物流", "文化传媒", "贸易"]
FORMS = ["有限公司", "股份有限公司", "有限责任公司"]
CITIES = ["杭州市", "宁波市", "南京市", "苏州市", "广州市", "深圳市"]


def scene(index):
    rnd = random.Random(index)
    size, seal = 320, 480
    name = rnd.choice(CITIES) + rnd.choice(WORDS) + rnd.choice(TRADES) + rnd.choice(FORMS)
    ink = rnd.choice([(217, 38, 46), (193, 18, 31), (31, 63, 154)])
    layer = Image.new("L", (seal, seal), 0)
    draw = ImageDraw.Draw(layer)
    c, r = seal / 2, seal / 2 - 12
    draw.ellipse([c - r, c - r, c + r, c + r], outline=255, width=12)
    font = ImageFont.truetype(FONT, 52)
    span, n = math.radians(240), len(name)
    labels = []
    for k, ch in enumerate(name):
        a = -math.pi / 2 - span / 2 + span * (k + 0.5) / n
        glyph = Image.new("L", (64, 64), 0)
        ImageDraw.Draw(glyph).text((32, 32), ch, font=font, fill=255, anchor="mm")
        glyph = glyph.rotate(-math.degrees(a) - 90, resample=Image.BICUBIC, expand=True)
        x, y = c + (r - 50) * math.cos(a), c + (r - 50) * math.sin(a)
        layer.paste(255, (int(x - glyph.width / 2), int(y - glyph.height / 2)), glyph)
    # The arc's polygon from the geometry: tops at r - 22, feet at r - 80.
    top = [(c + (r - 20) * math.cos(t), c + (r - 20) * math.sin(t))
           for t in np.linspace(-math.pi / 2 - span / 2, -math.pi / 2 + span / 2, 8)]
    foot = [(c + (r - 80) * math.cos(t), c + (r - 80) * math.sin(t))
            for t in np.linspace(-math.pi / 2 + span / 2, -math.pi / 2 - span / 2, 8)]
    labels.append({"transcription": name, "points": top + foot})
    star = [(c + (60 if k % 2 == 0 else 24) * math.cos(-math.pi / 2 + k * math.pi / 5),
             c + (60 if k % 2 == 0 else 24) * math.sin(-math.pi / 2 + k * math.pi / 5))
            for k in range(10)]
    draw.polygon(star, fill=255)
    draw.text((c, c + 110), "财务专用章", font=ImageFont.truetype(FONT, 44), fill=255, anchor="mm")
    strip_box = (int(c - 115), int(c + 85), int(c + 115), int(c + 135))
    # Onto paper: turned, scaled, multiplied.
    angle, scale = rnd.uniform(-30, 30), rnd.uniform(0.55, 0.85) * size / seal
    layer = layer.rotate(angle, resample=Image.BICUBIC, expand=True)
    layer = layer.resize((int(layer.width * scale), int(layer.height * scale)), Image.BILINEAR)
    tone = np.array([rnd.randint(238, 255), rnd.randint(230, 250), rnd.randint(215, 240)])
    paper = np.clip(tone + np.random.default_rng(index).integers(-6, 7, (size, size, 1)), 0, 255)
    alpha = np.zeros((size, size), np.float32)
    ox, oy = (size - layer.width) // 2, (size - layer.height) // 2
    src = np.asarray(layer, np.float32) / 255
    x0, y0 = max(ox, 0), max(oy, 0)
    x1, y1 = min(ox + layer.width, size), min(oy + layer.height, size)
    alpha[y0:y1, x0:x1] = src[y0 - oy:y1 - oy, x0 - ox:x1 - ox]
    colour = np.array(ink, np.float32) / 255
    page = paper * (1 - alpha[..., None] * (1 - colour))
    image = Image.fromarray(page.astype(np.uint8), "RGB")
    if rnd.random() < 0.3:
        image = image.filter(ImageFilter.BoxBlur(1))
    out = io.BytesIO()
    quality = rnd.randint(60, 95)
    image.save(out, "JPEG", quality=quality)
    strip = io.BytesIO()
    image.crop((strip_box[0] * scale, strip_box[1] * scale, strip_box[2] * scale,
                strip_box[3] * scale)).save(strip, "JPEG", quality=quality)
    return len(out.getvalue()) + len(strip.getvalue()), labels


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 400
    start = time.perf_counter()
    for i in range(count):
        scene(i)
    one = count / (time.perf_counter() - start)
    cores = multiprocessing.cpu_count()
    start = time.perf_counter()
    with multiprocessing.Pool(cores) as pool:
        pool.map(scene, range(count), chunksize=16)
    every = count / (time.perf_counter() - start)
    print(f"Pillow scenes: {one:.0f} images/s on one process, {every:.0f} on {cores} cores")


if __name__ == "__main__":
    main()
