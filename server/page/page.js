// The seal designer's page: every setting of the desktop program as a form, a preview that
// follows typing, downloads at true size, and designs saved and opened as the same JSON the
// other tools read. It talks only to this server's API (/api/v1/…).
'use strict';

const FACES = ['宋体', '隶书', '幼圆', '楷体', '仿宋', '黑体'];

// The fields, grouped as the desktop program groups them, built from the server's keys
// (/api/v1/keys). kind: text, number, check, select, colour (the dialog's three and a chosen
// one), face (a face name with suggestions). pixels: a form decides the key (a length of the
// 200-pixel canvas, the shape), so a design to a form (in millimetres) has no use for it.
// extra: one of the newer elements, sent only when it differs from its default, so a design
// that uses none of them draws as the desktop program draws it.
let GROUPS = [];
let FIELDS = [];

function fieldOf(key) {
  const field = {key: key.key, label: key.label, kind: key.field, help: key['help-zh']};
  if (key.field === 'number') {
    if ('min' in key) field.min = key.min;
    if ('max' in key) field.max = key.max;
  }
  if (key.field === 'text') field.max = key['max-length'];
  if (key.field === 'select') {
    const choices = (key.choices || []).map(choice => [choice.value, choice.label]);
    field.options = 'default' in key ? choices : [['', '默认'], ...choices];
  }
  if (key['form-decides']) field.pixels = true;
  if (key.newer) field.extra = key.field === 'check' ? false : ('default' in key ? key.default : '');
  return field;
}

function groupsOf(keys) {
  const groups = [];
  for (const key of keys) {
    if (!key.field) continue;
    let group = groups.find(g => g.name === key.group);
    if (!group) {
      group = {name: key.group, legend: key.legend, collapsed: key.group === 'faces', fields: []};
      groups.push(group);
    }
    group.fields.push(fieldOf(key));
  }
  return groups;
}

let COLOURS = []; // the colour key's names: [value, label]

const page = {
  defaults: {},      // the classic keys' defaults, from the server
  forms: [],         // the forms, from the server
  kept: {},          // keys of an opened design that no field shows: saved and sent as they were
  previewUrl: null,
  inFlight: null,    // the preview request being answered
  timer: 0,
  sequence: 0,
  previewSaid: false, // whether the status line holds what the preview said
  // The paper of the last image drawn, so the next is asked at the pixels the frame shows:
  // a millimetre design's page in millimetres, a pixel design's canvas in canvas pixels.
  paper: {mm: {width: 44, height: 44}, canvas: {width: 198, height: 198}},
  room: null,        // the frame's inside, in the screen's pixels, when the preview was asked
};

const $ = id => document.getElementById(id);

