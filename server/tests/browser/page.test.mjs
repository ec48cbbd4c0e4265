// The seal designer's page in Debian's Chromium, used as a person uses it: typing, choosing a
// form, downloading each format, saving and opening a design, by keyboard.
//
// Usage: node page.test.mjs SEALSERVER OUTPUT_DIR
// Starts SEALSERVER on a free loopback port, leaves screenshots and downloads in OUTPUT_DIR.

import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {chromium} from 'playwright-core';

const [serverPath, outputDir] = process.argv.slice(2);
assert.ok(serverPath && outputDir, 'usage: node page.test.mjs SEALSERVER OUTPUT_DIR');
fs.mkdirSync(outputDir, {recursive: true});
const chromiumPath = process.env.CHROMIUM || '/usr/bin/chromium';

// --- PNG: enough of a decoder to measure ink (8-bit RGB or RGBA, not interlaced) ---
function decodePng(bytes) {
  assert.equal(bytes.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n', 'a PNG signature');
  let offset = 8, width = 0, height = 0, colourType = 0, pixelsPerMetre = 0;
  const idat = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.subarray(offset + 4, offset + 8).toString('latin1');
    const data = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8, '8 bits a channel');
      colourType = data[9];
      assert.equal(data[12], 0, 'not interlaced');
    } else if (type === 'pHYs') {
      pixelsPerMetre = data.readUInt32BE(0);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    offset += 12 + length;
  }
  const channels = {2: 3, 6: 4}[colourType];
  assert.ok(channels, `colour type ${colourType}`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = value & 255;
    }
  }
  return {width, height, channels, pixels, dpi: pixelsPerMetre * 0.0254};
}

// The ink's extent in pixels: red-dominant pixels, or opaque ones in a transparent image.
function inkBox(image) {
  let left = Infinity, right = -1, top = Infinity, bottom = -1;
  for (let y = 0; y < image.height; ++y) {
    for (let x = 0; x < image.width; ++x) {
      const i = (y * image.width + x) * image.channels;
      const [r, g, b] = [image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]];
      const alpha = image.channels === 4 ? image.pixels[i + 3] : 255;
      if (alpha > 127 && r - Math.max(g, b) > 100) {
        left = Math.min(left, x); right = Math.max(right, x);
        top = Math.min(top, y); bottom = Math.max(bottom, y);
      }
    }
  }
  return {width: right - left + 1, height: bottom - top + 1};
}

// --- the server ---
function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(serverPath, ['--listen', '127.0.0.1:0', '--quiet'], {stdio: ['ignore', 'ignore', 'pipe']});
    let said = '';
    const timer = setTimeout(() => reject(new Error('the server did not start: ' + said)), 60000);
    child.stderr.on('data', chunk => {
      said += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+\/)/.exec(said);
      if (match) {
        clearTimeout(timer);
        resolve({child, url: match[1]});
      }
    });
    child.on('exit', code => reject(new Error(`the server ended (${code}): ${said}`)));
  });
}

