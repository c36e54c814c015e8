// The game's download: the program and its data fetched with one progress
// bar for all of them, in bytes; a failure says what went wrong and offers
// Retry. What arrived is kept in this build's cache for play with no network
// (service-worker.js keeps the rest), and the program then starts with it.
(() => {
'use strict';

const build = document.documentElement.dataset.build;
const panel = document.getElementById('download');
const text = document.getElementById('download-text');
const bar = document.getElementById('download-bar');
const done = document.getElementById('download-done');
const left = document.getElementById('download-left');
const retry = document.getElementById('download-retry');

// "piyorakku.js:1234 piyorakku.wasm:5678 ..." as the build wrote them: each
// file's name and size as stored.
const files = panel.dataset.files.split(' ').map(entry => {
  const [name, size] = entry.split(':');
  return {name, size: Number(size), url: name + '?v=' + build, bytes: null, received: 0, module: null};
});
const total = files.reduce((sum, file) => sum + file.size, 0);
let started = false;  // the program was handed to the browser

function megabytes(bytes) {
  return (bytes / 1e6).toFixed(1) + ' MB';
}

function showProgress() {
  const received = files.reduce((sum, file) => sum + Math.min(file.received, file.size), 0);
  const percent = Math.floor(100 * received / total);
  done.style.width = percent + '%';
  bar.setAttribute('aria-valuenow', percent);
  left.textContent = received < total ? megabytes(total - received) + ' left of ' + megabytes(total) : '';
}

async function fetchFile(file) {
  let response;
  try {
    response = await fetch(file.url);
  } catch (e) {
    throw new Error('No connection to the server: check the network, then try again.');
  }
  if (!response.ok) {
    throw new Error('The server could not send ' + file.name + ' (' + response.status + ' ' +
                    response.statusText + ').');
  }
  let body = response.body;
  if (file.name.endsWith('.wasm') && WebAssembly.compileStreaming) {
    // The program compiles while it arrives; what fails to compile so is
    // compiled again from its bytes when the game starts.
    const [compiled, kept] = body.tee();
    body = kept;
    file.module = WebAssembly.compileStreaming(new Response(compiled, {headers: {'Content-Type': 'application/wasm'}}))
      .catch(() => null);
  }
  const reader = body.getReader();
  const chunks = [];
  file.received = 0;
  try {
    for (;;) {
      const {done: finished, value} = await reader.read();
      if (finished) break;
      chunks.push(value);
      file.received += value.length;
      showProgress();
    }
  } catch (e) {
    throw new Error('The connection broke off while ' + file.name + ' was arriving: try again.');
  }
  const bytes = new Uint8Array(file.received);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  file.bytes = bytes;
}

// The data package is stored gzipped; a server may already have taken the
// gzip off on the way (a .gz file served with its encoding).
async function unpack(bytes) {
  if (bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes.buffer;
  if (typeof DecompressionStream !== 'function') {
    throw new Error('This browser cannot unpack the game\'s data: a newer browser plays it.');
  }
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Response(stream).arrayBuffer();
}

// What arrived, kept for the next visit with no network. A browser that
// keeps nothing (private windows, no room) plays all the same.
async function keep() {
  if (!window.caches) return;
  try {
    const cache = await caches.open('piyorakku-' + build);
    await Promise.all(files.map(file => cache.put(file.url, new Response(file.bytes))));
  } catch (e) {
    console.warn('the game is not kept for offline play:', e);
  }
}

function byName(name) {
  return files.find(file => file.name === name);
}

async function start() {
  const packed = byName('piyorakku.data');
  let data;
  try {
    data = await unpack(packed.bytes);
  } catch (e) {
    packed.bytes = null;  // damaged on the way: fetched again at Retry
    throw e.message ? e : new Error('The game\'s data arrived damaged: try again.');
  }
  const wasm = byName('piyorakku.wasm');
  const module = await wasm.module;
  if (module) {
    Module.instantiateWasm = (imports, receive) => {
      WebAssembly.instantiate(module, imports).then(instance => receive(instance, module),
                                                     error => failed('It could not start (' + error + ').'));
      return {};  // the exports come through receive
    };
  } else {
    Module.wasmBinary = wasm.bytes.buffer;
  }
  Module.getPreloadedPackage = () => data;
  text.textContent = 'Starting…';
  left.textContent = '';
  started = true;
  const program = document.createElement('script');
  program.src = URL.createObjectURL(new Blob([byName('piyorakku.js').bytes], {type: 'text/javascript'}));
  document.body.append(program);
  keep();
}

async function download() {
  retry.hidden = true;
  text.textContent = 'Loading ぴよらっく☆…';
  showProgress();
  try {
    // Every file ends, arrived or failed, before Retry can fetch it again.
    const results = await Promise.allSettled(files.filter(file => !file.bytes).map(fetchFile));
    const failed = results.find(result => result.status === 'rejected');
    if (failed) throw failed.reason;
    await start();
  } catch (e) {
    failed(e.message);
  }
}

// What is left to fetch stays under the message.
function failed(message) {
  text.textContent = 'The game could not be loaded. ' + message;
  retry.hidden = false;
  retry.focus();
}

// The browser's audio takes a while to set up the first time (half a second
// on some machines): done while the files arrive, it is ready when the game
// opens its sound device, which takes this one (suspended until the first
// gesture, as any the game made itself would be).
function prepareSound() {
  const Context = window.AudioContext || window.webkitAudioContext;
  if (!Context || (Module.SDL2 && Module.SDL2.audioContext)) return;
  try {
    Module.SDL2 = Object.assign(Module.SDL2 || {}, {audioContext: new Context()});
  } catch (e) {
    console.warn('the sound is set up when the game starts:', e);
  }
}

retry.addEventListener('click', () => {
  if (started) location.reload();  // a program that began to run starts afresh
  else download();
});
// The game runs: the panel goes. A program that stops before it does says so.
Module.piyoOnStarted = () => { panel.hidden = true; };
Module.onAbort = reason => {
  if (!panel.hidden) failed('It stopped as it started (' + reason + '): try again.');
};
download();
setTimeout(prepareSound, 0);  // after the requests are on their way
})();
