// The page around the game: the program's Module, the canvas's whole-factor
// scale, touches as clicks, the sound's start at the first gesture, the
// game's modal dialogs, the download links of the results report and the
// kept rounds, watching a replay and, once the game runs, the service worker
// that keeps the site for offline play.
var Module = (() => {
'use strict';

const KEEP_DELAY_MS = 3000;  // from the game's start: the title's animation is long over

const canvas = document.getElementById('canvas');
// The game window's client area, as the build wrote it into the page from
// the game's own (shell/game_window.cpp), before the program takes the canvas.
const GAME_WIDTH = canvas.width;
const GAME_HEIGHT = canvas.height;
const page = document.getElementById('page');

const Module = {
  canvas: canvas,
  piyoPersisted: 0,
  // The program is ready: the game starts right after this.
  onRuntimeInitialized() {
    Module.piyoStarted = performance.now();
    if (Module.piyoOnStarted) Module.piyoOnStarted();
    setTimeout(keepForOffline, KEEP_DELAY_MS);
  },
  setStatus() {},  // download.js shows the download
  print(text) { console.log(text); },
  printErr(text) { console.error(text); },

  // A modal box with the buttons the program names (platform/window/
  // dialogs_web.cpp), in their order. Resolves to the index of the button
  // chosen; Enter and Escape choose `fallback`, which has the focus.
  piyoDialog(caption, text, labels, fallback) {
    const box = document.getElementById('box');
    const buttons = document.getElementById('box-buttons');
    document.getElementById('box-caption').textContent = caption;
    document.getElementById('box-text').textContent = text;
    buttons.replaceChildren();
    return new Promise(resolve => {
      const answer = value => {
        box.removeEventListener('cancel', cancelled);
        box.close();
        canvas.focus();
        resolve(value);
      };
      const cancelled = event => {  // Escape
        event.preventDefault();
        answer(fallback);
      };
      const add = (label, value) => {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = label;
        button.addEventListener('click', () => answer(value));
        buttons.append(button);
        return button;
      };
      const focused = labels.map(add)[fallback];
      box.addEventListener('cancel', cancelled);
      // Only a key pressed while the box is open answers it: the Enter that
      // asked the question goes on to its keypress and keyup here.
      const pressed = new Set();
      box.onkeydown = event => {
        event.stopPropagation();  // the game does not see keys meant for the box
        pressed.add(event.key);
        if (event.key === 'Enter') {
          event.preventDefault();
          answer(fallback);
        }
      };
      box.onkeyup = box.onkeypress = event => {
        event.stopPropagation();
        if (!pressed.has(event.key)) event.preventDefault();
      };
      box.showModal();
      focused.focus();
    });
  },

  // A file as the game last wrote it (the results report, a kept round),
  // or null when the game removed it.
  piyoOfferDownload(name, bytes) {
    const link = document.getElementById(DOWNLOAD_LINKS[name] || 'report');
    if (link.href) URL.revokeObjectURL(link.href);
    if (bytes === null) {
      link.removeAttribute('href');
      link.hidden = true;
    } else {
      const type = link.id === 'report' ? 'text/plain' : 'application/octet-stream';
      link.href = URL.createObjectURL(new Blob([bytes], {type: type}));
      link.download = name;
      link.hidden = false;
    }
    const watch = WATCH_BUTTONS[name];
    if (watch) document.getElementById(watch).disabled = bytes === null;
  },
};

// The files the game offers below it, by name, and the buttons that watch them.
const DOWNLOAD_LINKS = {'best-round.replay': 'best-round', 'last-round.replay': 'last-round'};
const WATCH_BUTTONS = {'best-round.replay': 'watch-best', 'last-round.replay': 'watch-last'};

// Watching a replay. The page asks the game (shell/main_web.cpp), which
// plays the request on its loop: what to watch and how fast, a second to
// jump to, back to the game. A replay file the player opens is put where
// the game reads it.
const WATCH = {best: 1, last: 2, opened: 3, speed: 4, seek: 5, stop: 6};
const WATCH_STATE = {watching: 0, second: 1, seconds: 2, speed: 3, finished: 4, verified: 5};
const OPENED_REPLAY = '/tmp/opened.replay';
const OPENED_REPLAY_NAME = '/tmp/opened.replay.name';
const watching = document.getElementById('watching');
const secondSlider = document.getElementById('watch-second');
let watchPoll = 0;
let seeking = false;

function watchState(which) {
  return Module._piyo_watch_state ? Module._piyo_watch_state(which) : 0;
}
function currentSpeed() {
  const pressed = document.querySelector('#speeds [aria-pressed="true"]');
  return pressed ? Number(pressed.dataset.speed) : 1;
}
function askGame(what, value) {
  if (!Module._piyo_watch) return;
  Module._piyo_watch(what, value);
  canvas.focus();
  if (what !== WATCH.stop && !watchPoll) watchPoll = setInterval(showWatch, 250);
}
// The slider and the verdict follow the watch; the controls go once it stops.
function showWatch() {
  const on = watchState(WATCH_STATE.watching) === 1;
  if (watching.hidden === on) {
    watching.hidden = !on;
    fitCanvas();
  }
  if (!on) {
    clearInterval(watchPoll);
    watchPoll = 0;
    return;
  }
  const second = watchState(WATCH_STATE.second);
  secondSlider.max = watchState(WATCH_STATE.seconds);
  if (!seeking) secondSlider.value = second;
  document.getElementById('watch-time').textContent = second + ' s';
  const finished = watchState(WATCH_STATE.finished) === 1;
  const verified = watchState(WATCH_STATE.verified) === 1;
  document.getElementById('watch-verdict').textContent =
      !finished ? '' : verified ? 'Verified: the round is what the replay says.' : 'This replay does not verify.';
  Module.piyoWatchVerdict = finished ? (verified ? 'verified' : 'differs') : '';
}
document.getElementById('watch-best').addEventListener('click', () => askGame(WATCH.best, currentSpeed()));
document.getElementById('watch-last').addEventListener('click', () => askGame(WATCH.last, currentSpeed()));
document.getElementById('watch-stop').addEventListener('click', () => askGame(WATCH.stop, 0));
document.getElementById('open-replay').addEventListener('change', event => {
  const file = event.target.files[0];
  if (!file) return;
  file.arrayBuffer().then(buffer => {
    Module.FS.writeFile(OPENED_REPLAY, new Uint8Array(buffer));
    Module.FS.writeFile(OPENED_REPLAY_NAME, file.name.slice(0, 80));
    event.target.value = '';  // the same file again is a new choice
    askGame(WATCH.opened, currentSpeed());
  });
});
document.querySelectorAll('#speeds [data-speed]').forEach(button => {
  button.addEventListener('click', () => {
    document.querySelectorAll('#speeds [data-speed]').forEach(b => b.setAttribute('aria-pressed', String(b === button)));
    askGame(WATCH.speed, Number(button.dataset.speed));
  });
});
secondSlider.addEventListener('input', () => {
  seeking = true;
  askGame(WATCH.seek, Number(secondSlider.value));
});
secondSlider.addEventListener('change', () => { seeking = false; });

// The sound counters (platform/audio/page_audio_watch_web.cpp) by name, for the tests.
window.piyoSoundCounters = () => {
  const names = ['blocksWritten', 'callbacks', 'bytesHanded', 'dry', 'underruns'];
  const counters = {};
  if (!Module._piyo_sound_counter) return counters;
  names.forEach((name, i) => { counters[name] = Module._piyo_sound_counter(i); });
  const context = Module.SDL2 && Module.SDL2.audioContext;
  counters.audioState = context ? context.state : 'none';
  return counters;
};

// The game reads the record from the browser's storage as it starts. The
// storage's first use in a visit costs the browser a tenth of a second or
// so, which it spends now, while the program and its data arrive: asking
// which databases there are wakes it and changes nothing.
if (self.indexedDB && indexedDB.databases) {
  indexedDB.databases().catch(() => {});  // a storage that will not wake is the game's to report
}

// Registered once the title has shown, so that its fetches and copies slow
// neither the first download nor the title (download.js has already kept
// the largest files).
function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('service-worker.js').catch(error => {
    console.warn('the game is not kept for offline play:', error);
  });
}

// The largest whole factor of the device's pixels that fits the room left
// beside (wide page) or below (tall page) the title; a smaller picture, still
// unsmoothed, when not even one fits.
function fitCanvas() {
  const tall = window.innerWidth < window.innerHeight;
  page.classList.toggle('tall', tall);
  const about = document.getElementById('about');
  const style = getComputedStyle(page);
  const padX = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
  const padY = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
  const gap = parseFloat(style.rowGap) || 0;
  const below = document.getElementById('report-line').offsetHeight + document.getElementById('replays').offsetHeight + 8;
  let roomW = window.innerWidth - padX;
  let roomH = window.innerHeight - padY - below;
  if (tall) {
    roomH -= about.offsetHeight + gap;
  } else {
    roomW -= about.offsetWidth + gap;
  }
  const ratio = window.devicePixelRatio || 1;
  const fit = Math.min(roomW * ratio / GAME_WIDTH, roomH * ratio / GAME_HEIGHT);
  const factor = fit >= 1 ? Math.floor(fit) : Math.max(fit, 0.25);
  document.documentElement.style.setProperty('--game-width', (GAME_WIDTH * factor / ratio) + 'px');
  document.documentElement.style.setProperty('--game-height', (GAME_HEIGHT * factor / ratio) + 'px');
  document.documentElement.classList.add('fitted');
  Module.piyoScale = factor;
}
window.addEventListener('resize', fitCanvas);
fitCanvas();

// Browsers start sound only on a gesture; every gesture tries until it runs.
function resumeSound() {
  const context = Module.SDL2 && Module.SDL2.audioContext;
  if (context && context.state === 'suspended') context.resume();
}
['pointerdown', 'pointerup', 'click', 'keydown', 'touchend'].forEach(type => {
  document.addEventListener(type, resumeSound, true);
});

// Touches: a tap is a left click, a second finger on the canvas the right
// click; the game gets them as the mouse's presses and releases, each after a
// move to its place (a press lands where the mouse last moved).
function sendMouse(type, button, touch) {
  if (type !== 'mousemove') sendMouse('mousemove', 0, touch);
  canvas.dispatchEvent(new MouseEvent(type, {
    bubbles: true,
    cancelable: true,
    view: window,
    button: button,
    buttons: type === 'mousedown' ? (button === 2 ? 2 : 1) : 0,  // the moves: none held
    clientX: touch.clientX,
    clientY: touch.clientY,
    screenX: touch.screenX,
    screenY: touch.screenY,
  }));
}
let leadTouch = null;  // the identifier of the finger that pressed the left button
function touchStart(event) {
  event.preventDefault();
  event.stopImmediatePropagation();
  for (const touch of event.changedTouches) {
    if (leadTouch === null && event.touches.length === 1) {
      leadTouch = touch.identifier;
      sendMouse('mousedown', 0, touch);
    } else {
      sendMouse('mousedown', 2, touch);
      sendMouse('mouseup', 2, touch);
    }
  }
}
function touchEnd(event) {
  event.preventDefault();
  event.stopImmediatePropagation();
  for (const touch of event.changedTouches) {
    if (touch.identifier === leadTouch) {
      leadTouch = null;
      sendMouse('mouseup', 0, touch);
    }
  }
}
canvas.addEventListener('touchstart', touchStart, {capture: true, passive: false});
canvas.addEventListener('touchend', touchEnd, {capture: true, passive: false});
canvas.addEventListener('touchcancel', touchEnd, {capture: true, passive: false});
canvas.addEventListener('touchmove', event => {
  event.preventDefault();
  event.stopImmediatePropagation();
}, {capture: true, passive: false});
canvas.addEventListener('contextmenu', event => event.preventDefault());
document.addEventListener('gesturestart', event => event.preventDefault());

return Module;
})();
