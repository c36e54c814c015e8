// The game's download: the program and its data fetched with one progress
// bar for all of them, in bytes; a failure says what went wrong and offers
// Retry. What arrives is kept in this build's cache for play with no network
// (service-worker.js keeps the rest), and the program then starts with it.
(() => {
'use strict';

const build = document.documentElement.dataset.build;

// "piyorakku.js:1234 piyorakku.wasm:5678 ..." as the build wrote them: each
// file's name and size as stored.
const files = document.documentElement.dataset.files.split(' ').map(entry => {
  const [name, size] = entry.split(':');
  return {name, size: Number(size), url: name + '?v=' + build, arrived: null, received: 0};
});
const total = files.reduce((sum, file) => sum + file.size, 0);
let started = false;  // the program was handed to the browser

// This script runs as the page's head is read, so that the files are asked
// for at once; the parts of the page it shows the download in come later,
// and so does the page's own script (page.js, which makes the program's
// Module).
let ui = null;
const pageRead = new Promise(resolve => {
  const read = () => {
    const element = id => document.getElementById(id);
    ui = {panel: element('download'), text: element('download-text'), bar: element('download-bar'),
          done: element('download-done'), left: element('download-left'), retry: element('download-retry')};
    ui.retry.addEventListener('click', () => {
      if (started) location.reload();  // a program that began to run starts afresh
      else download();
    });
    resolve();
  };
  if (document.readyState !== 'loading') read();
  else document.addEventListener('DOMContentLoaded', read);
});

function megabytes(bytes) {
  return (bytes / 1e6).toFixed(1) + ' MB';
}

function showProgress() {
  if (!ui) return;
  const received = files.reduce((sum, file) => sum + Math.min(file.received, file.size), 0);
  const percent = Math.floor(100 * received / total);
  ui.done.style.width = percent + '%';
  ui.bar.setAttribute('aria-valuenow', percent);
  ui.left.textContent = received < total ? megabytes(total - received) + ' left of ' + megabytes(total) : '';
}

// The bar is drawn once a frame, however many pieces arrive in it.
let progressDue = false;
function progressed() {
  if (progressDue) return;
  progressDue = true;
  requestAnimationFrame(() => {
    progressDue = false;
    showProgress();
  });
}

// Fetches one file and keeps it, as it arrives, in the cache named `cache`
// for the next visit with no network (the browser copies it there itself; a
// browser that keeps nothing plays all the same). `arriving(received)` hears
// of every piece. Gives the bytes as they came, and what the file is made
// into meanwhile: the program compiled, the data unpacked (or null). Runs on
// the page, and in the worker from its own text: it reaches nothing outside
// itself.
async function fetchBody(url, name, cache, arriving) {
  let response;
  try {
    response = await fetch(url);
  } catch (e) {
    throw new Error('No connection to the server: check the network, then try again.');
  }
  if (!response.ok) {
    throw new Error('The server could not send ' + name + ' (' + response.status + ' ' + response.statusText + ').');
  }
  if (self.caches) {
    const copy = response.clone();
    caches.open(cache).then(kept => kept.put(url, copy))
      .catch(e => console.warn('the game is not kept for offline play:', e));
  }
  // The program compiles and the data unpacks as they arrive. What fails
  // to do so (a browser that cannot, a file a server sent unpacked) is done
  // again from the bytes once they are all here, and says why if it fails
  // again.
  let body = response.body;
  let made = null;
  const compiles = name.endsWith('.wasm') && WebAssembly.compileStreaming;
  if (compiles || name.endsWith('.data')) {
    const [early, kept] = body.tee();
    body = kept;
    made = Promise.resolve().then(() => {
      const unpacked = early.pipeThrough(new DecompressionStream('gzip'));
      return compiles ? WebAssembly.compileStreaming(new Response(unpacked, {headers: {'Content-Type': 'application/wasm'}}))
                      : new Response(unpacked).arrayBuffer();
    }).catch(() => null);
  }
  const reader = body.getReader();
  const chunks = [];
  let received = 0;
  for (;;) {
    let next;
    try {
      next = await reader.read();
    } catch (e) {
      throw new Error('The connection broke off while ' + name + ' was arriving: try again.');
    }
    if (next.done) break;
    chunks.push(next.value);
    received += next.value.length;
    arriving(received);
  }
  const bytes = new Uint8Array(received);
  let at = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, at);
    at += chunk.length;
  }
  return {bytes, made};
}