function element(tag, attributes = {}, children = []) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === undefined) continue;
    if (name === 'text') node.textContent = value;
    else node.setAttribute(name, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function fieldId(key) { return 'f-' + key; }

// Builds the form's controls from GROUPS.
function buildForm() {
  const form = $('design');
  const formGroup = element('fieldset', {class: 'group', id: 'form-group'}, [
    element('legend', {text: '印章式样'}),
    element('div', {class: 'fields'}, [
      element('label', {for: 'f-form', text: '式样'}),
      element('select', {id: 'f-form', name: 'form'}),
    ]),
    element('p', {class: 'hint', id: 'form-hint'}),
  ]);
  form.append(formGroup);
  const faces = element('datalist', {id: 'faces'}, FACES.map(face => element('option', {value: face})));
  form.append(faces);

  for (const group of GROUPS) {
    const fields = element('div', {class: 'fields'});
    for (const field of group.fields) {
      const id = fieldId(field.key);
      if (field.kind === 'colour') {
        const radios = element('div', {class: 'colours', role: 'radiogroup', id, 'aria-label': field.label});
        for (const [value, name] of COLOURS) {
          const radioId = id + '-' + value;
          radios.append(element('input', {type: 'radio', name: 'color', id: radioId, value}),
                        element('label', {for: radioId, class: 'swatch swatch-' + value, text: name}));
        }
        const customId = id + '-custom';
        radios.append(element('input', {type: 'radio', name: 'color', id: customId, value: 'custom'}),
                      element('label', {for: customId, text: '自选'}),
                      element('input', {type: 'color', id: id + '-picker', value: '#cc0000', 'aria-label': '自选颜色'}));
        fields.append(element('span', {class: 'label', text: field.label}), radios);
        continue;
      }
      let control;
      if (field.kind === 'select') {
        control = element('select', {id}, field.options.map(([value, name]) => element('option', {value, text: name})));
      } else if (field.kind === 'check') {
        control = element('input', {id, type: 'checkbox'});
      } else if (field.kind === 'number') {
        control = element('input', {id, type: 'number', inputmode: 'numeric', min: field.min, max: field.max, step: 1});
      } else if (field.kind === 'face') {
        control = element('input', {id, type: 'text', list: 'faces', maxlength: 64});
      } else {
        control = element('input', {id, type: 'text', maxlength: field.max});
      }
      control.dataset.key = field.key;
      fields.append(element('label', {for: id, text: field.label, title: field.help}), control);
    }
    const set = element('fieldset', {class: 'group' + (group.fields.some(f => f.pixels) ? ' has-pixels' : '')}, [
      element('legend', {text: group.legend}), fields]);
    if (group.collapsed) {
      form.append(element('details', {class: 'more'}, [element('summary', {text: group.legend}), set]));
    } else {
      form.append(set);
    }
  }
}

function control(key) { return $(fieldId(key)); }

function setField(field, value) {
  if (field.kind === 'colour') {
    const named = COLOURS.find(([name]) => name === value) || COLOURS[['0', '1', '2'].indexOf(String(value))];
    if (named) {
      $(fieldId('color') + '-' + named[0]).checked = true;
    } else if (typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value)) {
      $(fieldId('color') + '-custom').checked = true;
      $(fieldId('color') + '-picker').value = value.toLowerCase();
    } else {
      $(fieldId('color') + '-red').checked = true;
    }
    return;
  }
  const node = control(field.key);
  if (field.kind === 'check') node.checked = value === true || value === 1 || value === '1';
  else node.value = value === undefined || value === null ? '' : String(value);
}

function readField(field) {
  if (field.kind === 'colour') {
    const chosen = document.querySelector('input[name="color"]:checked');
    if (!chosen) return 'red';
    return chosen.value === 'custom' ? $(fieldId('color') + '-picker').value : chosen.value;
  }
  const node = control(field.key);
  if (field.kind === 'check') return node.checked;
  if (field.kind === 'number') return node.value.trim() === '' ? '' : Number(node.value);
  return node.value;
}

function defaultOf(field) {
  return 'extra' in field ? field.extra : page.defaults[field.key];
}

function chosenForm() {
  const name = $('f-form').value;
  return page.forms.find(form => form.name === name) || null;
}

// The design the fields say, as a design file holds it.
function currentDesign() {
  const design = {...page.kept};
  const form = chosenForm();
  if (form) design.form = form.name;
  const millimetres = inMillimetres(design);
  for (const field of FIELDS) {
    if (millimetres && field.pixels) continue;
    const value = readField(field);
    if ('extra' in field && value === field.extra) continue;
    if (value === '' && field.kind === 'number') continue;
    design[field.key] = value;
  }
  return design;
}

// Whether a form prints a text: the ones it needs or may take, and the line it prints itself.
function formTakes(form, key) {
  return key === 'main-text' || (key === 'sub-text1' && Boolean(form.prints)) ||
    form.needs.some(n => n.key === key) || form.optional.some(n => n.key === key);
}
const FORM_TEXTS = ['sub-text1', 'sub-text2', 'bottom-text'];