const {child: server, url} = await startServer();
const browser = await chromium.launch({executablePath: chromiumPath, args: ['--no-sandbox']});
let failed = false;
try {
  const context = await browser.newContext({viewport: {width: 1366, height: 768}, acceptDownloads: true});
  const page = await context.newPage();
  const pageErrors = [];
  page.on('pageerror', error => pageErrors.push(error.message));
  // A design the server refuses is answered 400 on purpose below; the browser logs it.
  page.on('console', message => {
    if (message.type() === 'error' && !/status of (400|413|503)|ERR_CONNECTION_REFUSED|Failed to fetch/.test(message.text())) pageErrors.push(message.text());
  });

  const previewSequence = () => page.$eval('#preview', img => Number(img.dataset.sequence || 0));
  // The next preview after the one numbered `after`, once it answers the newest request (an
  // answer to an older one may still be shown on a busy machine).
  async function nextPreview(after) {
    await page.waitForFunction(n => {
      const preview = document.getElementById('preview');
      const sequence = Number(preview.dataset.sequence || 0);
      return sequence > n && sequence === page.sequence && preview.complete &&
             preview.naturalWidth > 0;
    }, after, {timeout: 30000});
    return previewSequence();
  }
  async function download(buttonId) {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(buttonId)]);
    const target = path.join(outputDir, file.suggestedFilename());
    await file.saveAs(target);
    return {name: file.suggestedFilename(), bytes: fs.readFileSync(target)};
  }

  await page.goto(url);
  let shown = await nextPreview(0);
  await page.screenshot({path: path.join(outputDir, 'page-1366x768.png')});

  // The page fits a 1366 x 768 laptop screen across; the preview is in view.
  const fits = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth,
    document.getElementById('preview').getBoundingClientRect().bottom]);
  assert.ok(fits[0] <= fits[1], `no sideways scrolling at 1366 wide (${fits})`);
  assert.ok(fits[2] <= 768, 'the preview is on screen');

  // Each key the server declares for the page is a field with the key's label, range and
  // choices, and starts at the key's default.
  const keys = (await (await fetch(url + 'api/v1/keys')).json()).keys.filter(key => key.field);
  assert.ok(keys.length >= 40, `the page's keys (${keys.length})`);
  const shownFields = await page.evaluate(keys => keys.map(key => {
    const node = document.getElementById('f-' + key.key);
    const label = key.field === 'colour' ? node.previousElementSibling
                                         : document.querySelector(`label[for="f-${key.key}"]`);
    return {
      key: key.key, exists: Boolean(node), label: label && label.textContent,
      min: node && node.getAttribute('min'), max: node && node.getAttribute('max'),
      options: node && node.tagName === 'SELECT' ? [...node.options].map(o => o.value) : null,
      radios: key.field === 'colour' ? [...node.querySelectorAll('input[type=radio]')].map(r => r.value) : null,
      value: node && (node.type === 'checkbox' ? node.checked : node.value),
    };
  }), keys);
  for (const [i, key] of keys.entries()) {
    const field = shownFields[i];
    assert.ok(field.exists, `a field for ${key.key}`);
    assert.equal(field.label, key.label, `${key.key}'s label`);
    if (key.field === 'number') {
      assert.equal(field.min, 'min' in key ? String(key.min) : null, `${key.key}'s least`);
      assert.equal(field.max, 'max' in key ? String(key.max) : null, `${key.key}'s most`);
    }
    if (key.field === 'select') {
      assert.deepEqual(field.options.filter(Boolean), key.choices.map(c => c.value), `${key.key}'s choices`);
    }
    if (key.field === 'colour') {
      assert.deepEqual(field.radios.filter(v => v !== 'custom'), key.choices.map(c => c.value), 'the colours');
    }
    if ('default' in key && key.field !== 'colour' && key.field !== 'check') {
      assert.equal(field.value, String(key.default), `${key.key} starts at its default`);
    }
  }

  // Typing: the preview follows, once typing pauses, with the text in its name.
  const before = await page.$eval('#preview', img => img.src);
  await page.fill('#f-main-text', '');
  await page.focus('#f-main-text');
  await page.keyboard.type('云帆科技有限公司', {delay: 20});
  shown = await nextPreview(shown);
  await page.waitForFunction(() => document.getElementById('preview').alt.includes('云帆科技有限公司'));
  shown = await previewSequence();
  assert.notEqual(await page.$eval('#preview', img => img.src), before, 'a new preview');

  // A value the dialog refuses is said, by field, and the field is marked.
  await page.fill('#f-seal-size', '999');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('印章大小'));
  assert.equal(await page.getAttribute('#f-seal-size', 'aria-invalid'), 'true');
  // The refused design's image is not left standing as if it were drawn.
  assert.equal(await page.getAttribute('#preview', 'src'), null, 'no stale image');
  await page.fill('#f-seal-size', '80');
  shown = await nextPreview(shown);
  assert.equal(await page.getAttribute('#f-seal-size', 'aria-invalid'), null);
  assert.equal(await page.textContent('#status'), '');

  // A reason the server gives in English reaches the user in Chinese, the field named once.
  await page.fill('#f-wear', '5000');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('磨损'));
  const refused = await page.textContent('#status');
  assert.equal(refused, '无法绘制：「磨损」：应为 0 到 100 之间的整数', refused);
  await page.fill('#f-wear', '0');
  shown = await nextPreview(shown);

  // A busy server is asked again after the wait it names; a lost connection is said.
  let busy = 1;
  await page.route('**/api/v1/seal', route => busy-- > 0
    ? route.fulfill({status: 503, headers: {'Retry-After': '1', 'Content-Type': 'application/json'},
                     body: '{"error": "busy", "key": null}'})
    : route.continue());
  await page.fill('#f-main-text', '云帆科技');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('服务器忙'));
  shown = await nextPreview(shown);
  assert.equal(await page.textContent('#status'), '');
  await page.unroute('**/api/v1/seal');
  await page.route('**/api/v1/seal', route => route.abort('connectionrefused'));
  await page.fill('#f-main-text', '云帆科技有限');
  await page.waitForFunction(() => document.getElementById('status').textContent.includes('无法连接服务器'));
  assert.equal(await page.getAttribute('#preview', 'src'), null, 'no image of another design');
  await page.unroute('**/api/v1/seal');
  await page.fill('#f-main-text', '云帆科技有限公司');
  shown = await nextPreview(shown);

  // More styles: a lower arc of size 100 over the text warns, in Chinese, without blocking.
  await page.fill('#f-bottom-text', 'ABC123');
  await page.fill('#f-bottom-text-size', '100');
  shown = await nextPreview(shown);
  assert.match(await page.textContent('#warnings'), /布局提示：.*下弧文字/);
  await page.fill('#f-bottom-text-size', '14');
  shown = await nextPreview(shown);
  assert.equal(await page.textContent('#warnings'), '');

  // A download the server refuses keeps its reason on the status line, though the preview of
  // the field just left is drawn after it.
  await page.route('**/api/v1/seal', async route => {
    const asked = JSON.parse(route.request().postData() || '{}');
    if (asked.check) {
      await new Promise(resolve => setTimeout(resolve, 400)); // the preview comes last
      return route.continue();
    }
    return route.fulfill({status: 413, headers: {'Content-Type': 'application/json'}, body: JSON.stringify({
      error: 'this design would take about 3 s to draw, more than the 1 s a seal may take on this server',
      'error-zh': '这个设计预计要绘制约 3 秒，超出了本服务器每枚印章 1 秒的绘制时限', key: null})});
  });
  await page.fill('#f-wear', '1');
  await page.click('#download-png'); // leaving the field redraws the preview
  shown = await nextPreview(shown);
  assert.match(await page.textContent('#status'), /1 秒的绘制时限/, 'the refusal is still said');
  await page.unroute('**/api/v1/seal');
  await page.fill('#f-wear', '0');
  shown = await nextPreview(shown);

  // PNG at true size: the frame's outer edge measures the 42 mm asked, at 600 dpi.
  const png = await download('#download-png');
  assert.equal(png.name, '云帆科技有限公司.png');
  const image = decodePng(png.bytes);
  assert.ok(Math.abs(image.dpi - 600) < 0.5, `600 dpi recorded (${image.dpi})`);
  const ink = inkBox(image);
  const millimetres = ink.width / 600 * 25.4;
  assert.ok(Math.abs(millimetres - 42) < 0.15, `the seal measures ${millimetres.toFixed(3)} mm across`);
  assert.equal(image.channels, 4, 'transparent by default');

  // SVG and PDF at the same true size.
  const svg = await download('#download-svg');
  const svgText = svg.bytes.toString('utf8');
  assert.match(svgText, /<svg[^>]*width="[\d.]+mm"/);
  const svgWidth = Number(/<svg[^>]*width="([\d.]+)mm"/.exec(svgText)[1]);
  assert.ok(svgWidth >= 42 && svgWidth < 60, `an SVG at true size holds the 42 mm seal (${svgWidth} mm)`);
  const pdf = await download('#download-pdf');
  assert.equal(pdf.bytes.subarray(0, 5).toString('latin1'), '%PDF-');
  const box = /\/MediaBox \[0 0 ([\d.]+) ([\d.]+)\]/.exec(pdf.bytes.toString('latin1'));
  const pageMm = Number(box[1]) / 72 * 25.4;
  assert.ok(pageMm >= 44 && pageMm < 45, `the PDF page is the seal and its 1 mm margins (${pageMm.toFixed(2)} mm)`);

  // Save the design, then open it back after changing everything: the same seal returns.
  await page.click('#f-color-blue');
  shown = await nextPreview(shown);
  const saved = await download('#save-design');
  const design = JSON.parse(saved.bytes.toString('utf8'));
  assert.equal(design['main-text'], '云帆科技有限公司');
  assert.equal(design.color, 'blue');
  assert.equal(design['seal-size'], 80);
  assert.equal(design['bottom-text'], 'ABC123');
  assert.equal(design['border-width'], undefined, 'keys left at their defaults stay out');

  await page.fill('#f-main-text', '别的名字');
  await page.click('#f-color-red');
  shown = await nextPreview(shown);
  const savedPath = path.join(outputDir, saved.name);
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#open-design')]);
  await chooser.setFiles(savedPath);
  shown = await nextPreview(shown);
  assert.equal(await page.inputValue('#f-main-text'), '云帆科技有限公司');
  assert.ok(await page.isChecked('#f-color-blue'));
  assert.equal(await page.inputValue('#f-seal-size'), '80');

  // A design made by sealrender, in millimetres with lengths no field shows, is kept whole.
  const foreign = path.join(outputDir, 'foreign.json');
  fs.writeFileSync(foreign, JSON.stringify({unit: 'mm', width: 36, 'border-width': 1, 'char-height': 5,
    'main-text': '毫米设计', star: true, output: 'x.png'}));
  const [chooser2] = await Promise.all([page.waitForEvent('filechooser'), page.click('#open-design')]);
  await chooser2.setFiles(foreign);
  shown = await nextPreview(shown);
  assert.match(await page.textContent('#status'), /已打开 foreign\.json/);
  const resaved = JSON.parse((await download('#save-design')).bytes.toString('utf8'));
  assert.equal(resaved.unit, 'mm');
  assert.equal(resaved.width, 36);
  assert.equal(resaved.output, undefined);

  // A form by keyboard: the pixel lengths step aside and the form's texts are asked for.
  await page.focus('#f-form');
  await page.selectOption('#f-form', '发票专用章');
  await page.fill('#f-main-text', '明湖星辰数码工坊有限公司');
  await page.fill('#f-sub-text2', '91350200MA2Y1234X5');
  shown = await nextPreview(shown);
  assert.ok(await page.isDisabled('#f-seal-size'));
  assert.match(await page.textContent('#form-hint'), /纳税人识别号/);
  const invoice = decodePng((await download('#download-png')).bytes);
  const invoiceInk = inkBox(invoice);
  const [w, h] = [invoiceInk.width / 600 * 25.4, invoiceInk.height / 600 * 25.4];
  assert.ok(Math.abs(w - 40) < 0.15 && Math.abs(h - 30) < 0.15, `the invoice seal measures ${w.toFixed(2)} x ${h.toFixed(2)} mm`);
  await page.screenshot({path: path.join(outputDir, 'page-invoice.png')});

  // Every control and the preview are reached by Tab; the preview has a name.
  const reached = new Set();
  await page.focus('#open-design');
  for (let i = 0; i < 120; ++i) {
    await page.keyboard.press('Tab');
    reached.add(await page.evaluate(() => document.activeElement.id));
  }
  for (const id of ['preview', 'download-png', 'f-main-text', 'f-form', 'f-wear', 'out-dpi']) {
    assert.ok(reached.has(id), `Tab reaches #${id}`);
  }
  assert.match(await page.getAttribute('#preview', 'alt'), /^印章预览：/);

  // A phone: one column, nothing wider than the screen.
  await page.setViewportSize({width: 390, height: 844});
  await page.screenshot({path: path.join(outputDir, 'page-390x844.png')});
  const phone = await page.evaluate(() => [document.documentElement.scrollWidth, innerWidth]);
  assert.ok(phone[0] <= phone[1], `no sideways scrolling on a phone (${phone})`);

  // A dense screen: the preview is drawn with twice the pixels it takes in CSS pixels.
  const dense = await browser.newContext({viewport: {width: 1366, height: 768}, deviceScaleFactor: 2});
  const densePage = await dense.newPage();
  await densePage.goto(url);
  await densePage.waitForFunction(() => {
    const preview = document.getElementById('preview');
    return preview.complete && preview.naturalWidth > 0 && preview.style.width !== '';
  }, null, {timeout: 30000});
  const [natural, shownWidth] = await densePage.$eval('#preview', img => [img.naturalWidth, img.getBoundingClientRect().width]);
  assert.equal(natural, 2 * shownWidth, `a preview of ${natural} pixels shown ${shownWidth} CSS pixels wide`);
  await densePage.screenshot({path: path.join(outputDir, 'page-dpr2.png')});
  await dense.close();

  // Every screen, every paper: the preview fits its frame and is shown one image pixel to each
  // of the screen's, never scaled by the browser (a 42 mm seal's page is wider than the frame
  // at the density asked first; a density of 1.25 takes no whole scale of the canvas).
  for (const [width, height, ratio] of [[1366, 768, 1], [1366, 768, 2], [1366, 768, 1.25], [390, 844, 3]]) {
    const screen = await browser.newContext({viewport: {width, height}, deviceScaleFactor: ratio});
    const screenPage = await screen.newPage();
    await screenPage.goto(url);
    for (const form of ['', '公章', '法定代表人名章方20']) {
      const before = Number(await screenPage.$eval('#preview', img => img.dataset.sequence || 0));
      if (form) await screenPage.selectOption('#f-form', form);
      const where = `${width}×${height} at ${ratio}, ${form || 'no form'}`;
      const sharp = await screenPage.waitForFunction(([r, f, b]) => {
        const preview = document.getElementById('preview');
        if (!preview.complete || preview.naturalWidth === 0) return false;
        if (f && Number(preview.dataset.sequence) <= b) return false; // still the last design's
        const shown = preview.getBoundingClientRect();
        const frame = preview.parentElement;
        return Math.abs(preview.naturalWidth - shown.width * r) < 0.51 &&
               shown.width <= frame.clientWidth && shown.height <= frame.clientHeight &&
               preview.dataset.sequence !== undefined;
      }, [ratio, form, before], {timeout: 30000}).then(() => true, () => false);
      const seen = await screenPage.$eval('#preview', img => [img.naturalWidth, img.getBoundingClientRect().width, img.parentElement.clientWidth]);
      assert.ok(sharp, `${where}: a preview of ${seen[0]} pixels shown ${seen[1]} CSS pixels wide in a frame of ${seen[2]}`);
    }
    await screen.close();
  }

  assert.deepEqual(pageErrors, [], 'the page reports no errors');
  console.log('page test passed; screenshots and downloads in ' + outputDir);
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  await browser.close();
  server.kill('SIGTERM');
}
process.exit(failed ? 1 : 0);