// The program, its script and its data are stored gzipped, so that a server
// that compresses nothing sends them small too; a server may already have
// taken the gzip off on the way (a file served with its encoding).
async function unpack(bytes, name) {
  if (bytes.length < 2 || bytes[0] !== 0x1f || bytes[1] !== 0x8b) return bytes.buffer;
  if (typeof DecompressionStream !== 'function') {
    throw new Error('This browser cannot unpack the game: a newer browser plays it.');
  }
  try {
    return await new Response(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'))).arrayBuffer();
  } catch (e) {
    throw new Error('The game arrived damaged (' + name + '): try again.');
  }
}

// The pictures whose rows the build stored as differences, each byte less
// the one of the same colour before it (tools/filter-site-pictures), get
// their bytes back, in place. Their table stays after the package's files,
// where its loader does not look.
function unfilterPictures(data) {
  const MAGIC = 'PIYOROWS';
  const PIXEL_BYTES = 3;
  const ENTRY_BYTES = 16;
  const bytes = new Uint8Array(data);
  const tail = bytes.length - MAGIC.length;
  if (tail < 4 || String.fromCharCode(...bytes.subarray(tail)) !== MAGIC) return data;
  const damaged = new Error('The game arrived damaged (its pictures): try again.');
  const table = new DataView(data);
  const count = table.getUint32(tail - 4, true);
  const tableAt = tail - 4 - ENTRY_BYTES * count;
  if (tableAt < 0) throw damaged;
  for (let entry = tableAt; entry < tail - 4; entry += ENTRY_BYTES) {
    const [start, rows, stride, rowBytes] = [0, 4, 8, 12].map(at => table.getUint32(entry + at, true));
    if (rowBytes > stride || start + rows * stride > tableAt) throw damaged;
    for (let row = start; row < start + rows * stride; row += stride) {
      for (let i = row + PIXEL_BYTES; i < row + rowBytes; i++) bytes[i] += bytes[i - PIXEL_BYTES];
    }
  }
  return data;
}

// What a file becomes once it has arrived: the data package unpacked, the
// program compiled (or else unpacked, to be compiled from its bytes at the
// start), the program's script unpacked.
async function arrival(url, name, cache, arriving) {
  const {bytes, made} = await fetchBody(url, name, cache, arriving);
  if (name.endsWith('.data')) return {data: unfilterPictures((await made) || await unpack(bytes, name))};
  if (!name.endsWith('.wasm')) return {bytes: new Uint8Array(await unpack(bytes, name))};
  const compiled = await made;
  return compiled ? {module: compiled, fetched: bytes} : {bytes: new Uint8Array(await unpack(bytes, name))};
}

// The worker's program: the data's unpacking and the program's compiling,
// done on the page's own thread, would hold the page still for a moment.
// What arrived is handed over without a copy: the compiled program alone
// where the browser can hand one over, otherwise its bytes.
const workerSource = `'use strict';
${fetchBody}
${unpack}
${unfilterPictures}
${arrival}
onmessage = async ({data: {url, name, cache}}) => {
  let arrived;
  try {
    arrived = await arrival(url, name, cache, received => postMessage({name, received}));
    if (arrived.module) {
      try {
        postMessage({name, arrived: {module: arrived.module}});
        return;
      } catch (e) {
        // A browser that hands no compiled program over gets its bytes.
        arrived = {bytes: new Uint8Array(await unpack(arrived.fetched, name))};
      }
    }
  } catch (e) {
    postMessage({name, failed: e.message || String(e)});
    return;
  }
  if (arrived.data) {
    postMessage({name, arrived}, [arrived.data]);
    return;
  }
  postMessage({name, arrived: {bytes: arrived.bytes}}, [arrived.bytes.buffer]);
};`;

// One worker fetches every file but the program's script, each as it is
// asked: a second worker would take as long again to start. Where the
// browser has no workers, the page fetches them itself.
let worker = null;
const awaited = new Map();  // file name -> {arriving, resolve, reject}

function startWorker() {
  const source = URL.createObjectURL(new Blob([workerSource], {type: 'text/javascript'}));
  worker = new Worker(source);
  worker.source = source;
  worker.onmessage = ({data}) => {
    const file = awaited.get(data.name);
    if (data.received !== undefined) {
      file.arriving(data.received);
      return;
    }
    awaited.delete(data.name);
    if (data.arrived) file.resolve(data.arrived);
    else file.reject(new Error(data.failed));
    if (awaited.size === 0) stopWorker();
  };
  worker.onerror = event => {
    const why = event.message || 'no reason given';
    for (const [name, file] of awaited) file.reject(new Error('The download of ' + name + ' stopped (' + why + ').'));
    awaited.clear();
    stopWorker();
  };
}

function stopWorker() {
  worker.terminate();
  URL.revokeObjectURL(worker.source);
  worker = null;
}

function fetchInWorker(file, cache, arriving) {
  const url = new URL(file.url, location.href).href;
  if (typeof Worker !== 'function') return arrival(url, file.name, cache, arriving);
  if (!worker) startWorker();
  return new Promise((resolve, reject) => {
    awaited.set(file.name, {arriving, resolve, reject});
    worker.postMessage({url, name: file.name, cache});
  });
}

async function fetchFile(file) {
  const cache = 'piyorakku-' + build;
  const arriving = received => {
    file.received = received;
    progressed();
  };
  file.received = 0;
  // The program's script is small: the page takes it itself.
  file.arrived = file.name.endsWith('.js') ? await arrival(file.url, file.name, cache, arriving)
                                           : await fetchInWorker(file, cache, arriving);
}

function byName(name) {
  return files.find(file => file.name === name);
}

// The program's script runs as soon as it and the data are here, while the
// program itself may still be arriving: the page reads the script
// meanwhile, and the program starts the moment it is compiled.
async function start(programArrived) {
  await pageRead;
  Module.instantiateWasm = (imports, receive) => {
    programArrived.then(() => {
      ui.text.textContent = 'Starting…';
      ui.left.textContent = '';
      const {module, bytes} = byName('piyorakku.wasm').arrived;
      const made = module ? WebAssembly.instantiate(module, imports).then(instance => ({instance, module}))
                          : WebAssembly.instantiate(bytes, imports);
      made.then(({instance, module}) => receive(instance, module),
                error => failed('It could not start (' + error + ').'));
    }, error => failed(error.message));
    return {};  // the exports come through receive
  };
  const data = byName('piyorakku.data').arrived.data;
  Module.getPreloadedPackage = () => data;
  // The game runs: the panel goes. A program that stops before it does says so.
  Module.piyoOnStarted = () => { ui.panel.hidden = true; };
  Module.onAbort = reason => {
    if (!ui.panel.hidden) failed('It stopped as it started (' + reason + '): try again.');
  };
  started = true;
  // Run as the page's own script: a Blob's address for it would first
  // copy it to the browser's store of Blobs.
  const program = document.createElement('script');
  program.textContent = new TextDecoder().decode(byName('piyorakku.js').arrived.bytes);
  // Its reading is a long task of its own: the page gets a turn first.
  await new Promise(resume => {
    const channel = new MessageChannel();
    channel.port1.onmessage = resume;
    channel.port2.postMessage(null);
  });
  document.body.append(program);
}

async function download() {
  pageRead.then(() => {
    ui.retry.hidden = true;
    ui.text.textContent = 'Loading ぴよらっく☆…';
    showProgress();
  });
  const fetching = new Map(files.filter(file => !file.arrived).map(file => [file.name, fetchFile(file)]));
  const fetched = name => fetching.get(name) || Promise.resolve();
  try {
    await Promise.all([fetched('piyorakku.js'), fetched('piyorakku.data')]);
  } catch (e) {
    // Every file ends, arrived or failed, before Retry can fetch it again.
    await Promise.allSettled(fetching.values());
    failed(e.message);
    return;
  }
  start(fetched('piyorakku.wasm'));
}

// What is left to fetch stays under the message.
async function failed(message) {
  await pageRead;
  ui.text.textContent = 'The game could not be loaded. ' + message;
  ui.retry.hidden = false;
  ui.retry.focus();
}

download();
})();