// Fields that a form's millimetres replace, and texts it does not print, are disabled while a
// form is chosen.
function showForm() {
  const form = chosenForm();
  const millimetres = Boolean(form) || Boolean(page.kept.unit);
  for (const field of FIELDS) {
    if (field.kind === 'colour') continue;
    control(field.key).disabled = (millimetres && Boolean(field.pixels)) ||
      (Boolean(form) && FORM_TEXTS.includes(field.key) && !formTakes(form, field.key));
  }
  const hint = $('form-hint');
  if (!form && millimetres) {
    hint.textContent = '毫米设计：各项长度按打开的设计文件，以毫米计。';
  } else if (!form) {
    hint.textContent = '自定义：各项长度以 200 像素的画布计。';
  } else {
    const needs = form.needs.map(n => `${labelOf(n.key)}填${n.holds}`).join('，');
    const optional = form.optional.map(n => `${labelOf(n.key)}可填${n.holds}`).join('，');
    hint.textContent = `${form.description}。` +
      [needs, optional].filter(Boolean).join('；') + '。';
  }
  $('out-diameter').disabled = Boolean(form) || Boolean(page.kept.unit);
}

function labelOf(key) {
  const field = FIELDS.find(f => f.key === key);
  return field ? field.label : key;
}

function inMillimetres(design) { return Boolean(design.form || design.unit); }

// fromPreview: what the preview says (its errors, a busy server) gives way to its next image;
// anything else (a download refused, a file opened) stays until something else is said.
function say(text, isError = false, fromPreview = false) {
  const status = $('status');
  status.textContent = text;
  status.classList.toggle('error', isError);
  page.previewSaid = fromPreview;
}

function markInvalid(key) {
  for (const node of document.querySelectorAll('[aria-invalid="true"]')) node.removeAttribute('aria-invalid');
  if (!key) return;
  const node = key === 'color' ? $(fieldId('color')) : control(key);
  if (node) node.setAttribute('aria-invalid', 'true');
}

async function errorOf(response) {
  try {
    const body = await response.json();
    return {message: body['error-zh'] || body.error || response.statusText, key: body.key || null};
  } catch (_) {
    return {message: `服务器回答 ${response.status}`, key: null};
  }
}

// The screen's pixels to a CSS pixel: the preview is drawn at that many, up to 4.
function pixelRatio() {
  return Math.min(Math.max(window.devicePixelRatio || 1, 1), 4);
}

// The frame's inside in the screen's pixels, less one for the rounding of a page to pixels.
function previewRoom(ratio) {
  const frame = $('preview').parentElement;
  return {
    width: Math.max(1, Math.floor(frame.clientWidth * ratio) - 1),
    height: Math.max(1, Math.floor(frame.clientHeight * ratio) - 1),
  };
}

// The resolution to ask for: twice the canvas (10 pixels a millimetre) at the screen's own
// density, or less where the frame is smaller, so that the image is shown one pixel to each
// of the screen's, never scaled by the browser.
function previewResolution(design, ratio, room) {
  if (inMillimetres(design)) {
    const {width, height} = page.paper.mm;
    const fits = Math.min(room.width * 25.4 / width, room.height * 25.4 / height);
    return {dpi: Math.max(10, Math.floor(Math.min(254 * ratio, fits)))};
  }
  const {width, height} = page.paper.canvas;
  const fits = Math.floor(Math.min(room.width / width, room.height / height));
  return {scale: Math.max(1, Math.min(16, Math.round(2 * ratio), fits))};
}

// Seconds a busy server asks to wait, within 1 to 10.
function retryAfter(response) {
  const seconds = Number(response.headers.get('Retry-After'));
  return Math.min(Math.max(Number.isFinite(seconds) ? seconds : 1, 1), 10);
}

