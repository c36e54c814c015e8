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
  return {name, size: Number(size), url: name + '?v=' + build, bytes: null, received: 0};
});
const total = files.reduce((sum, file) => sum + file.size, 0);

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
  const reader = response.body.getReader();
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
  Module.wasmBinary = byName('piyorakku.wasm').bytes.buffer;
  Module.getPreloadedPackage = () => data;
  text.textContent = 'Starting…';
  left.textContent = '';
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
    text.textContent = 'The game could not be loaded. ' + e.message;
    retry.hidden = false;
    retry.focus();
  }
}

retry.addEventListener('click', download);
// The program's first wait: the game runs, the panel goes.
Module.piyoOnStarted = () => { panel.hidden = true; };
download();
})();
