// The calculator's web page in Debian's headless Chromium, used as a person
// would: the screen read from the canvas's pixels, keys typed into the
// focused canvas, message boxes answered by keys and the mouse. Chromium is
// driven through its DevTools protocol on a pipe (no other package).
//
//   node tests/web/page_test.mjs BUILD_WEB REFERENCE_PICTURE_PROGRAM NATIVE_PROGRAM [PART]
//
// With PART, only the checks whose names hold it run.
//
// The batch page's table is compared with the native command's
// (NATIVE_PROGRAM compute) on the same files, byte for byte and cell by
// cell, and its plots file by file. The site is also checked installable,
// offline after a first visit (with its server stopped), replaced by a new
// build, and typed on by a tap under a phone's emulation.
//
// Every check waits for its condition with a generous deadline: the page
// starts a WebAssembly runtime with eight workers on a loaded machine.
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync, copyFileSync, cpSync, appendFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname, extname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const [buildFolder, referenceProgram, nativeProgram, namePart = ''] = process.argv.slice(2);
if (!buildFolder || !referenceProgram || !nativeProgram) {
  console.error('usage: node tests/web/page_test.mjs BUILD_WEB REFERENCE_PICTURE_PROGRAM NATIVE_PROGRAM');
  process.exit(2);
}
const sourceRoot = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
// The pages' own files, which the web build gathers in site/.
const siteFolder = join(buildFolder, 'site');
const deadline = 60000;

// ==== The worked dialogues (as tests/e2e/worked_dialogues.h) ==================

const workedDialogues = [
  { n: '2', h: '1', b: '2', z: '1', v: ['1', '1'], y: ['0', '1'], result: '        1.00     1.00    1.00  ' },
  { n: '5', h: '1.2', b: '3', z: '1.5', v: ['0.5', '0.7', '0.8', '0.85', '0.9'], y: ['0.1', '0.3', '0.6', '0.9', '1.2'],
    result: '        0.75     1.17    1.07  ' },
];

// ==== The screen reader ======================================================
// Each 8 x 16 cell of the canvas matched against the built-in glyphs
// (display/glyph_data.inc); where glyphs look alike the printable ASCII one wins.

function glyphTable() {
  const source = readFileSync(join(sourceRoot, 'display', 'glyph_data.inc'), 'utf8');
  const body = source.slice(source.indexOf('glyph_rows_8x16'));
  const bytes = body.slice(body.indexOf('{') + 1, body.indexOf('};')).replace(/\/\/[^\n]*/g, '')
    .split(',').map((text) => text.trim()).filter((text) => text !== '').map(Number);
  const table = new Map();
  const add = (character) => {
    const key = bytes.slice(character * 16, character * 16 + 16).join(',');
    if (!table.has(key)) table.set(key, String.fromCharCode(character));
  };
  for (let c = 32; c < 127; ++c) add(c);
  for (let c = 0; c < 256; ++c) add(c);
  return table;
}
const glyphs = glyphTable();

// Rows of text from RGBA pixels of 640 x 400; '\x01' where a cell is no glyph.
function readScreen(pixels) {
  const at = (x, y) => pixels.readUInt32BE((y * 640 + x) * 4);
  const rows = [];
  for (let row = 0; row < 25; ++row) {
    let text = '';
    for (let column = 0; column < 80; ++column) {
      const colours = [];
      for (let y = 0; y < 16; ++y) {
        for (let x = 0; x < 8; ++x) {
          const colour = at(column * 8 + x, row * 16 + y);
          if (!colours.includes(colour)) colours.push(colour);
        }
      }
      let character = '\x01';
      if (colours.length === 1) character = ' ';
      for (const lit of colours.length === 2 ? [1, 0] : []) {
        const mask = [];
        for (let y = 0; y < 16; ++y) {
          let bits = 0;
          for (let x = 0; x < 8; ++x) if (at(column * 8 + x, row * 16 + y) === colours[lit]) bits |= 0x80 >> x;
          mask.push(bits);
        }
        const found = glyphs.get(mask.join(','));
        if (found !== undefined) {
          character = found;
          break;
        }
      }
      text += character;
    }
    rows.push(text);
  }
  return rows;
}

// ==== Chromium over the DevTools pipe ========================================

