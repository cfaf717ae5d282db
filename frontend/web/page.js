// The page side of the browser build, run inside fistwave.js before the program starts (emcc
// --pre-js): the command line from the query string, the canvas's size and pointer input, the
// saves on IndexedDB, the loading bar and the error text, and the read-only hook window.fistwave
// for scripts and tests.
//
// The query string is the game's command line: `?autoplay&levels=1&seed=3&dt=0.0166667` runs as
// `fistwave --autoplay --levels 1 --seed 3 --dt 0.0166667`. The run's trace always goes to
// standard output, where this script reads the screens and levels for window.fistwave; with
// `trace` in the query string each line is also printed to the console, prefixed "fistwave-trace ".
//
// Under node (`node fistwave.js --headless ...`) none of that applies: the program reads its
// command line and the host's files as the node build does (the host's top-level folders are
// mounted over the program's file system, the working folder is the same), and its content comes
// from fistwave.data.
(function() {
  'use strict';
  if (typeof window == 'undefined' || typeof document == 'undefined') {
    Module['preRun'] = Module['preRun'] || [];
    Module['preRun'].push(function() {
      var fs = require('fs');
      var own = {dev: 1, proc: 1, sys: 1, content: 1, fonts: 1};
      fs.readdirSync('/').forEach(function(name) {
        var stat;
        try {
          stat = fs.statSync('/' + name);
        } catch (e) {
          return;
        }
        if (own[name] || !stat.isDirectory()) return;
        try {
          FS.mkdir('/' + name);
        } catch (e) { /* already there: mounted over */ }
        FS.mount(NODEFS, {root: '/' + name}, '/' + name);
      });
      FS.chdir(process.cwd());
      ENV['FISTWAVE_CONTENT'] = '/content';
      ENV['FISTWAVE_FONT'] = '/fonts/DejaVuSans.ttf';
      ['HOME', 'XDG_DATA_HOME'].forEach(function(name) {
        if (process.env[name]) ENV[name] = process.env[name];
      });
    });
    return;
  }
  var REFERENCE_WIDTH = 1080, REFERENCE_HEIGHT = 1920;
  var TRACE_PREFIX = 'fistwave-trace ';
  var SAVES = '/saves';
  var LOCK = 'fistwave-saves';

  var page = {pointers: []};
  Module['fistwavePage'] = page;
  var state = {
    frame: 0, frameMs: 0, screen: '', scene: '', screens: [], levels: 0, done: false, error: '',
    firstFrameMs: -1, menuMs: -1, saves: 'starting'
  };
  var hook = {};
  ['frame', 'frameMs', 'screen', 'scene', 'levels', 'done', 'error', 'firstFrameMs', 'menuMs', 'saves']
      .forEach(function(name) {
        Object.defineProperty(hook, name, {enumerable: true, get: function() { return state[name]; }});
      });
  // A copy, so that a reader cannot change the page's own list.
  Object.defineProperty(hook, 'screens', {enumerable: true, get: function() { return state.screens.slice(); }});
  Object.freeze(hook);
  Object.defineProperty(window, 'fistwave', {value: hook, enumerable: true});

  function element(id) { return document.getElementById(id); }

  // The error text replaces the loading bar and stays; the first error is the one that counts.
  function showError(text) {
    if (state.error) return;
    state.error = String(text);
    console.error('fistwave: ' + state.error);
    var box = element('error');
    if (box) {
      box.textContent = state.error;
      box.hidden = false;
    }
    var loading = element('loading');
    if (loading) loading.hidden = true;
  }
  page.error = showError;

  // --- the command line -------------------------------------------------------------------------
  var params = new URLSearchParams(location.search);
  var echoTrace = false;
  var args = [];
  params.forEach(function(value, key) {
    if (key === 'trace') {
      echoTrace = value !== '0' && value !== 'false';
      return;
    }
    args.push('--' + key);
    if (value !== '') args.push(value);
  });
  args.push('--trace', '-');
  Module['arguments'] = args;

  // --- standard output: the trace and the level results -----------------------------------------
  var lastErrors = [];
  function onTraceLine(line) {
    var record;
    try {
      record = JSON.parse(line);
    } catch (e) {
      return false;
    }
    if (!record || typeof record.type !== 'string') return false;
    if (record.type === 'scene') state.scene = record.name;
    if (record.type === 'screen' && record.action === 'show') {
      state.screen = record.name;
      state.screens.push(record.name);
      if (record.name === 'UI_Menu' && state.menuMs < 0) state.menuMs = performance.now();
    }
    if (record.type === 'analytics' && (record.status === 'complete' || record.status === 'fail')) state.levels++;
    return true;
  }
  Module['print'] = function(line) {
    if (line.charAt(0) === '{' && onTraceLine(line)) {
      if (echoTrace) console.log(TRACE_PREFIX + line);
      return;
    }
    console.log(line);
  };
  Module['printErr'] = function(line) {
    lastErrors.push(line);
    if (lastErrors.length > 5) lastErrors.shift();
    if (/^\[error\]|^fistwave: /.test(line)) console.error(line);
    else console.log(line);
  };

  // --- loading bar and errors --------------------------------------------------------------------
  Module['setStatus'] = function(text) {
    var bar = element('progress'), label = element('status');
    var m = /\((\d+(?:\.\d+)?)\/(\d+)\)/.exec(text || '');
    if (bar && m) bar.value = Math.min(1, Number(m[1]) / Math.max(1, Number(m[2])));
    if (label && text) label.textContent = text.replace(/\.\.\. \(.*\)$/, '...');
  };
  Module['onAbort'] = function(what) { showError('The game stopped with an internal error: ' + what + '. Reload the page to start again.'); };
  // The program ends only when it cannot run (a bad option, a file it cannot open): its own
  // one-line reason ("fistwave: ...") is the text shown.
  Module['onExit'] = function(code) {
    if (typeof code !== 'number' || code === 0) return;
    var reasons = lastErrors.filter(function(line) { return /^fistwave: /.test(line); });
    showError('The game could not start: ' + (reasons.join(' ').replace(/^fistwave: /, '') || 'exit code ' + code));
  };
  window.addEventListener('error', function(event) {
    var message = (event && event.message) || String(event);
    if (/fistwave\.data|NetworkError|Not Found|not found/i.test(message))
      showError('The game\'s data (fistwave.data) could not be loaded: ' + message.replace(/^Uncaught (Error: )?/, '') +
                '. Check the connection and reload the page.');
    else
      showError('The game stopped with an error: ' + message);
  });
  window.addEventListener('unhandledrejection', function(event) {
    if (event.reason === 'unwind') return;
    showError('The game stopped with an error: ' + event.reason);
  });

  // --- the canvas ---------------------------------------------------------------------------------
  var canvas = element('canvas');
  Module['canvas'] = canvas;
  var size = [REFERENCE_WIDTH / 2, REFERENCE_HEIGHT / 2];
  // Fills the page in portrait; on a page wider than the game's 9:16 the sides stay black.
  function layout() {
    if (!canvas) return;
    var w = window.innerWidth, h = window.innerHeight;
    var cssW = Math.min(w, h * REFERENCE_WIDTH / REFERENCE_HEIGHT), cssH = h;
    var ratio = Math.min(window.devicePixelRatio || 1, 2);
    canvas.style.width = cssW + 'px';
    canvas.style.height = cssH + 'px';
    var pw = Math.max(1, Math.round(cssW * ratio)), ph = Math.max(1, Math.round(cssH * ratio));
    // No more pixels than the reference resolution: the game is drawn for it.
    var scale = Math.min(1, REFERENCE_HEIGHT / ph);
    pw = Math.max(1, Math.round(pw * scale));
    ph = Math.max(1, Math.round(ph * scale));
    if (canvas.width !== pw) canvas.width = pw;
    if (canvas.height !== ph) canvas.height = ph;
    size = [pw, ph];
  }
  page.size = function() { return size; };
  window.addEventListener('resize', layout);
  layout();

  // --- pointer input ------------------------------------------------------------------------------
  var ACTIONS = {pointerdown: 0, pointermove: 1, pointerup: 2, pointercancel: 3};
  function onPointer(event) {
    var rect = canvas.getBoundingClientRect();
    var x = (event.clientX - rect.left) * canvas.width / Math.max(1, rect.width);
    var y = (rect.bottom - event.clientY) * canvas.height / Math.max(1, rect.height);
    var kind = event.pointerType === 'mouse' ? 0 : 1;
    var action = ACTIONS[event.type];
    if (action === 0) {
      try { canvas.setPointerCapture(event.pointerId); } catch (e) { /* not capturable: fine */ }
      resumeAudio();
    }
    page.pointers.push([kind, action, event.pointerId, event.button, x, y]);
    event.preventDefault();
  }
  if (canvas) {
    Object.keys(ACTIONS).forEach(function(type) { canvas.addEventListener(type, onPointer, {passive: false}); });
    canvas.addEventListener('contextmenu', function(event) { event.preventDefault(); });
  }

  // --- sound: browsers start it only from a gesture ------------------------------------------------
  function resumeAudio() {
    var audio = Module['fistwaveAudio'];
    if (audio && audio.context.state !== 'running') audio.context.resume();
  }
  window.addEventListener('keydown', resumeAudio);
  window.addEventListener('touchend', resumeAudio);

  // --- frames -------------------------------------------------------------------------------------
  page.frame = function(frame, ms) {
    state.frame = frame;
    state.frameMs = ms;
    if (state.firstFrameMs < 0) {
      state.firstFrameMs = performance.now();
      var loading = element('loading');
      if (loading) loading.hidden = true;
    }
  };
  page.done = function(frames) {
    state.frame = frames;
    state.done = true;
  };

  // --- saves on IndexedDB ---------------------------------------------------------------------------
  // One tab writes: the one holding the Web Lock "fistwave-saves" for as long as it is open. A
  // second tab plays with a copy of the saves as they were when it opened and never writes them back,
  // so the two never interleave whole-file copies of the database (IndexedDB holds the file, not
  // SQLite's locks). Every copy written is a whole committed file (one IndexedDB transaction).
  var writer = false, syncing = false, again = false;
  function sync() {
    if (!writer) return;
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function(err) {
      syncing = false;
      if (err) console.error('fistwave: saving to IndexedDB failed: ' + err);
      if (again) {
        again = false;
        sync();
      }
    });
  }
  page.save = sync;
  function decide(isWriter, how) {
    writer = isWriter;
    state.saves = writer ? 'writer' : 'reader';
    if (how) console.log('fistwave: saves: ' + state.saves + ' (' + how + ')');
    if (!writer) console.warn('fistwave: the game is open in another tab; progress made here is not saved');
  }
  // Without Web Locks (a page served over plain HTTP from another machine is no secure context),
  // the tabs of the origin ask each other on a BroadcastChannel: a tab that hears no writer within
  // a moment writes, and answers the tabs that ask later. Two tabs opened in the same moment may
  // both write; then the last whole committed file wins.
  function askOtherTabs(done) {
    if (typeof BroadcastChannel == 'undefined') {
      decide(true, 'no Web Locks or BroadcastChannel: the last writer wins');
      done();
      return;
    }
    var channel = new BroadcastChannel(LOCK);
    var answered = false;
    channel.onmessage = function(event) {
      if (event.data === 'writer?' && writer) channel.postMessage('writer!');
      if (event.data === 'writer!' && !answered) {
        answered = true;
        decide(false, 'another tab answered on BroadcastChannel');
        done();
      }
    };
    channel.postMessage('writer?');
    setTimeout(function() {
      if (answered) return;
      answered = true;
      decide(true, 'no other tab answered on BroadcastChannel');
      done();
    }, 250);
  }
  function takeLock(done) {
    if (!(navigator.locks && navigator.locks.request)) {
      askOtherTabs(done);
      return;
    }
    navigator.locks.request(LOCK, {ifAvailable: true}, function(lock) {
      decide(!!lock);
      done();
      // Held until the tab closes.
      return writer ? new Promise(function() {}) : undefined;
    }).catch(function(err) {
      console.warn('fistwave: Web Locks failed (' + err + '); asking the other tabs instead');
      askOtherTabs(done);
    });
  }
  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function() {
    ENV['FISTWAVE_CONTENT'] = '/content';
    ENV['FISTWAVE_FONT'] = '/fonts/DejaVuSans.ttf';
    ENV['XDG_DATA_HOME'] = SAVES;  // the saves: /saves/fistwave/prefs.db
    FS.mkdir(SAVES);
    var idb = (typeof indexedDB != 'undefined') && indexedDB;
    if (!idb) {
      state.saves = 'memory (no IndexedDB)';
      console.warn('fistwave: this browser has no IndexedDB; progress is not kept after the page closes');
      return;
    }
    FS.mount(IDBFS, {}, SAVES);
    addRunDependency('fistwave-saves');
    takeLock(function() {
      FS.syncfs(true, function(err) {
        if (err) console.error('fistwave: reading the saves from IndexedDB failed: ' + err);
        removeRunDependency('fistwave-saves');
      });
    });
  });
  // The first check, before the download: a page without WebGL 2 says so at once.
  if (canvas && !document.createElement('canvas').getContext('webgl2'))
    showError('This browser cannot run the game: it has no WebGL 2 (try a current Chrome, Firefox or Safari, ' +
              'with hardware acceleration on).');
})();
