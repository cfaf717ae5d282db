// The web build in a real browser: Debian's chromium, headless, with WebGL2 on SwiftShader, driven by
// puppeteer-core. Run by tests/web/browser-test, which installs both and builds what is tested;
// every check prints one "web: ok" or "web: FAIL" line, and the exit status is 1 when any failed.
//
//   node tests/web/browser-test.mjs   (environment: see `config` below)
//
// Each page is served by a small server of this file on a free 127.0.0.1 port. The game's page is
// compared with the native build's offscreen screenshots of the same frames (fixed frame time,
// same seed and size), within a tolerance measured for SwiftShader against Mesa's llvmpipe.
import { createRequire } from 'node:module';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const config = {
  npm: process.env.BROWSER_TEST_NPM,            // folder holding node_modules/puppeteer-core
  web: process.env.BROWSER_TEST_WEB,            // the page's folder (index.html, fistwave.*)
  fetch: process.env.BROWSER_TEST_FETCH,        // the web-request test program (fetch.js, fetch.wasm)
  native: process.env.BROWSER_TEST_NATIVE,      // the native Release fistwave
  out: process.env.BROWSER_TEST_OUT,            // where screenshots and logs go
  chromium: process.env.BROWSER_TEST_CHROMIUM || '/usr/bin/chromium',
  only: (process.env.BROWSER_TEST_ONLY || '').split(',').filter(Boolean),
};
const require = createRequire(path.join(path.resolve(config.npm), 'package.json'));
const puppeteer = require('puppeteer-core');

let failed = 0;
const ok = (text) => console.log(`web: ok   ${text}`);
const fail = (text) => {
  failed = 1;
  console.error(`web: FAIL ${text}`);
};
const check = (cond, text, why = '') => (cond ? ok(text) : fail(why ? `${text}: ${why}` : text));
// A figure against its budget: reported, never a failure (a loaded machine is slower, not wrong).
const measured = (within, text) => ok(`${text}: ${within ? 'within' : 'OVER'} the budget`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// ---- servers --------------------------------------------------------------------------------------

const kMime = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.png': 'image/png',
  '.css': 'text/css',
};

// Serves the files of `root`; `routes` (path -> handler) come first, `missing` names files to
// answer with 404 as if they were not there.
function serve(root, { routes = {}, missing = new Set() } = {}) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const route = routes[url.pathname];
    if (route) return route(req, res, url);
    let file = decodeURIComponent(url.pathname);
    if (file.endsWith('/')) file += 'index.html';
    const full = path.join(path.resolve(root), path.normalize(file));
    if (!full.startsWith(path.resolve(root)) || missing.has(path.basename(full)) || !fs.existsSync(full) ||
        fs.statSync(full).isDirectory()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      return res.end('not found');
    }
    res.writeHead(200, {
      'Content-Type': kMime[path.extname(full)] || 'application/octet-stream',
      'Content-Length': fs.statSync(full).size,
      'Cache-Control': 'no-store',
    });
    fs.createReadStream(full).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }));
  });
}

async function launch() {
  return puppeteer.launch({
    executablePath: config.chromium,
    headless: true,
    args: ['--headless=new', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox',
           '--autoplay-policy=no-user-gesture-required'],
  });
}

// ---- web requests -----------------------------------------------------------------------------------

// Splits a multipart/form-data body into its parts (enough for what the game sends).
function parseMultipart(body, boundary) {
  const parts = [];
  const sep = Buffer.from(`--${boundary}`);
  let at = body.indexOf(sep);
  while (at >= 0) {
    const start = at + sep.length;
    if (body.slice(start, start + 2).toString() === '--') break;
    const next = body.indexOf(sep, start);
    if (next < 0) return null;
    const chunk = body.slice(start + 2, next - 2);  // after CRLF, before the CRLF that ends it
    const split = chunk.indexOf('\r\n\r\n');
    const head = chunk.slice(0, split).toString();
    const value = chunk.slice(split + 4);
    const disp = /name="([^"]*)"(?:; filename="([^"]*)")?/.exec(head) || [];
    const type = /Content-Type: (.*)/i.exec(head);
    parts.push({ name: disp[1], fileName: disp[2] ?? null, type: type ? type[1].trim() : null, hex: value.toString('hex') });
    at = next;
  }
  return parts;
}