// What a failed request leaves on the page: no image of a design that is no longer the one
// shown, no hints about it.
function clearPreview(reason) {
  const preview = $('preview');
  preview.removeAttribute('src');
  preview.alt = `印章预览：${reason}`;
  preview.title = '';
  delete preview.dataset.sequence;
  $('warnings').textContent = '';
  if (page.previewUrl) URL.revokeObjectURL(page.previewUrl);
  page.previewUrl = null;
}

function describeError(error) {
  // A message that names its field already is not prefixed with it again.
  const label = error.key ? labelOf(error.key) : '';
  const where = label && !error.message.startsWith(label) ? `「${label}」：` : '';
  return `无法绘制：${where}${error.message}`;
}

async function requestImage(design, signal) {
  return fetch('/api/v1/seal', {
    method: 'POST',
    headers: {'Content-Type': 'application/json'},
    body: JSON.stringify(design),
    signal,
  });
}

// Draws the preview; a request still in flight is cancelled, and an answer that comes after a
// newer request began is dropped.
async function refreshPreview() {
  const sequence = ++page.sequence;
  if (page.inFlight) page.inFlight.abort();
  const controller = new AbortController();
  page.inFlight = controller;
  const design = currentDesign();
  const ratio = pixelRatio();
  const room = previewRoom(ratio);
  page.room = room;
  const resolution = previewResolution(design, ratio, room);
  const request = {...design, format: 'png', check: true, ...resolution};
  let response;
  try {
    response = await requestImage(request, controller.signal);
  } catch (error) {
    if (error.name !== 'AbortError' && sequence === page.sequence) {
      clearPreview('无法连接服务器');
      say('无法连接服务器，请检查网络或服务是否在运行。', true, true);
    }
    return;
  }
  if (sequence !== page.sequence) return;
  if (response.status === 503) {
    // Busy: asked again after the wait it names, unless a newer design came meanwhile.
    const seconds = retryAfter(response);
    say(`服务器忙，${seconds} 秒后重试…`, false, true);
    setTimeout(() => { if (sequence === page.sequence) refreshPreview(); }, seconds * 1000);
    return;
  }
  if (!response.ok) {
    const error = await errorOf(response);
    if (sequence !== page.sequence) return;
    clearPreview('无法绘制');
    say(describeError(error), true, true);
    markInvalid(error.key);
    return;
  }
  const blob = await response.blob();
  if (sequence !== page.sequence) return;
  if (page.previewUrl) URL.revokeObjectURL(page.previewUrl);
  page.previewUrl = URL.createObjectURL(blob);
  const preview = $('preview');
  // Shown at its CSS size: one image pixel to each of the screen's. Its paper is kept for the
  // next request; one that came out larger than the frame (its paper not the one guessed) is
  // asked again at the resolution that fits.
  preview.onload = () => {
    preview.style.width = `${preview.naturalWidth / ratio}px`;
    preview.style.height = 'auto'; // in proportion, however the frame narrows it
    const pixels = {width: preview.naturalWidth, height: preview.naturalHeight};
    if (resolution.dpi) {
      page.paper.mm = {width: pixels.width * 25.4 / resolution.dpi, height: pixels.height * 25.4 / resolution.dpi};
    } else {
      page.paper.canvas = {width: pixels.width / resolution.scale, height: pixels.height / resolution.scale};
    }
    // Asked again only when it does not fit, or when it could be more than a step larger:
    // a page's pixels round, and a dpi one higher may overflow by the pixel it gains.
    const better = previewResolution(design, ratio, room);
    const fits = pixels.width <= room.width && pixels.height <= room.height;
    const ample = better.dpi ? better.dpi > resolution.dpi * 1.02 : better.scale > resolution.scale;
    const other = better.dpi !== resolution.dpi || better.scale !== resolution.scale;
    if (sequence === page.sequence && other && (!fits || ample)) refreshPreview();
  };
  preview.src = page.previewUrl;
  const text = design['main-text'] || '';
  preview.alt = `印章预览：${text || '（无正文）'}`;
  preview.dataset.sequence = String(sequence);
  markInvalid(null);
  if (page.previewSaid) say('');
  const warnings = decodeURIComponent(response.headers.get('Seal-Warnings-Zh') || '');
  const notes = decodeURIComponent(response.headers.get('Seal-Notes-Zh') || '');
  const said = (notes ? `印文提示：${notes}。` : '') + (warnings ? `布局提示：${warnings}。` : '');
  $('warnings').textContent = said;
  preview.title = said;
}