class Browser {
  constructor() {
    this.profile = mkdtempSync(join(tmpdir(), 'page-test-'));
    this.process = spawn('/usr/bin/chromium', [
      '--headless=new', '--no-sandbox', '--remote-debugging-pipe', `--user-data-dir=${this.profile}`,
      '--no-first-run', '--no-default-browser-check', '--disable-gpu', '--window-size=800,600', 'about:blank',
    ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    this.errorOutput = '';
    this.process.stderr.on('data', (data) => { this.errorOutput = (this.errorOutput + data).slice(-4000); });
    this.writer = this.process.stdio[3];
    this.pending = new Map();
    this.nextId = 1;
    this.events = [];
    let buffered = '';
    this.process.stdio[4].on('data', (data) => {
      buffered += data.toString('utf8');
      let end;
      while ((end = buffered.indexOf('\0')) >= 0) {
        this.receive(JSON.parse(buffered.slice(0, end)));
        buffered = buffered.slice(end + 1);
      }
    });
  }

  receive(message) {
    if (message.id !== undefined && this.pending.has(message.id)) {
      const { resolve, reject, method } = this.pending.get(message.id);
      this.pending.delete(message.id);
      if (message.error) reject(new Error(`${method}: ${message.error.message}`));
      else resolve(message.result);
    } else if (message.method) {
      this.events.push(message);
    }
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.writer.write(JSON.stringify(message) + '\0');
    });
  }

  // Asks Chromium to close and waits for it; its helper processes may
  // still be leaving the profile folder for a moment.
  async close() {
    const ended = new Promise((resolve) => this.process.once('exit', resolve));
    await Promise.race([this.send('Browser.close').catch(() => {}), ended]);
    const killer = setTimeout(() => this.process.kill('SIGKILL'), 30000);
    await ended;
    clearTimeout(killer);
    rmSync(this.profile, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
  }
}

// One tab with the page.
class Page {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
  }

  static async open(browser) {
    const { targetId } = await browser.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await browser.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(browser, sessionId);
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    return page;
  }

  send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }

  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true });
    if (result.exceptionDetails) throw new Error(`${expression}: ${result.exceptionDetails.text}`);
    return result.result.value;
  }

  // Uncaught errors and console errors of the page since it was opened.
  errors() {
    return this.browser.events.filter((event) => event.sessionId === this.sessionId &&
      (event.method === 'Runtime.exceptionThrown' ||
       (event.method === 'Runtime.consoleAPICalled' && event.params.type === 'error')))
      .map((event) => JSON.stringify(event.params).slice(0, 300));
  }

  async load(url) {
    await this.send('Page.navigate', { url });
    await waitFor('the program running with a frame on the canvas', () =>
      this.evaluate("document.body.dataset.state === 'running' && Number(document.getElementById('screen').dataset.frames || 0) > 0"));
  }

  // The batch page, ready for files.
  async loadBatch(url) {
    await this.send('Page.navigate', { url: url + 'batch.html' });
    await waitFor('the batch command loaded', () => this.evaluate("document.body.dataset.state === 'ready'"));
  }

  // Files chosen in the batch page's file input, as a person chooses them.
  async chooseFiles(paths) {
    const { root } = await this.send('DOM.getDocument');
    const { nodeId } = await this.send('DOM.querySelector', { nodeId: root.nodeId, selector: '#files' });
    await this.send('DOM.setFileInputFiles', { nodeId, files: paths });
  }

  async pixels() {
    const base64 = await this.evaluate(`(() => {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
      return canvas.width === 640 && canvas.height === 400 ? btoa(text) : '';
    })()`);
    return Buffer.from(base64, 'base64');
  }

  async screen() {
    const pixels = await this.pixels();
    return pixels.length === 640 * 400 * 4 ? readScreen(pixels) : [];
  }

  async dump() { return (await this.screen()).map((row) => `|${row}|`).join('\n'); }

  async waitForRow(prefix) {
    let row = 0;
    await waitFor(`a row starting "${prefix}"`, async () => {
      row = (await this.screen()).findIndex((text) => text.startsWith(prefix)) + 1;
      return row > 0;
    }, () => this.dump());
    return row;
  }

  // One key pressed and released, as a keyboard reports it.
  async key(key, { code = '', text = undefined, keyCode = 0, modifiers = 0 } = {}) {
    const typed = text !== undefined ? text : (key.length === 1 ? key : '');
    const common = { key, code, windowsVirtualKeyCode: keyCode, modifiers };
    await this.send('Input.dispatchKeyEvent', { type: typed ? 'keyDown' : 'rawKeyDown', text: typed || undefined, ...common });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
  }

  // Keys typed as a keyboard types them, or with onScreenKeyboard as a
  // phone's does: characters as text alone, Enter as a key.
  async type(text) {
    for (const character of text) {
      if (character === '\n') await this.key('Enter', { code: 'Enter', text: '\r', keyCode: 13 });
      else if (this.onScreenKeyboard) await this.send('Input.insertText', { text: character });
      else await this.key(character, { keyCode: character.toUpperCase().charCodeAt(0) });
    }
  }

  async enter(value, nextPrompt = '') {
    await this.type(value + '\n');
    if (nextPrompt) await this.waitForRow(nextPrompt);
  }

  // N, H, B and Z, then the velocities, then the heights; each value after its prompt.
  async dialogue({ n, h, b, z, v, y }) {
    await this.enter(n, 'H=? ');
    await this.enter(h, 'B=? ');
    await this.enter(b, 'Z=? ');
    await this.enter(z, 'ENTRE COM OS VALORES DAS VELOCIDADES');
    for (let i = 0; i < v.length; ++i) {
      await this.waitForRow(`V( ${i + 1} )=? `);
      await this.enter(v[i]);
    }
    for (let i = 0; i < y.length; ++i) {
      await this.waitForRow(`Y( ${i + 1} )=? `);
      await this.enter(y[i]);
    }
  }

  box() {
    return this.evaluate(`(() => {
      const box = document.getElementById('box');
      return { open: !box.hidden, caption: document.getElementById('box-caption').textContent,
               text: document.getElementById('box-text').textContent,
               buttons: [...box.querySelectorAll('button')].map((button) => button.textContent) };
    })()`);
  }

  async click(selector) {
    const { x, y } = await this.evaluate(`(() => {
      const rect = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
    })()`);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.send('Input.dispatchMouseEvent', { type, x, y, button: 'left', clickCount: 1 });
    }
  }

  state() { return this.evaluate('document.body.dataset.state'); }
}