async function testWebRequests(browser) {
  if (!fs.existsSync(path.join(config.fetch, 'fetch.js'))) return fail(`no web-request test program in ${config.fetch}`);
  const closed = new Set();
  const crossMethods = [];
  const other = await serve(config.fetch, {
    routes: {
      '/text': (req, res) => res.end('other origin'),
      '/cors-text': (req, res) => {
        res.writeHead(200, { 'Access-Control-Allow-Origin': '*' });
        res.end('allowed');
      },
      // Answers every method alike, so a preflight (OPTIONS) would be seen here, and would not
      // allow the POST that follows it (no Access-Control-Allow-Headers).
      '/cors-echo': (req, res) => {
        crossMethods.push(req.method);
        req.resume();
        req.on('end', () => {
          res.writeHead(200, { 'Access-Control-Allow-Origin': '*' });
          res.end(req.method);
        });
      },
    },
  });
  fs.writeFileSync(path.join(config.out, 'fetch.html'),
    '<!doctype html><meta charset="utf-8"><title>fetch</title><script src="fetch.js"></script>\n');
  const routes = {
    '/': (req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      fs.createReadStream(path.join(config.out, 'fetch.html')).pipe(res);
    },
    '/text': (req, res) => res.end('hello'),
    '/redirect': (req, res) => {
      res.writeHead(302, { Location: '/text' });
      res.end();
    },
    '/status': (req, res, url) => {
      res.writeHead(Number(url.searchParams.get('code')), { 'Content-Type': 'text/plain' });
      res.end('status page');
    },
    '/slow': (req, res, url) => {
      const t = setTimeout(() => res.end('slow reply'), Number(url.searchParams.get('ms')));
      res.on('close', () => clearTimeout(t));
    },
    '/big': (req, res, url) => {
      const n = Number(url.searchParams.get('n'));
      res.writeHead(200, { 'Content-Length': n });
      res.end(Buffer.alloc(n, 'b'));
    },
    '/chunked': (req, res, url) => {
      // No Content-Length: only the bytes as they arrive tell how long it is.
      const n = Number(url.searchParams.get('n'));
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      let sent = 0;
      const more = () => {
        if (sent >= n || res.destroyed) return res.end();
        res.write(Buffer.alloc(Math.min(500, n - sent), 'c'));
        sent += 500;
        setTimeout(more, 5);
      };
      more();
    },
    '/echo': (req, res) => {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        const body = Buffer.concat(chunks);
        const type = req.headers['content-type'] || '';
        const boundary = /boundary=(.*)$/.exec(type);
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({
          method: req.method,
          type,
          body: body.toString('latin1'),
          parts: boundary ? parseMultipart(body, boundary[1]) : null,
        }));
      });
    },
    '/hang': (req, res, url) => {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.write('partial');  // and never more
      req.socket.on('close', () => closed.add(url.searchParams.get('id')));
    },
  };
  const page = await serve(config.fetch, { routes });
  const tab = await browser.newPage();
  const console_ = [];
  tab.on('console', (m) => console_.push(m.text()));
  tab.on('pageerror', (e) => console_.push(`page error: ${e.message}`));
  // A port nobody listens on (Chromium refuses well-known ones such as 1 itself).
  const gone = await serve(config.fetch);
  gone.server.close();
  await tab.goto(`${page.origin}/?other=${encodeURIComponent(other.origin)}&closed=${encodeURIComponent(gone.origin)}`);
  await tab.waitForFunction(() => (window.fetchResults || []).some((r) => r.name === 'done'), { timeout: 60000 })
    .catch(() => fail(`the web-request program did not finish: ${console_.slice(-12).join(' | ')}`));
  await sleep(200);  // the server's side of the closed connections
  const closedByPage = new Set(closed);  // before closing the tab closes everything
  const results = await tab.evaluate(() => window.fetchResults || []);
  await tab.close();
  page.server.close();
  other.server.close();
  fs.writeFileSync(path.join(config.out, 'fetch-results.json'), JSON.stringify(results, null, 1));
  const r = Object.fromEntries(results.map((x) => [x.name, x]));
  const expect = (name, want) => {
    const got = r[name];
    if (!got) return fail(`web request "${name}": no result`);
    const wrong = Object.entries(want).filter(([k, v]) =>
      v instanceof RegExp ? !v.test(String(got[k])) : JSON.stringify(got[k]) !== JSON.stringify(v));
    check(wrong.length === 0, `web request "${name}" ${JSON.stringify(want, (k, v) => (v instanceof RegExp ? String(v) : v))}`,
      wrong.map(([k]) => `${k} is ${JSON.stringify(got[k])}`).join(', '));
  };
  expect('text', { result: 'Success', code: 200, error: '', body: 'hello' });
  expect('missing', { result: 'ProtocolError', code: 404, error: 'HTTP 404 Not Found', body: 'not found' });
  expect('server-error', { result: 'ProtocolError', code: 503, error: 'HTTP 503 Service Unavailable', body: 'status page' });
  expect('redirect', { result: 'Success', code: 200, body: 'hello' });
  expect('slow-timeout', { result: 'ConnectionError', error: /^Operation timed out after 300 milliseconds$/, body: '' });
  expect('slow-in-time', { result: 'Success', body: 'slow reply' });
  expect('big-announced', { result: 'ConnectionError', error: 'Reply body larger than 1000 bytes', bytes: 0 });
  expect('big-chunked', { result: 'ConnectionError', error: 'Reply body larger than 1000 bytes', bytes: 0 });
  expect('big-at-cap', { result: 'Success', bytes: 1000 });
  expect('cors-denied', { result: 'ConnectionError', code: 0, error: /^Cannot reach http:\/\/127\.0\.0\.1:\d+\/text /, body: '' });
  expect('cors-allowed', { result: 'Success', code: 200, body: 'allowed' });
  expect('cors-post-multipart', { result: 'Success', code: 200, body: 'POST' });
  check(crossMethods.join() === 'POST', 'web request "cors-post-multipart": a form POST to another origin needs no preflight',
    `methods seen: ${crossMethods.join(', ')}`);
  expect('unreachable', { result: 'ConnectionError', code: 0 });
  expect('ftp', { result: 'ConnectionError', error: 'Protocol "ftp" not supported', frame: 1 });
  expect('file', { result: 'Success', code: 0, body: "read from the program's own files" });
  expect('file-missing', { result: 'ConnectionError', error: 'Couldn\'t open file /tmp/no such file.txt' });
  const echo = (name) => {
    try {
      return JSON.parse(r[name].body);
    } catch {
      return {};
    }
  };
  const form = echo('post-urlencoded');
  check(form.method === 'POST' && form.type === 'application/x-www-form-urlencoded' &&
        form.body === 'a%20b=x%26y%3D%C3%BC&empty=',
  'web request "post-urlencoded": the fields arrive url-encoded', JSON.stringify(form));
  const multi = echo('post-multipart');
  const wantParts = [
    { name: 'player', fileName: null, type: null, hex: Buffer.from('玩家').toString('hex') },
    { name: 'shot', fileName: 'shot.png', type: 'image/png', hex: '89504e470d0a1a0a0000000dff00' },
    { name: 'log', fileName: 'run.txt', type: 'text/plain', hex: Buffer.from('line\r\n').toString('hex') },
  ];
  check(multi.method === 'POST' && /^multipart\/form-data; boundary=/.test(multi.type) &&
        JSON.stringify(multi.parts) === JSON.stringify(wantParts),
  'web request "post-multipart": every part arrives with its name, file name, type and bytes', JSON.stringify(multi.parts));
  const empty = echo('post-empty');
  check(empty.method === 'POST' && empty.body === '', 'web request "post-empty": a POST without a form', JSON.stringify(empty));
  check(r.phase1 && r.phase1.inFlight === 0, 'web requests: none left in flight once all ended', JSON.stringify(r.phase1));
  check(r.held && r.held.doneBeforePoll === false && r.held.doneAfterPoll === true && r.held.body === 'hello',
    'web request: a reply that arrived is delivered by the frame\'s poll, not before', JSON.stringify(r.held));
  check(r.hanging && r.hanging.inFlight === 2 && r.hanging.abortedDone === false,
    'web requests: two transfers that never end are in flight', JSON.stringify(r.hanging));
  check(r.aborted && r.aborted.result === 'ConnectionError' && r.aborted.error === 'Request aborted' && r.aborted.inFlight === 0,
    'web request: an aborted transfer ends as "Request aborted" and nothing arrives after it', JSON.stringify(r.aborted));
  check(closedByPage.has('aborted') && closedByPage.has('dropped'),
    'web requests: aborting or destroying a transfer closes its connection', `closed: ${[...closedByPage].join(', ')}`);
  const errors = console_.filter((t) => /error|abort\(/i.test(t) && !/Failed to load resource|CORS|ERR_/.test(t));
  check(errors.length === 0, 'web requests: no error on the page', errors.slice(0, 3).join(' | '));
}