function schedulePreview() {
  clearTimeout(page.timer);
  page.timer = setTimeout(refreshPreview, 150);
}

function fileNameOf(design, extension) {
  const base = (design['main-text'] || '印章').replace(/[\\/:*?"<>|\u0000-\u001f]/g, '').slice(0, 60) || '印章';
  return `${base}.${extension}`;
}

function offerDownload(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = element('a', {href: url, download: name});
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// The image at its true size: a design in pixels measures the diameter asked below the
// preview; one in millimetres its own.
function trueSizeRequest(format) {
  const design = currentDesign();
  const request = {...design, format};
  if (!inMillimetres(design)) request['diameter-mm'] = Number($('out-diameter').value) || 42;
  if (format !== 'pdf') request.dpi = Math.round(Number($('out-dpi').value) || 600);
  if (format !== 'pdf' && $('out-transparent').checked) request.transparent = true;
  return {design, request};
}

async function download(format) {
  const {design, request} = trueSizeRequest(format);
  say(`正在生成 ${format.toUpperCase()}…`);
  let response;
  try {
    response = await requestImage(request);
  } catch (error) {
    say('无法连接服务器，请检查网络或服务是否在运行。', true);
    return;
  }
  if (response.status === 503) {
    say(`服务器忙，请 ${retryAfter(response)} 秒后再试。`, true);
    return;
  }
  if (!response.ok) {
    const error = await errorOf(response);
    say(describeError(error), true);
    markInvalid(error.key);
    return;
  }
  offerDownload(await response.blob(), fileNameOf(design, format));
  say(`已下载 ${fileNameOf(design, format)}`);
}

async function copyImage() {
  if (!navigator.clipboard || typeof ClipboardItem === 'undefined') {
    say('此浏览器不允许网页复制图片（需要 https 或本机地址）；请用“下载 PNG”。', true);
    return;
  }
  const {request} = trueSizeRequest('png');
  try {
    const blob = requestImage(request).then(async response => {
      if (!response.ok) throw new Error(describeError(await errorOf(response)));
      return response.blob();
    });
    await navigator.clipboard.write([new ClipboardItem({'image/png': blob})]);
    say('图片已复制。');
  } catch (error) {
    say('复制失败：' + error.message, true);
  }
}

function saveDesign() {
  const design = currentDesign();
  const text = JSON.stringify(design, null, 4) + '\n';
  offerDownload(new Blob([text], {type: 'application/json'}), fileNameOf(design, 'json'));
  say(`已保存 ${fileNameOf(design, 'json')}`);
}

function resetFields() {
  for (const field of FIELDS) setField(field, defaultOf(field));
  $('f-form').value = '';
  page.kept = {};
}

// Opens a design file: every key a field shows fills it; the rest are kept as they were, so
// saving it again loses nothing.
function openDesign(text, name) {
  let design;
  try {
    design = JSON.parse(text);
  } catch (error) {
    say(`无法打开 ${name}：不是 JSON（${error.message}）`, true);
    return;
  }
  let note = '';
  if (Array.isArray(design)) {
    if (!design.length || typeof design[0] !== 'object' || design[0] === null) {
      say(`无法打开 ${name}：其中没有设计`, true);
      return;
    }
    note = `文件中有 ${design.length} 个设计，打开了第一个。`;
    design = design[0];
  }
  if (typeof design !== 'object' || design === null) {
    say(`无法打开 ${name}：不是设计文件`, true);
    return;
  }
  resetFields();
  // A design in millimetres keeps its lengths as written: no field here shows millimetres.
  const millimetres = design.unit !== undefined || design.form !== undefined;
  for (const [key, value] of Object.entries(design)) {
    const field = FIELDS.find(f => f.key === key);
    if (field && millimetres && field.pixels) {
      page.kept[key] = value;
    } else if (field) {
      setField(field, value);
    } else if (key === 'form') {
      if (page.forms.some(f => f.name === value)) $('f-form').value = value;
      else {
        const byAlias = page.forms.find(f => f.alias === value);
        if (byAlias) $('f-form').value = byAlias.name;
        else page.kept.form = value;
      }
    } else if (key === 'output') {
      note += '文件中的输出文件名不适用于网页，已略去。';
    } else {
      page.kept[key] = value;
    }
  }
  showForm();
  say(`已打开 ${name}。${note}`);
  refreshPreview();
}

async function load() {
  const [keys, defaults, forms] = await Promise.all([
    fetch('/api/v1/keys').then(r => r.json()),
    fetch('/api/v1/defaults').then(r => r.json()),
    fetch('/api/v1/forms').then(r => r.json()),
  ]);
  GROUPS = groupsOf(keys.keys);
  FIELDS = GROUPS.flatMap(group => group.fields);
  COLOURS = keys.keys.find(key => key.key === 'color').choices.map(choice => [choice.value, choice.label]);
  buildForm();
  page.defaults = defaults;
  page.forms = forms.forms;
  const select = $('f-form');
  select.append(element('option', {value: '', text: '自定义（像素）'}));
  for (const form of page.forms) select.append(element('option', {value: form.name, text: form.name}));
  resetFields();
  showForm();

  $('design').addEventListener('input', schedulePreview);
  $('design').addEventListener('change', schedulePreview);
  $('f-form').addEventListener('change', () => {
    const form = chosenForm();
    if (form) {
      // The form's own face and line, as the desktop program sets them.
      setField(FIELDS.find(f => f.key === 'style'), form.face);
      setField(FIELDS.find(f => f.key === 'star'), form.star);
      // The lines start empty, as in the desktop program: the last seal's inscriptions are
      // not this form's texts; the form's own line is printed.
      for (const key of FORM_TEXTS) setField(FIELDS.find(f => f.key === key), '');
      if (form.prints) setField(FIELDS.find(f => f.key === 'sub-text1'), form.prints);
    }
    if (Object.keys(page.kept).length) {
      // The lengths of the design opened belong to it, not to the form now chosen.
      page.kept = {};
      say(form ? `已改用${form.name}的尺寸；打开的设计中的长度已略去。`
               : '已改为像素设计；打开的设计中以毫米计的长度已略去。');
    }
    showForm();
  });
  $('design').addEventListener('submit', event => event.preventDefault());
  for (const format of ['png', 'svg', 'pdf']) {
    $('download-' + format).addEventListener('click', () => download(format));
  }
  $('copy-image').addEventListener('click', copyImage);
  $('save-design').addEventListener('click', saveDesign);
  $('open-design').addEventListener('click', () => $('design-file').click());
  $('design-file').addEventListener('change', async event => {
    const file = event.target.files[0];
    event.target.value = '';
    if (!file) return;
    if (file.size > 1 << 20) {
      say(`无法打开 ${file.name}：文件太大`, true);
      return;
    }
    openDesign(await file.text(), file.name);
  });
  refreshPreview();
}

// A frame that grows or shrinks (the window resized, a phone turned) is drawn for again.
let resizeTimer = 0;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => {
    const room = previewRoom(pixelRatio());
    if (page.room && (room.width !== page.room.width || room.height !== page.room.height)) refreshPreview();
  }, 200);
});

document.addEventListener('DOMContentLoaded', () => {
  load().catch(error => say('页面无法启动：' + error.message, true));
});