// A look that fails (the page is between two documents) counts as not yet.
async function waitFor(what, condition, describe = async () => '') {
  const end = Date.now() + deadline;
  let failure = '';
  for (;;) {
    try {
      if (await condition()) return;
    } catch (error) {
      failure = `\nlast failed look: ${error.message}`;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${failure}\n${await describe().catch(() => '')}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

function check(ok, what) {
  if (!ok) throw new Error(what);
}

// ==== The checks =============================================================

const title = [
  'PROGRAMA PARA O CALCULO DA VELOCIDADE MEDIA E DOS COEFICIENTES',
  'DE CORIOLIS E BOUSSINESQ EM UM PERFIL DE VELOCIDADE DE UM ESCOAMENTO',
  'EM UM CANAL TRAPEZOIDAL OU PARA UMA LARGURA DE FUNDO GRANDE PARA UM',
  'ESCOAMENTO BIDIMENSIONAL',
  '',
  '',
  'ENTRE COM O NUMERO DE PONTOS DO PERFIL DE VELOCIDADE',
];
const padded = (text) => text + ' '.repeat(80 - text.length);

const checks = {
  async 'shows the title screen and asks for N'(page) {
    await page.waitForRow('N=? ');
    const rows = await page.screen();
    for (const [i, line] of title.entries()) check(rows[i] === padded(line), `row ${i + 1} is "${rows[i]}"`);
    check(rows[7].startsWith('N=? '), `row 8 is "${rows[7]}"`);
  },

  async 'refuses a letter at N and shows the digit typed after it'(page) {
    await page.waitForRow('N=? ');
    const before = await page.screen();
    await page.type('a');
    await page.type('7');
    await page.waitForRow('N=? 7');
    const after = await page.screen();
    // Row 8 holds "N=? 7" and the cursor (one cell that may read as no glyph).
    check(after[7].slice(0, 5) === 'N=? 7' && after[7].slice(6).trim() === '', `row 8 is "${after[7]}"`);
    for (let row = 0; row < 25; ++row) {
      if (row !== 7) check(after[row] === before[row], `row ${row + 1} changed: "${after[row]}"`);
    }
  },

  async 'gives the result line of the first worked dialogue, and a key ends the program'(page) {
    const worked = workedDialogues[0];
    await page.waitForRow('N=? ');
    await page.dialogue(worked);
    const prompt = await page.waitForRow('Press any key to continue');
    check(prompt === 25, `the closing prompt is on row ${prompt}`);
    const rows = await page.screen();
    const heading = rows.findIndex((row) => row.startsWith('     VEL MEDIA   ALFA    BETA')) + 1;
    check(heading > 0, `no heading\n${await page.dump()}`);
    check(rows[heading].startsWith('       (m/s)'), `units row is "${rows[heading]}"`);
    check(rows[heading + 1].startsWith(worked.result), `result row is "${rows[heading + 1]}"`);

    await page.type('x');
    await waitFor('the end of the program on the page', async () => (await page.state()) === 'ended');
    await page.click('#start-again');
    await waitFor('a fresh start', async () => (await page.state()) === 'running');
    await page.waitForRow('N=? ');
  },

  async 'gives the result line of the second worked dialogue on a canvas equal to the native picture'(page) {
    const worked = workedDialogues[1];
    await page.waitForRow('N=? ');
    await page.dialogue(worked);
    await page.waitForRow('Press any key to continue');
    const rows = await page.screen();
    const heading = rows.findIndex((row) => row.startsWith('     VEL MEDIA   ALFA    BETA')) + 1;
    check(heading > 0 && rows[heading + 1].startsWith(worked.result), `no result line "${worked.result}"\n${await page.dump()}`);

    const referenceFile = join(tmpdir(), `reference-picture-${process.pid}.rgba`);
    execFileSync(referenceProgram, [referenceFile], { stdio: 'inherit', timeout: 120000 });
    const reference = readFileSync(referenceFile);
    rmSync(referenceFile);
    const canvas = await page.pixels();
    check(canvas.length === reference.length, `canvas ${canvas.length} bytes, native picture ${reference.length}`);
    let differing = 0;
    for (let i = 0; i < canvas.length; i += 4) if (canvas.readUInt32BE(i) !== reference.readUInt32BE(i)) ++differing;
    console.log(`    canvas against the native picture: ${differing} differing pixels of ${canvas.length / 4}`);
    check(differing === 0, `${differing} pixels differ from the native picture`);
  },

  async 'ends the program at Ctrl+Pause, which is Break'(page) {
    await page.waitForRow('N=? ');
    await page.key('Pause', { code: 'Pause', keyCode: 19, modifiers: 2 });
    await waitFor('the end of the program after Break', async () => (await page.state()) === 'ended');
  },

  async 'holds the program at the Pause button until a key, which only ends the pause'(page) {
    await page.waitForRow('N=? ');
    await page.click('#pause');
    await page.type('5');  // ends the pause and is consumed
    await page.type('7');
    await page.waitForRow('N=? 7');
    check(!(await page.screen())[7].startsWith('N=? 57'), 'the key that ended the pause was typed');
  },

  async 'shows the canvas full screen at Alt+Enter and back at the next'(page) {
    await page.type('3');
    await page.waitForRow('N=? 3');
    const fullScreen = () => page.evaluate("document.fullscreenElement === document.getElementById('screen')");
    const altEnter = () => page.key('Enter', { code: 'Enter', text: '\r', keyCode: 13, modifiers: 1 });
    await altEnter();
    await waitFor('the canvas in full screen', fullScreen);
    await altEnter();
    await waitFor('the page back from full screen', async () => !(await fullScreen()));
    // Enter with Alt is no Enter for the line: N is still being typed.
    const rows = await page.screen();
    check(rows[7].startsWith('N=? 3') && rows[7].slice(6).trim() === '' && rows[8].trim() === '',
          `Alt+Enter reached the line\n${await page.dump()}`);
  },

  async 'shows the error dialog with its buttons: Escape does nothing, Y goes on, the mouse on No ends'(page) {
    await page.waitForRow('N=? ');
    const heights = Array.from({ length: 12 }, (_, i) => `${i}.1`);
    await page.dialogue({ n: '12', h: '12', b: '1', z: '0', v: Array(12).fill('1'), y: heights });
    await waitFor('the error box', async () => (await page.box()).open);
    const box = await page.box();
    check(box.caption === 'Unhandled Error #9', `caption "${box.caption}"`);
    check(/^Line:\d+\nSubscript out of range\nContinue\?$/.test(box.text), `text "${box.text}"`);
    check(box.buttons.join(',') === 'Yes,No', `buttons ${box.buttons}`);

    await page.key('Escape', { code: 'Escape', keyCode: 27 });
    check((await page.box()).open, 'Escape closed the Yes/No box');
    check((await page.state()) === 'running', 'Escape ended the program');

    await page.key('y', { code: 'KeyY', keyCode: 89 });
    // Yes goes on to the next failing statement: the box comes again.
    await waitFor('the second error box', async () => (await page.box()).open);
    check((await page.state()) === 'running', 'the program ended after Yes');
    await page.click('#box-buttons button[data-answer="7"]');
    await waitFor('the end of the program after No', async () => (await page.state()) === 'ended');
  },
};

// On a server that sends no headers (static hosting), the page installs
// its service worker, which adds them, and runs under it.
const staticHostingChecks = {
  async 'runs on static hosting through its service worker'(page) {
    check(await page.evaluate('window.crossOriginIsolated'), 'the page is not cross-origin isolated');
    check(await page.evaluate('navigator.serviceWorker.controller !== null'), 'no service worker controls the page');
    await page.waitForRow('N=? ');
  },
};

// The batch page against the native command on the same files: the CSV
// offered for download byte for byte, the messages, the exit status and
// one plot per profile.
const batchFolder = mkdtempSync(join(tmpdir(), 'batch-test-'));
copyFileSync(join(sourceRoot, 'tests', 'compute', 'field_verticals.csv'), join(batchFolder, 'field_verticals.csv'));
writeFileSync(join(batchFolder, 'bad.csv'), 'profile,H,B,Z,Y,V\nP1,1.2,3,1.5,0.1,0.5\nP1,,,,0.6,fast\n');
// More profiles than the command computes in one batch (1,024): its batches follow each other.
writeFileSync(join(batchFolder, 'many.csv'), 'profile,H,B,Z,Y,V\n' + Array.from({ length: 1100 }, (_, profile) =>
  Array.from({ length: 16 }, (_, point) => `P${profile},1.6,2.5,1,${(0.1 * (point + 1)).toFixed(1)},${(0.2 + 0.01 * point + 0.001 * (profile % 97)).toFixed(3)}`).join('\n')).join('\n') + '\n');
// Files as spreadsheets save them (as tests/compute/batch_command.sh has
// them): the command's CSV keeps the first file's semicolons and decimal
// commas, and quotes a name that holds its separator or a quote.
const portuguese = 'Perfil;L\u00e2mina (m);Largura do fundo (m);Talude;Profundidade do ponto (cm);Velocidade (m/s)\r\n' +
  '"Se\u00e7\u00e3o 1; margem ""E""";1,2;3;1,5;0;0,9\r\n"Se\u00e7\u00e3o 1; margem ""E""";1,2;3;1,5;110;0,5\r\n' +
  'Se\u00e7\u00e3o 2;1,2;3;1,5;0;0,9\r\nSe\u00e7\u00e3o 2;1,2;3;1,5;60;0,8\r\nSe\u00e7\u00e3o 2;1,2;3;1,5;110;0,5\r\n';
writeFileSync(join(batchFolder, 'campo.csv'), Buffer.from('sep=;\r\n' + portuguese, 'latin1'));
writeFileSync(join(batchFolder, 'campo16.csv'), Buffer.concat([Buffer.from([0xFF, 0xFE]), Buffer.from(portuguese, 'utf16le')]));
writeFileSync(join(batchFolder, 'points.csv'), 'profile;H;B;Z;Y;V\r\nP1;1.2;3;1.5;0.1;0.5\r\nP1;;;;0.6;0.8\r\n');
writeFileSync(join(batchFolder, 'quoted.csv'), 'profile,H,B,Z,Y,V\n"P1, left ""bank""",1.2,3,1.5,0.1,0.5\n"P1, left ""bank""",,,,0.6,0.8\n');
copyFileSync(join(sourceRoot, 'tests', 'compute', 'river_section.csv'), join(batchFolder, 'river_section.csv'));
writeFileSync(join(batchFolder, 'rio.csv'), Buffer.from('sep=;\r\nSe\u00e7\u00e3o;Estaca (m);Profundidade (m);Profundidade do ponto (m);Velocidade (m/s)\r\n' +
  'Rio;0;0;;\r\nRio;1;0,6;0,36;0,31\r\nRio;2,5;1,2;0,96;0,42\r\nRio;2,5;1,2;0,24;0,58\r\nRio;4;1,5;0,6;0,66\r\n' +
  'Rio;5,5;1,1;0,55;0,5\r\nRio;7;0;;\r\n', 'latin1'));
const batchCases = [
  { name: 'the default extension', files: ['field_verticals.csv'], options: {} },
  { name: 'a Portuguese sheet: Windows-1252, sep=;, decimal commas, CRLF, quoted names', files: ['campo.csv'], options: {},
    separator: ';' },
  { name: 'a UTF-16 sheet with semicolons, then a comma file', files: ['campo16.csv', 'field_verticals.csv'], options: {},
    separator: ';' },
  { name: 'semicolons with decimal points, then a comma file with quoted names', files: ['points.csv', 'quoted.csv'],
    options: {}, separator: ',' },
  { name: 'the extension options', files: ['field_verticals.csv'], options: { top: 'constant', bottom: 'none', exponent: '1/7' } },
  { name: 'cross-sections', files: ['river_section.csv'], options: { section: true } },
  { name: "cross-sections with each vertical's row and the extension options", files: ['river_section.csv'],
    options: { section: true, verticals: true, top: 'constant', exponent: '1/7' } },
  { name: 'a Portuguese sheet of a cross-section with its verticals', files: ['rio.csv'],
    options: { section: true, verticals: true }, separator: ';' },
  { name: 'a bad file beside a good one', files: ['bad.csv', 'field_verticals.csv'], options: { top: 'none' } },
  { name: 'a file longer than one batch', files: ['many.csv'], options: {} },
];

// The cells of a CSV text with the given separator, each field quoted or
// not (no field of the command's holds a line end: its inputs' lines are
// records).
function csvCells(text, separator) {
  const field = new RegExp(`"((?:[^"]|"")*)"|[^"${separator}\\n]*`, 'y');
  return text.split('\n').filter((line) => line !== '').map((line) => {
    const cells = [];
    field.lastIndex = 0;
    for (;;) {
      const found = field.exec(line);
      cells.push(found[1] !== undefined ? found[1].replaceAll('""', '"') : found[0]);
      if (field.lastIndex >= line.length || line[field.lastIndex] !== separator) return cells;
      field.lastIndex += 1;
      if (field.lastIndex === line.length) return [...cells, ''];
    }
  });
}

function batchCheck({ files, options, separator = ',' }) {
  return async (page) => {
    // A switch (true) is a checked box on the page and a bare option on the command line.
    for (const [id, value] of Object.entries(options)) {
      await page.evaluate(`document.getElementById('${id}').${value === true ? 'checked' : 'value'} = ${JSON.stringify(value)}`);
    }
    await page.chooseFiles(files.map((file) => join(batchFolder, file)));
    await waitFor('the table', () => page.evaluate("document.body.dataset.state === 'done'"), async () =>
      `state ${await page.evaluate('document.body.dataset.state')}, ${await page.evaluate("document.getElementById('message').textContent")}\n${page.errors().join('\n')}`);
    const shown = await page.evaluate(`(async () => ({
      table: await (await fetch(document.getElementById('download').href)).text(),
      messages: document.getElementById('messages').textContent,
      status: Number(document.body.dataset.status),
      plots: document.querySelectorAll('#plots img').length,
      rows: document.querySelectorAll('#table tr').length,
      cells: [...document.querySelectorAll('#table tr')].map((row) => [...row.cells].map((cell) => cell.textContent)),
      plotFiles: document.querySelectorAll('#plots figure').length > 20 ? [] : await Promise.all(
        [...document.querySelectorAll('#plots figure')].map(async (figure) =>
          [figure.querySelector('a').textContent, await (await fetch(figure.querySelector('img').src)).text()])),
    }))()`);
    const plotFolder = mkdtempSync(join(tmpdir(), 'native-plots-'));
    const native = spawnSync(resolve(nativeProgram), ['compute', '--format=csv', `--plot=${plotFolder}`,
      ...Object.entries(options).map(([id, value]) => (value === true ? `--${id}` : `--${id}=${value}`)), ...files],
    { cwd: batchFolder, encoding: 'utf8' });
    check(shown.table === native.stdout, `the table differs from the native one:\n${shown.table}\n---\n${native.stdout}`);
    check(shown.messages === native.stderr, `the messages differ: "${shown.messages}" against "${native.stderr}"`);
    check(shown.status === native.status, `status ${shown.status} against ${native.status}`);
    const cells = csvCells(native.stdout, separator);
    check(cells[0].length > 5 && cells.every((row) => row.length === cells[0].length),
          `the native CSV does not split on "${separator}" into rows of one length`);
    check(JSON.stringify(shown.cells) === JSON.stringify(cells),
          `the table's cells differ from the native CSV's:\n${JSON.stringify(shown.cells)}\n---\n${JSON.stringify(cells)}`);
    // A plot for each profile or section: a name (with its file, when the table names files) on one row or more.
    const named = cells[0][0] === 'file' ? 2 : 1;
    const names = new Set(cells.slice(1).map((row) => JSON.stringify(row.slice(0, named))));
    check(shown.rows === cells.length && shown.plots === names.size, `${shown.rows} table rows and ${shown.plots} plots for ${names.size} profiles or sections`);
    // Each plot is the native command's file, byte for byte.
    for (const [name, text] of shown.plotFiles) {
      check(text === readFileSync(join(plotFolder, name), 'utf8'), `the plot ${name} differs from the native one`);
    }
    rmSync(plotFolder, { recursive: true, force: true });
  };
}
const batchChecks = Object.fromEntries(batchCases.map((entry) => [`the batch page: ${entry.name}`, batchCheck(entry)]));

// ==== Touch ==================================================================
// A phone as Chromium emulates one: 412 pixels wide, touch only.

async function loadOnPhone(page, address) {
  await page.send('Emulation.setDeviceMetricsOverride', { width: 412, height: 915, deviceScaleFactor: 2, mobile: true });
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await page.load(address);
}

const screenBox = `(() => {
  const screen = document.getElementById('screen').getBoundingClientRect();
  const pause = document.getElementById('pause').getBoundingClientRect();
  return { width: screen.width, height: screen.height, x: screen.x + screen.width / 2, y: screen.y + screen.height / 2,
           pauseRight: pause.right, viewport: document.documentElement.clientWidth };
})()`;

const touchChecks = {
  async 'on a phone: the screen fits the width, a tap brings up a text field, the worked dialogue typed on it'(page) {
    const phone = await page.evaluate(screenBox);
    check(phone.width === phone.viewport - 32 && Math.abs(phone.height * 640 - phone.width * 400) < 640,
          `the screen is ${phone.width} x ${phone.height} in a page ${phone.viewport} wide`);
    check(phone.pauseRight <= phone.viewport, `the Pause button ends at ${phone.pauseRight}, past the page's width`);
    const fieldFocused = "document.activeElement === document.getElementById('touch-keys')";
    check(!(await page.evaluate(fieldFocused)) && await page.evaluate("document.getElementById('touch-keys').hidden"),
          'the text field is there before a tap');
    await page.waitForRow('N=? ');
    await page.send('Input.synthesizeTapGesture', { x: phone.x, y: phone.y, gestureSourceType: 'touch' });
    await waitFor('the text field focused by the tap', () => page.evaluate(fieldFocused));

    page.onScreenKeyboard = true;
    // A numeric keypad's comma is refused as a key typed on the window is; Backspace is a key.
    await page.type(',9');
    await page.waitForRow('N=? 9');
    await page.key('Backspace', { code: 'Backspace', keyCode: 8 });
    await waitFor('the 9 erased', async () => {
      const row = (await page.screen())[7];
      return row.startsWith('N=? ') && row.slice(5).trim() === '' && row[4] !== '9';
    }, () => page.dump());
    await page.dialogue(workedDialogues[1]);
    await page.waitForRow('Press any key to continue');
    check((await page.screen()).some((row) => row.startsWith(workedDialogues[1].result)), `no result line\n${await page.dump()}`);

    await page.send('Emulation.clearDeviceMetricsOverride');
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: false });
    await waitFor('the screen at 640 x 400 on a wide page', async () => {
      const wide = await page.evaluate(screenBox);
      return wide.width === 640 && wide.height === 400;
    }, async () => JSON.stringify(await page.evaluate(screenBox)));
  },
};

// ==== Installed and offline ==================================================

const offlineReady = "document.body.dataset.offline === 'ready'";

// The manifest as Chromium reads it, its icons at their stated sizes, and
// nothing that keeps Chromium from offering to install the site.
const installChecks = {
  async 'offers itself for installing: the manifest and its icons served, no installability errors'(page) {
    const manifest = await page.send('Page.getAppManifest');
    check(manifest.errors.length === 0, `the manifest's errors: ${JSON.stringify(manifest.errors)}`);
    const data = JSON.parse(manifest.data);
    check(data.name && data.short_name && data.start_url && data.theme_color && data.display === 'standalone',
          `the manifest lacks a name, a short name, a start, a theme colour or display standalone: ${manifest.data}`);
    const icons = data.icons.map((icon) => ({ src: new URL(icon.src, manifest.url).href, sizes: icon.sizes }));
    const drawn = await page.evaluate(`Promise.all(${JSON.stringify(icons)}.map(async ({ src }) => {
      const bitmap = await createImageBitmap(await (await fetch(src)).blob());
      return bitmap.width + 'x' + bitmap.height;
    }))`);
    check(JSON.stringify(drawn) === JSON.stringify(['192x192', '512x512']) &&
          JSON.stringify(icons.map((icon) => icon.sizes)) === JSON.stringify(drawn), `the icons are ${drawn} for ${JSON.stringify(icons)}`);
    let errors = [];
    await waitFor('no installability errors', async () => {
      errors = (await page.send('Page.getInstallabilityErrors')).installabilityErrors;
      return errors.length === 0;
    }, async () => JSON.stringify(errors));
  },
};

// Each of these serves a site of its own and loads the page itself.
const offlineChecks = {
  async 'opens and computes with the server stopped, after a first visit: the calculator and the batch page'(page) {
    const server = await startSiteServer(siteFolder);
    try {
      await page.load(server.url);
      await waitFor('a copy of the site for use offline', () => page.evaluate(offlineReady));
    } finally {
      await server.stop();
    }
    await page.load(server.url);
    check(await page.evaluate('navigator.serviceWorker.controller !== null'), 'no service worker serves the page');
    await page.waitForRow('N=? ');
    await page.dialogue(workedDialogues[1]);
    await page.waitForRow('Press any key to continue');
    check((await page.screen()).some((row) => row.startsWith(workedDialogues[1].result)), `no result line\n${await page.dump()}`);
    await page.loadBatch(server.url);
    await batchCheck(batchCases.find((entry) => entry.files[0] === 'campo.csv'))(page);
  },

  async 'takes a new build on the next visit and drops the old copy'(page) {
    const folder = mkdtempSync(join(tmpdir(), 'site-copy-'));
    cpSync(siteFolder, folder, { recursive: true });
    const server = await startSiteServer(folder);
    try {
      const cacheNames = () => page.evaluate('caches.keys()');
      await page.load(server.url);
      await waitFor('a copy of the site for use offline', () => page.evaluate(offlineReady));
      const first = await cacheNames();
      check(first.length === 1, `the caches after a first visit: ${first}`);
      // The next build: another style sheet, so another worker.
      appendFileSync(join(folder, 'page.css'), '/* the next build */\n');
      const worker = readFileSync(join(folder, 'isolation.js'), 'utf8');
      const version = first[0].replace(/^velocity_profile-/, '');
      check(worker.includes(`'${version}'`), `the worker does not name its cache's version ${version}`);
      writeFileSync(join(folder, 'isolation.js'), worker.replace(`'${version}'`, "'next'"));
      await page.load(server.url);
      await waitFor("the next build's copy in place of the first's", async () =>
        JSON.stringify(await cacheNames()) === '["velocity_profile-next"]', async () => JSON.stringify(await cacheNames()));
      await page.load(server.url);
      const style = await page.evaluate("fetch('page.css').then((response) => response.text())");
      check(style.endsWith('/* the next build */\n'), "the page still has the first build's style sheet");
    } finally {
      await server.stop();
      rmSync(folder, { recursive: true, force: true });
    }
  },
};

// tools/serve_web.py serving FOLDER: its address, and stop(), which ends
// the server and with it every connection.
async function startSiteServer(folder) {
  const server = spawn('python3', [join(sourceRoot, 'tools', 'serve_web.py'), folder, '0'],
                       { stdio: ['ignore', 'pipe', 'ignore'] });
  const ended = new Promise((resolve) => server.once('exit', resolve));
  const address = await new Promise((resolve, reject) => {
    let output = '';
    server.stdout.on('data', (data) => {
      output += data;
      const found = output.match(/http:\/\/\S+\//);
      if (found) resolve(found[0]);
    });
    ended.then((code) => reject(new Error(`the server ended with ${code}`)));
  });
  return { url: address, stop: () => { server.kill(); return ended; } };
}

// The release bundle (tools/web.sh --bundle) unpacked: the site's files
// alone, byte for byte, which run from a plain static server.
const bundleChecks = {
  async 'the release bundle holds the site and runs from a plain static server'(page) {
    const bundles = readdirSync(buildFolder).filter((name) => /^velocity_profile-web-.+\.zip$/.test(name));
    check(bundles.length === 1, `bundles in ${buildFolder}: ${bundles} (tools/web.sh --bundle writes one)`);
    const folder = mkdtempSync(join(tmpdir(), 'bundle-'));
    try {
      execFileSync('unzip', ['-q', join(buildFolder, bundles[0]), '-d', folder]);
      const unpacked = join(folder, bundles[0].slice(0, -'.zip'.length));
      const names = readdirSync(unpacked).sort();
      check(JSON.stringify(names) === JSON.stringify(readdirSync(siteFolder).sort()), `the bundle holds ${names}`);
      for (const name of names) {
        check(readFileSync(join(unpacked, name)).equals(readFileSync(join(siteFolder, name))), `the bundle's ${name} is not the site's`);
      }
      const server = await startStaticServer(unpacked);
      try {
        await page.load(`http://127.0.0.1:${server.address().port}/`);
        await page.waitForRow('N=? ');
      } finally {
        server.close();
      }
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  },
};

// A plain static server of a site folder.
function startStaticServer(folder = siteFolder) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
                  '.webmanifest': 'application/manifest+json', '.png': 'image/png' };
  const server = createServer((request, response) => {
    const path = new URL(request.url, 'http://localhost').pathname;
    const file = join(folder, path === '/' ? 'index.html' : path.slice(1));
    try {
      const body = readFileSync(file);
      response.writeHead(200, { 'Content-Type': types[extname(file)] || 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ==== Run ====================================================================

const server = await startSiteServer(siteFolder);
const url = server.url;
const staticServer = await startStaticServer();
const staticUrl = `http://127.0.0.1:${staticServer.address().port}/`;
const browser = new Browser();
const program = (page, address) => page.load(address);
const batch = (page, address) => page.loadBatch(address);
const runs = [...Object.entries(checks).map((entry) => [url, ...entry, program]),
              ...Object.entries(staticHostingChecks).map((entry) => [staticUrl, ...entry, program]),
              ...Object.entries(batchChecks).map((entry) => [url, ...entry, batch]),
              ...Object.entries(touchChecks).map((entry) => [url, ...entry, loadOnPhone]),
              ...Object.entries(installChecks).map((entry) => [url, ...entry, program]),
              ...Object.entries(offlineChecks).map((entry) => [url, ...entry, () => {}]),
              ...Object.entries(bundleChecks).map((entry) => [url, ...entry, () => {}])]
  .filter(([, name]) => name.includes(namePart));
let failures = 0;
try {
  for (const [address, name, run, load] of runs) {
    const started = Date.now();
    const page = await Page.open(browser);
    try {
      await load(page, address);
      await run(page);
      const errors = page.errors();
      check(errors.length === 0, `errors on the page:\n${errors.join('\n')}`);
      console.log(`ok    ${name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
    } catch (error) {
      ++failures;
      console.log(`FAIL  ${name}\n${error.stack}`);
    } finally {
      await page.send('Page.close').catch(() => {});
    }
  }
} finally {
  await browser.close();
  await server.stop();
  staticServer.close();
  rmSync(batchFolder, { recursive: true, force: true });
}
if (failures) console.log(`Chromium said, last:\n${browser.errorOutput}`);
console.log(`${runs.length - failures} of ${runs.length} page checks passed`);
process.exit(failures ? 1 : 0);