// ---- images -----------------------------------------------------------------------------------------

// Decodes an 8-bit, non-interlaced PNG (grey, RGB or RGBA; what Chromium and stb write) to RGBA.
function decodePng(buf) {
  if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG');
  let at = 8, width = 0, height = 0, type = 0, depth = 0, interlace = 0;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at), kind = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      depth = body[8];
      type = body[9];
      interlace = body[12];
    } else if (kind === 'IDAT') {
      idat.push(body);
    } else if (kind === 'IEND') {
      break;
    }
    at += 12 + len;
  }
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[type];
  if (depth !== 8 || !channels || interlace) throw new Error(`unsupported PNG (depth ${depth}, type ${type})`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? px[y * stride + x - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? px[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = v & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const s = i * channels;
    const g = channels < 3;
    rgba[i * 4] = px[s];
    rgba[i * 4 + 1] = g ? px[s] : px[s + 1];
    rgba[i * 4 + 2] = g ? px[s] : px[s + 2];
    rgba[i * 4 + 3] = channels === 4 ? px[s + 3] : channels === 2 ? px[s + 1] : 255;
  }
  return { width, height, rgba };
}

// How far two pictures of one size are apart: the mean absolute difference per colour channel
// (0-255) and the share of pixels where some channel differs by more than `threshold`.
function compareImages(a, b, threshold = 48) {
  if (a.width !== b.width || a.height !== b.height) return { mean: Infinity, share: 1, size: `${a.width}x${a.height} vs ${b.width}x${b.height}` };
  let sum = 0, differing = 0;
  const n = a.width * a.height;
  for (let i = 0; i < n; i++) {
    let worst = 0;
    for (let c = 0; c < 3; c++) {
      const d = Math.abs(a.rgba[i * 4 + c] - b.rgba[i * 4 + c]);
      sum += d;
      if (d > worst) worst = d;
    }
    if (worst > threshold) differing++;
  }
  return { mean: sum / (n * 3), share: differing / n };
}

// The horizontal centre of the swarm: of the pixels, in the band of rows where the swarm runs
// (56 % to 73 % down the screen), that stand out from the track's colour (taken near the bottom
// edge, where only the track is). Whatever colour the fists have in the skin in use. Null when
// nothing shows there.
function swarmCentre(img) {
  const ref = ((img.height - 20) * img.width + (img.width >> 1)) * 4;
  let sx = 0, count = 0;
  for (let y = Math.round(img.height * 0.56); y < Math.round(img.height * 0.73); y++) {
    for (let x = 0; x < img.width; x++) {
      const i = (y * img.width + x) * 4;
      const d = Math.abs(img.rgba[i] - img.rgba[ref]) + Math.abs(img.rgba[i + 1] - img.rgba[ref + 1]) +
                Math.abs(img.rgba[i + 2] - img.rgba[ref + 2]);
      if (d > 90) {
        sx += x;
        count++;
      }
    }
  }
  return count > 200 ? sx / count : null;
}

// ---- the game's page --------------------------------------------------------------------------------

const kSize = { width: 540, height: 960 };
const kDt = '0.0166667';

// Records, in the page, when the first frame after the menu appeared was drawn, and every frame's
// own time as the page reports it. With `finish`, also how long the GPU side (SwiftShader, in
// Chromium's GPU process) then takes to finish that frame's drawing: gl.finish() on the canvas's
// context at the next animation frame, before the game's next frame.
function pageProbe(finish) {
  window.__probe = { menuDrawnMs: -1, menuFrame: -1, frames: [] };
  let gl = null;
  const tick = () => {
    const f = window.fistwave;
    const p = window.__probe;
    if (f) {
      if (p.menuFrame < 0 && f.screen === 'UI_Menu') p.menuFrame = f.frame;
      else if (p.menuFrame >= 0 && p.menuDrawnMs < 0 && f.frame > p.menuFrame) p.menuDrawnMs = performance.now();
      if (p.frames.length === 0 || p.frames[p.frames.length - 1][0] !== f.frame) {
        let finishMs = 0;
        if (finish && f.frame > 0) {
          gl = gl || document.getElementById('canvas').getContext('webgl2');
          const t0 = performance.now();
          gl.finish();
          finishMs = performance.now() - t0;
        }
        p.frames.push([f.frame, f.frameMs, finishMs]);
      }
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}

let gameServer = null;
async function gameOrigin() {
  if (!gameServer) {
    gameServer = await serve(config.web, {
      routes: {
        // The page with its data file missing, as on a server that lost it.
        '/nodata/fistwave.data': (req, res) => {
          res.writeHead(404, { 'Content-Type': 'text/plain' });
          res.end('not found');
        },
        // The data file with the run's first swarm set to 200 fists (the same bytes otherwise, so
        // the package's offsets still hold).
        '/many/fistwave.data': (req, res) => {
          res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
          res.end(manyFistsData());
        },
      },
    });
    // /nodata/ and /many/ serve the page's other files from the same folder.
    const handler = gameServer.server.listeners('request')[0];
    gameServer.server.removeAllListeners('request');
    gameServer.server.on('request', (req, res) => {
      const m = /^\/(nodata|many)(\/.*)$/.exec(req.url);
      if (m && !/fistwave\.data/.test(m[2])) req.url = m[2];
      handler(req, res);
    });
  }
  return gameServer.origin;
}

const kFewFists = Buffer.from('"initCount": 20,');
const kManyFists = Buffer.from('"initCount":200,');
function manyFistsData() {
  const data = fs.readFileSync(path.join(config.web, 'fistwave.data'));
  const at = data.indexOf(kFewFists);
  if (at < 0) throw new Error('the data file has no first swarm of 20 fists to change');
  kManyFists.copy(data, at);
  return data;
}

// A fresh tab in a fresh profile (its own IndexedDB), the phone's size and touch screen.
async function openGame(browser, query, { context = null, dir = '', finish = false } = {}) {
  const ctx = context || (await browser.createBrowserContext());
  const tab = await ctx.newPage();
  await tab.setViewport({ ...kSize, deviceScaleFactor: 1, hasTouch: true, isMobile: true });
  const log = [];
  tab.on('console', (m) => log.push(m.text()));
  tab.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  await tab.evaluateOnNewDocument(pageProbe, finish);
  await tab.goto(`${await gameOrigin()}/${dir}index.html${query ? `?${query}` : ''}`);
  return { ctx, tab, log };
}

const hook = (tab) => tab.evaluate(() => ({ ...window.fistwave, screens: window.fistwave ? window.fistwave.screens : [] }));
async function waitFor(tab, fn, arg, what, timeout = 120000) {
  try {
    await tab.waitForFunction(fn, { timeout, polling: 50 }, arg);
    return true;
  } catch (e) {
    fail(`${what}: not reached (${JSON.stringify(await hook(tab).catch(() => ({})))})`);
    return false;
  }
}

async function shot(tab, file) {
  const png = await tab.screenshot({ type: 'png', clip: { x: 0, y: 0, ...kSize } });
  fs.writeFileSync(path.join(config.out, file), png);
  return decodePng(Buffer.from(png));
}

// Runs the native build offscreen for `frames` fixed-step frames and writes the last one to `file`.
// Returns the picture and the CPU time the process used (user and system, in ms), with llvmpipe
// rasterising on the calling thread (LP_NUM_THREADS=0), so that the figure is one thread's work
// whatever else runs on the machine (fixed-step runs on the offscreen driver are not paced).
function nativeShot(file, frames, extra = [], env = {}) {
  const prefs = fs.mkdtempSync(path.join(config.out, 'prefs-'));
  const out = path.join(config.out, file);
  const args = ['--dt', kDt, '--seed', '1', '--frames', String(frames), '--width', String(kSize.width),
    '--height', String(kSize.height), '--prefs', path.join(prefs, 'prefs.db'), '--screenshot', out, ...extra];
  const run = spawnSync('bash', ['-c', '"$@" >/dev/null 2>&1; s=$?; times; exit $s', 'native', config.native, ...args], {
    env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy', LP_NUM_THREADS: '0', ...env },
    encoding: 'utf8',
  });
  fs.rmSync(prefs, { recursive: true, force: true });
  if (run.status !== 0) throw new Error(`native ${args.join(' ')}: exit ${run.status}`);
  // `times`: the shell's own user and system time, then its children's.
  const children = run.stdout.trim().split('\n').pop().split(/\s+/);
  const ms = children.map((t) => {
    const m = /^(\d+)m([\d.]+)s$/.exec(t);
    return m ? (Number(m[1]) * 60 + Number(m[2])) * 1000 : NaN;
  }).reduce((a, b) => a + b, 0);
  return { img: decodePng(fs.readFileSync(out)), ms };
}

// Tolerance of the picture comparisons, SwiftShader (Chromium's WebGL2) against Mesa's llvmpipe
// (the native offscreen window): both rasterise the same shaders, but edges, mip levels and
// blending round differently.
const kMaxMean = 1;       // mean absolute difference per channel, of 255
const kMaxShare = 0.005; // share of pixels differing by more than 48 in some channel

async function testScreens(browser) {
  const cases = [
    { name: 'menu', frames: 200, query: '', extra: [] },
    { name: 'run', frames: 700, query: 'autoplay&', extra: ['--autoplay'] },
  ];
  for (const c of cases) {
    const { ctx, tab, log } = await openGame(browser, `${c.query}dt=${kDt}&seed=1&frames=${c.frames}`);
    if (!(await waitFor(tab, () => window.fistwave && window.fistwave.done, null, `${c.name}: the page runs ${c.frames} frames`))) {
      console.error(log.slice(-8).join('\n'));
      await ctx.close();
      continue;
    }
    await sleep(100);
    const error = await tab.evaluate(() => window.fistwave.error);
    check(!error, `${c.name}: a run that ended after its frames shows no error text`, error);
    // Only the canvas is compared: the page's own text boxes are checked on their own.
    await tab.addStyleTag({ content: '#error, #loading { display: none !important; }' });
    await sleep(100);
    const web = await shot(tab, `${c.name}-web.png`);
    await ctx.close();
    const native = nativeShot(`${c.name}-native.png`, c.frames, c.extra).img;
    const d = compareImages(web, native);
    check(d.mean <= kMaxMean && d.share <= kMaxShare,
      `${c.name} frame ${c.frames} in the browser looks like the native one (mean difference ${d.mean.toFixed(2)} of 255 per channel, ` +
      `${(d.share * 100).toFixed(2)} % of pixels differ by more than 48; allowed ${kMaxMean} and ${kMaxShare * 100} %)`);
  }
}

async function testTouch(browser) {
  const { ctx, tab, log } = await openGame(browser, `dt=${kDt}&seed=1`);
  try {
    if (!(await waitFor(tab, () => window.fistwave && window.fistwave.screen === 'UI_Menu' && window.fistwave.frame > 150, null, 'touch: the menu'))) return;
    const cx = kSize.width / 2, cy = kSize.height * 0.72;
    await tab.touchscreen.tap(cx, cy);
    if (!(await waitFor(tab, () => window.fistwave.screen === 'UI_Game', null, 'touch: a tap on the menu starts the run', 20000))) return;
    check(true, 'touch: a tap on the menu starts the run (UI_Game shown)');
    await sleep(300);
    const before = swarmCentre(await shot(tab, 'touch-before.png'));
    await tab.touchscreen.touchStart(cx, cy);
    for (let i = 1; i <= 10; i++) {
      await tab.touchscreen.touchMove(cx + 15 * i, cy);
      await sleep(30);
    }
    await sleep(500);
    const after = swarmCentre(await shot(tab, 'touch-after.png'));
    await tab.touchscreen.touchEnd();
    check(before !== null && after !== null && after - before > 40,
      `touch: a drag to the right steers the swarm to the right (its centre from x ${before && before.toFixed(0)} to ${after && after.toFixed(0)})`);
  } finally {
    if (log.some((l) => /page error/.test(l))) fail(`touch: errors on the page: ${log.filter((l) => /page error/.test(l)).join(' | ')}`);
    await ctx.close();
  }
}

const traceOf = (lines) => lines.map((l) => /^fistwave-trace (.*)$/.exec(l)).filter(Boolean).map((m) => JSON.parse(m[1]));

// The built-in player wins the first level and presses on (which stores the next level); after a
// reload the page goes on at level 2, and under ?autoplay&levels=1 plays it to the win screen.
async function testAutoplayAndSave(browser) {
  const { ctx, tab, log } = await openGame(browser, `autoplay&dt=${kDt}&seed=1&frames=1700&trace`);
  try {
    if (!(await waitFor(tab, () => window.fistwave && window.fistwave.done, null, 'save: the first level played', 180000))) return;
    const first = traceOf(log);
    const stored = first.filter((r) => r.type === 'pref' && r.key === 'currentLevelObjectData').map((r) => r.value);
    check(first.some((r) => r.type === 'analytics' && r.status === 'complete' && r.level === 'Level 1') &&
          stored.includes('{"id":1}'), 'save: the first level won and the next one stored', JSON.stringify(stored));
    // The stores reach IndexedDB asynchronously after each commit.
    await sleep(1500);
    const mark = log.length;
    await tab.goto(`${await gameOrigin()}/index.html?autoplay&levels=1&dt=${kDt}&seed=1&trace`);
    const won = await waitFor(tab, () => window.fistwave && window.fistwave.done, null, 'autoplay: ?autoplay&levels=1', 180000);
    const second = traceOf(log.slice(mark));
    const starts = second.filter((r) => r.type === 'analytics' && r.status === 'start').map((r) => r.level);
    check(starts[0] === 'Level 2', `save: after a reload the game goes on at the next level (starts "${starts[0]}")`);
    if (won) {
      const h = await hook(tab);
      check(h.levels === 1 && h.screens.includes('UI_Win'),
        `autoplay: under ?autoplay&levels=1 the win screen appears (screens ${h.screens.join(', ')}; levels ${h.levels})`);
      check(!h.error, 'autoplay: a run that ended after its levels shows no error text', h.error);
    }
  } finally {
    await ctx.close();
  }
}

async function testMissingData(browser) {
  const { ctx, tab } = await openGame(browser, '', { dir: 'nodata/' });
  try {
    const shown = await waitFor(tab, () => {
      const e = document.getElementById('error');
      return e && !e.hidden && e.textContent.length > 0;
    }, null, 'missing data: the error text', 30000);
    if (shown) {
      const text = await tab.evaluate(() => document.getElementById('error').textContent);
      const visible = await tab.evaluate(() => {
        const r = document.getElementById('error').getBoundingClientRect();
        return r.width > 0 && r.height > 0;
      });
      check(/fistwave\.data/.test(text) && visible, `missing data: the page says so ("${text}")`);
    }
  } finally {
    await ctx.close();
  }
}

async function testTiming(browser) {
  // Load to the first drawn menu frame, in real time as a player opens the page.
  const loads = [];
  for (let i = 0; i < 3; i++) {
    const { ctx, tab } = await openGame(browser, '');
    if (await waitFor(tab, () => window.__probe && window.__probe.menuDrawnMs > 0, null, 'timing: the menu drawn', 30000))
      loads.push(await tab.evaluate(() => window.__probe.menuDrawnMs));
    await ctx.close();
  }
  loads.sort((a, b) => a - b);
  if (loads.length)
    measured(loads[loads.length >> 1] <= 3000, `timing: page load to the first drawn menu frame: median ${loads[loads.length >> 1].toFixed(0)} ms, ` +
      `min ${loads[0].toFixed(0)} ms of ${loads.length} loads (budget 3000 ms)`);

  // A run frame with 200 fists: an autoplayed run whose first swarm is 200 fists, over the 150
  // frames from the one where the swarm first counts 190 or more; in the page each frame's own time
  // (as the page measures it), natively offscreen the CPU time of those frames (a run to the
  // window's end less one to its start, over 150).
  const { ctx, tab, log } = await openGame(browser, `autoplay&dt=${kDt}&seed=1&frames=1000&trace`, { dir: 'many/', finish: true });
  const ran = await waitFor(tab, () => window.fistwave && window.fistwave.done, null, 'timing: 1000 frames with 200 fists', 180000);
  const frames = await tab.evaluate(() => window.__probe.frames);
  await ctx.close();
  if (!ran) return;
  const counts = traceOf(log).filter((r) => r.type === 'swarm');
  const full = counts.find((r) => r.count >= 190);
  if (!full) return fail(`timing: the swarm never reached 190 fists (at most ${Math.max(0, ...counts.map((r) => r.count))})`);
  const from = full.frame, to = Math.min(1000, from + 150);
  const countsIn = counts.filter((r) => r.frame >= from && r.frame <= to).map((r) => r.count);
  const window_ = frames.filter(([f]) => f > from && f <= to);
  const inPage = window_.map(([, ms]) => ms).sort((a, b) => a - b);
  const withGpu = window_.map(([, ms, gpu]) => ms + gpu).sort((a, b) => a - b);
  const content = fs.mkdtempSync(path.join(config.out, 'content-'));
  fs.cpSync(path.resolve('content'), content, { recursive: true });
  const scene = path.join(content, 'Scenes', 'Game.json');
  fs.writeFileSync(scene, fs.readFileSync(scene, 'utf8').replace(kFewFists.toString(), kManyFists.toString()));
  const env = { FISTWAVE_CONTENT: content };
  const nat = [];
  // Two repetitions, the faster one counts.
  for (let i = 0; i < 2; i++) {
    const a = nativeShot('many-native-start.png', from, ['--autoplay'], env).ms;
    const b = nativeShot('many-native.png', to, ['--autoplay'], env).ms;
    nat.push((b - a) / (to - from));
  }
  fs.rmSync(content, { recursive: true, force: true });
  nat.sort((x, y) => x - y);
  const median = (v) => v[v.length >> 1];
  const nativeMs = nat[0];  // the faster of the two: the stricter budget
  if (!inPage.length) return fail('timing: no frame of the page measured');
  measured(median(withGpu) <= 2 * nativeMs,
    `timing: a run frame with ${Math.min(...countsIn)}-${Math.max(...countsIn)} fists (frames ${from}-${to}): in the page ` +
    `median ${median(inPage).toFixed(2)} ms (min ${inPage[0].toFixed(2)}, ${inPage.length} frames), ` +
    `${median(withGpu).toFixed(2)} ms with SwiftShader's drawing finished (min ${withGpu[0].toFixed(2)}); native offscreen ` +
    `${nat.map((x) => x.toFixed(2)).join(' and ')} ms a frame (2 runs; CPU time, llvmpipe on one thread); budget 2x`);
}

// ---- main -------------------------------------------------------------------------------------------

fs.mkdirSync(config.out, { recursive: true });
const browser = await launch();
try {
  const all = {
    fetch: testWebRequests,
    screens: testScreens,
    touch: testTouch,
    autoplay: testAutoplayAndSave,
    'missing-data': testMissingData,
    timing: testTiming,
  };
  for (const [name, fn] of Object.entries(all)) {
    // The timing figures are measurements, taken when asked for by name (tests/web/browser-test timing).
    if (config.only.length ? !config.only.includes(name) : name === 'timing') continue;
    try {
      await fn(browser);
    } catch (e) {
      fail(`${name}: ${e.stack || e}`);
    }
  }
} finally {
  await browser.close();
  if (gameServer) gameServer.server.close();
}
process.exit(failed);
