// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the game (web_host.cpp and main.cpp call it): the screen on
// the canvas, the keys pressed on the page, the speaker, the record folder in
// the browser's storage, and the line under the picture. Emscripten's
// minifier here predates destructuring and shorthand properties: none are used.
var CubefallPage = (function () {
  const RECORD_FOLDER = '/cubefall';
  const VOLUME = 0.06; // a square wave is loud: keep the speaker moderate
  const AUDIO_LATENCY_S = 0.03; // tones play this long after the game sets them

  const canvas = document.getElementById('screen');
  const context = canvas && canvas.getContext('2d', { alpha: false });
  const line = document.getElementById('status');
  const newGame = document.getElementById('new-game');
  const saveGame = document.getElementById('save-game');
  let image = null;

  // Key words in the order pressed, until the game moves them into its
  // keyboard buffer at its next look.
  const keys = [];
  let keyWaiter = null;
  let playing = true;
  // The game is held while the page is hidden (the phone's screen off, another
  // tab or app): its clock stands still, the speaker is silent, until the next
  // touch or key, which only lets it go on.
  let paused = false;
  let sleeper = null; // the game's pause under way: hold() and go()
  // The time the page has held the game, for the clock of a wait for a key.
  let heldTotal = 0;
  let heldSince = 0;

  // A recording to watch: dropped on the page (kept over the reload that
  // starts it) or named by ?replay=URL. Its keys are the game's; the
  // watcher's only pause it and leave.
  const ESC = 0x011b;
  let watchName = null; // the recording's name while one is watched
  let watchBytes = null; // its bytes, until main.cpp takes them
  let leave = false;
  let keysGiven = 0; // by the player to this game: a drop would lose them
  let startedAt = new Date();
  let recording = null; // the game just played, once it is over

  // The record file lives in the browser's IndexedDB, laid out as emscripten's
  // IDBFS lays out a folder, so that records kept by earlier pages still load:
  // a database named after the folder, one store of entries keyed by path,
  // each {timestamp, mode, contents}. The page reads and stores the one file
  // itself, to hand the game only the number it holds and to hear when the
  // browser refuses to store it (a full quota shows only as an abandoned
  // transaction, which IDBFS would wait on for ever).
  const RECORD_FILE = 'result.txt';
  const RECORD_KEY = RECORD_FOLDER + '/' + RECORD_FILE;
  const DB_VERSION = 21;
  const DB_STORE = 'FILE_DATA';
  let records = null; // the open database; null while the browser keeps none
  let ignoredRecord = false; // the stored record was not text
  let storedRecord = 0; // the number the stored record means to the game
  let saveError = ''; // why the new record was not stored

  function openRecords() {
    return new Promise((done, fail) => {
      const request = indexedDB.open(RECORD_FOLDER, DB_VERSION);
      request.onupgradeneeded = () => {
        const db = request.result;
        const store = db.objectStoreNames.contains(DB_STORE)
          ? request.transaction.objectStore(DB_STORE) : db.createObjectStore(DB_STORE);
        if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      request.onsuccess = () => done(request.result);
      request.onerror = () => fail(request.error);
    });
  }

  // Runs one request (`ask(store)` makes it) in a transaction of its own and
  // gives its result once the browser has committed the transaction: a write
  // counts only then.
  function transact(mode, ask) {
    return new Promise((done, fail) => {
      const transaction = records.transaction([DB_STORE], mode);
      let request = null;
      transaction.oncomplete = () => done(request.result);
      transaction.onabort = () => fail(transaction.error || (request && request.error) ||
                                       new Error('the browser abandoned the write'));
      try {
        request = ask(transaction.objectStore(DB_STORE));
      } catch (e) {
        fail(e);
        try {
          transaction.abort();
        } catch (over) { // it had ended already
        }
      }
    });
  }

  // The game's copy of the stored record: only the number the stored bytes
  // mean to the game, however many there are.
  function placeRecord(entry) {
    if (entry === undefined) return; // no record yet
    const contents = entry && entry.contents;
    const bytes = ArrayBuffer.isView(contents)
      ? new Uint8Array(contents.buffer, contents.byteOffset, contents.byteLength) : null;
    const record = bytes ? CubefallRecordText.value(bytes) : 0;
    ignoredRecord = record === 0 && !(bytes && CubefallRecordText.isText(bytes));
    storedRecord = record;
    FS.writeFile(RECORD_FILE, String(record));
  }

  // The browser's reason, as it gives it.
  function refusal(error) {
    const why = error && error.name && error.message
      ? error.name + ': ' + error.message.replace(/\.$/, '') : String(error);
    return 'the browser refused to store it (' + why + ')';
  }

  const say = (text) => { if (line) line.textContent = text; };
  // The line the game's state calls for, told again when the touch controls
  // appear or a pause ends.
  let told = null;
  function tell(text) {
    told = text;
    say(text());
  }
  const touching = () => CubefallTouch.active();

  // The speaker: one square oscillator, silent until a tone is set. Browsers
  // keep sound off until the player does something, so it starts with the
  // first key press.
  const speaker = { audio: null, oscillator: null, gain: null, hz: 0, offset: 0 };

  function startSpeaker() {
    const Audio = window.AudioContext || window.webkitAudioContext;
    if (!Audio) return;
    try {
      if (!speaker.audio) {
        const audio = new Audio();
        const oscillator = audio.createOscillator();
        const gain = audio.createGain();
        oscillator.type = 'square';
        gain.gain.value = 0;
        oscillator.connect(gain).connect(audio.destination);
        oscillator.start();
        speaker.audio = audio;
        speaker.oscillator = oscillator;
        speaker.gain = gain;
        resyncSpeaker();
        setSpeaker(speaker.hz, performance.now());
      }
      if (speaker.audio.state === 'suspended') speaker.audio.resume();
    } catch (e) {
      console.warn('cubefall: no sound:', e);
    }
  }

  // The audio clock runs on its own; a tone set at a moment of the page's
  // clock plays at the matching moment of the audio clock, a little later.
  function resyncSpeaker() {
    speaker.offset = speaker.audio.currentTime - performance.now() / 1000;
  }

  // `atMs`: the game's moment, the end of its last pause on the page's clock,
  // however late the page woke from it.
  function setSpeaker(hz, atMs) {
    const was = speaker.hz;
    speaker.hz = hz;
    const audio = speaker.audio;
    if (!audio) return;
    const now = audio.currentTime;
    let at = atMs / 1000 + speaker.offset + AUDIO_LATENCY_S;
    const drift = at - (now + AUDIO_LATENCY_S);
    // The audio stalled (a pause, a device that stopped): start over. A
    // speaker that only fell behind the page starts over in a silence, so
    // that no tone changes its length.
    if (drift > 0.1 || (was === 0 && drift < -0.1)) {
      resyncSpeaker();
      at = now + AUDIO_LATENCY_S;
    }
    // A switch that comes after its moment has been played (the page woke
    // later than the latency covers): the speaker goes on from it, so that
    // the tone or the silence it starts lasts as the game asked.
    if (at < now) {
      speaker.offset += now - at;
      at = now;
    }
    const level = speaker.gain.gain;
    level.cancelScheduledValues(at);
    if (hz > 0) speaker.oscillator.frequency.setValueAtTime(hz, at);
    // A millisecond's fade at each switch, against clicks.
    level.setTargetAtTime(hz > 0 ? VOLUME : 0, at, 0.001);
  }

  // The keys the game acts on would scroll the page or open its find bar;
  // shortcuts with Ctrl, Alt or Meta and the function keys stay the browser's.
  function keepFromPage(event) {
    return !event.ctrlKey && !event.altKey && !event.metaKey && !/^F\d+$/.test(event.code);
  }

  window.addEventListener('keydown', (event) => {
    if (!playing || event.isComposing || CubefallCards.shown()) return;
    startSpeaker();
    const word = cubefallKeyWord(event.code, event.key, {
      shift: event.shiftKey,
      ctrl: event.ctrlKey,
      alt: event.altKey,
      caps: event.getModifierState && event.getModifierState('CapsLock'),
    });
    // P (or the Pause key) pauses, and any key goes on: the page's own keys,
    // never the game's.
    if (event.code === 'KeyP' || event.code === 'Pause') {
      event.preventDefault();
      if (paused) resume();
      else pause();
      return;
    }
    // And hurries the recording with Tab held (not while paused: that key
    // only goes on).
    if (watchName !== null && event.code === 'Tab' && !paused) {
      event.preventDefault();
      if (!event.repeat) goFast(true);
      return;
    }
    if (word === 0) return;
    if (keepFromPage(event)) event.preventDefault();
    // S silences the game for good: the touch controls' sound button says so.
    if (giveKey(word) && watchName === null && ((word & 0xff) === 0x73 || (word & 0xff) === 0x53)) CubefallTouch.soundOff();
  });

  window.addEventListener('keyup', (event) => { if (event.code === 'Tab') goFast(false); });
  window.addEventListener('blur', () => goFast(false));

  // A recording watched with Tab held plays eight times as fast (the game is
  // the same, only its pauses are shorter), and silent: its tones would be
  // clicks. The tone the game is sounding when Tab is let go comes back.
  const FAST = 8;
  let fast = false;
  let sounding = 0; // what the game last set the speaker to
  function goFast(on) {
    if (on === fast || (on && watchName === null)) return;
    fast = on;
    setSpeaker(fast ? 0 : sounding, performance.now());
    if (told && !paused) tell(told);
  }

  // A key word for the game, from a key or a touch control; 0 for none. The
  // first one after a pause only ends it. Answers whether the game got it.
  function giveKey(word) {
    if (paused) {
      resume();
      return false;
    }
    if (word === 0) return true;
    if (watchName !== null) {
      const low = word & 0xff;
      if (word === ESC || low === 0x71 || low === 0x51) leave = true; // Esc, q, Q
      return true;
    }
    keysGiven++;
    keys.push(word);
    if (keyWaiter) {
      const wake = keyWaiter;
      keyWaiter = null;
      wake();
    }
    return true;
  }

  // Browsers start sound only from a touch's end or a key (pointerdown does
  // not count for a finger).
  window.addEventListener('pointerup', startSpeaker);
  window.addEventListener('touchend', startSpeaker);
  // A touch anywhere ends a pause (one on a button is the button's).
  window.addEventListener('pointerdown', () => { if (paused) resume(); });
  CubefallTouch.attach({
    press: giveKey,
    shown: () => { if (told && !paused) tell(told); },
    pause: () => pause(),
    watching: () => watchName !== null,
  });
  // Gamepads (gamepad.js): a press ends a pause as a key does; after a
  // game, south (Space) starts a new one.
  //
  // A page that listens for pads has the browser read them sixty times a
  // second in its own process, pad or no pad: on a phone that costs the
  // battery more than the game itself. So where the primary pointer is
  // coarse (a phone, a tablet) the page listens only while the game is
  // paused or over, until a pad has joined on this device once (kept in
  // the page's storage), and from then on always. A desktop always listens.
  // Nobody listens while the page is hidden: the browser reads no pads then.
  const PAD_SEEN = 'cubefall-pad-seen';
  const coarse = !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
  let padSeen = false;
  try {
    padSeen = localStorage.getItem(PAD_SEEN) === '1';
  } catch (e) { // no storage: the pad is forgotten with the page
  }
  let over = false; // the game's final picture waits for a key
  const padsWanted = () => document.visibilityState !== 'hidden' &&
    (!coarse || padSeen || paused || over || !playing || CubefallCards.shown());
  const pads = CubefallGamepad.attach({
    pressed: () => {
      if (!paused) return false;
      resume();
      return true;
    },
    key: (word) => {
      if (CubefallCards.press(word)) return;
      if (playing) giveKey(word);
      else if (word === 0x3920 && newGame && !newGame.hidden) newGame.click();
    },
    pause,
    connected: () => {
      CubefallCards.padJoined();
      if (padSeen) return;
      padSeen = true;
      try {
        localStorage.setItem(PAD_SEEN, '1');
      } catch (e) { // no storage: kept for this page only
      }
      listenForPads();
    },
  });
  const listenForPads = () => pads.listen(padsWanted());
  listenForPads();

  const keepAwake = cubefallKeepAwake; // wake_lock.js

  function pause() {
    if (paused || !playing) return;
    paused = true;
    CubefallHud.paused(true);
    heldSince = performance.now();
    if (sleeper) sleeper.hold();
    if (speaker.audio) speaker.audio.suspend().catch(() => {});
    keepAwake(false);
    CubefallPause.shown(true);
    say(touching() ? 'Paused: touch the screen' + (padSeen ? '' : ' or press a gamepad button') + ' to go on.'
      : 'Paused: press a key to go on.');
    listenForPads();
  }

  function resume() {
    paused = false;
    CubefallHud.paused(false);
    CubefallPause.shown(false);
    heldTotal += performance.now() - heldSince;
    if (speaker.audio) speaker.audio.resume().catch(() => {});
    keepAwake(true);
    if (told) tell(told);
    if (sleeper) sleeper.go();
    listenForPads();
  }

  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') pause();
    listenForPads();
  });

  // A pause shorter than the browser's shortest timer (4 ms once timers
  // follow one another) only lets the page paint and take keys; the host's
  // chain of deadlines makes up the difference at the next pause.
  // A pause the page holds lasts that much longer, and goes on after the
  // hold for what was left of it; wake(ms) gets the time held. The pause
  // ends at `due` on the page's clock (performance.now()). One pause at
  // a time, kept in one object for the life of the page: a hundred pauses a
  // second make no garbage for the browser to collect.
  const nap = {
    wake: null,
    due: 0,
    timer: 0,
    round: 0, // a wake-up from an earlier round of a held pause is stale
    heldSince: 0,
    held: 0,
    hold() {
      ++nap.round;
      clearTimeout(nap.timer);
      nap.heldSince = performance.now();
    },
    go() {
      const held = performance.now() - nap.heldSince;
      nap.held += held;
      nap.due = Math.max(nap.due, nap.heldSince) + held;
      nap.run();
    },
    run() {
      const round = ++nap.round;
      const left = nap.due - performance.now();
      if (left >= 4) nap.timer = setTimeout(nap.end, left, round);
      else channel.port2.postMessage(round);
    },
    end(round) {
      if (round !== nap.round) return;
      sleeper = null;
      const wake = nap.wake;
      nap.wake = null;
      try {
        wake(nap.held);
      } catch (e) {
        // The game ran on from the pause to its end, which exit() unwinds
        // by throwing ExitStatus.
        if (!(e instanceof ExitStatus)) throw e;
      }
    },
  };
  const channel = new MessageChannel();
  channel.port1.onmessage = (event) => nap.end(event.data);
  function sleep(due, wake) {
    nap.wake = wake;
    nap.due = due;
    nap.held = 0;
    sleeper = nap;
    if (paused) {
      nap.hold();
    } else {
      nap.run();
    }
  }

  function offerNewGame() {
    if (newGame) {
      newGame.hidden = false;
      newGame.focus();
    }
  }

  // The end of a replay, or of one refused.
  function ended(text) {
    playing = false;
    told = null;
    keepAwake(false);
    setSpeaker(0, performance.now());
    say(text);
    offerNewGame();
    CubefallCards.ended();
    listenForPads();
  }

  // The recording to watch, if any: {name, load}, where `load` gives its
  // bytes as they are (the game's reader judges them) or fails with why not.
  // A drop kept over the reload comes first; then ?replay=ADDRESS, fetched
  // from the page's own site only (recording_fetch.js).
  function watchSource() {
    return CubefallKeptDrop.take().then((kept) => {
      if (kept) return { name: kept.name, load: Promise.resolve(kept.bytes) };
      const address = new URLSearchParams(location.search).get('replay');
      if (address === null) return null;
      return { name: address, load: CubefallRecordingFetch.fetch(address, testWaitMs()) };
    }, (error) => ({ name: '', load: Promise.reject(error) }));
  }

  // The time a fetch may take, shortened by the browser tests alone (an
  // init script sets window.cubefallReplayWaitMs); 0 for the page's own.
  function testWaitMs() {
    const ms = window.cubefallReplayWaitMs;
    return typeof ms === 'number' && ms > 0 ? ms : 0;
  }

  // A recording the page cannot even read, or the game's reader refuses.
  const cannotWatch = (name, why) => 'Cannot watch' + (name.trim() === '' ? '' : ' ' + CubefallPrintable(name)) + ': ' + why + '.';

  // A recording from a drop, or a file picked: watched in a new start of the
  // page, unless that would throw away a game the player is playing. One
  // past the reader's limit is refused by its size, unread.
  function watchFile(file) {
    const name = file.name;
    if (playing && watchName === null && keysGiven > 0) {
      say('To watch ' + CubefallPrintable(name) + ', end this game first (Esc), then drop it again.');
      return;
    }
    if (file.size > CubefallRecordingFetch.MAX_BYTES) {
      say(cannotWatch(name, CubefallRecordingFetch.tooBig()));
      return;
    }
    file.arrayBuffer()
      .then((buffer) => CubefallKeptDrop.keep(name, new Uint8Array(buffer)).catch((error) => {
        throw new Error(refusal(error));
      }))
      .then(() => location.assign(CubefallPage.playAddress()))
      .catch((error) => say(cannotWatch(name, error.message)));
  }

  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
  });
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) watchFile(file);
  });

  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    // The record is read in from the browser's storage before the game
    // starts, which runs in the record's folder.
    FS.mkdir(RECORD_FOLDER);
    FS.chdir(RECORD_FOLDER);
    // A recording to watch instead: the game's record is the recording's,
    // and the browser's storage for the record is never opened. One that
    // cannot be had is told, and no game starts.
    addRunDependency('cubefall-start');
    watchSource().then((watch) => {
      // A game of the player's own starts when the player chooses (cards.js).
      if (!watch) {
        return readRecord().then(() => {
          CubefallHud.record(storedRecord);
          const chosen = CubefallCards.beforeGame(storedRecord);
          listenForPads();
          return chosen;
        }).then(() => removeRunDependency('cubefall-start'));
      }
      watchName = watch.name;
      return watch.load.then((bytes) => {
        watchBytes = bytes;
        removeRunDependency('cubefall-start');
      }, (error) => ended(cannotWatch(watch.name, error.message)));
    });
  });
  function readRecord() {
    return openRecords()
      .then((db) => {
        records = db;
        return transact('readonly', (store) => store.get(RECORD_KEY));
      })
      .then(placeRecord)
      .catch((error) => {
        records = null;
        console.warn('cubefall: the record cannot be kept in this browser:', error);
      });
  }
  // The program ends with exit(), which unwinds by throwing ExitStatus; after
  // a pause that waited on a promise, that throw arrives as a rejection.
  window.addEventListener('unhandledrejection', (event) => {
    if (event.reason instanceof ExitStatus) event.preventDefault();
  });
  Module.onRuntimeInitialized = () => {
    keepAwake(true);
    listenForPads();
    startedAt = new Date();
    // A page opened out of sight (a tab in the background) waits to be seen.
    if (document.visibilityState === 'hidden') setTimeout(pause);
    if (watchName !== null) {
      tell(() => 'Watching ' + CubefallPrintable(watchName) + (touching() ? '. Quit: touch twice.'
        : fast ? ', eight times as fast (Tab).' : '. P: pause. Tab (held): fast. Esc: leave.'));
      return;
    }
    // The day's game says so on the line under the picture.
    const daily = new URLSearchParams(location.search).has('daily') ? ' Today\'s game.' : '';
    tell(() => (touching()
      ? '\u25c0 \u25b6 move, turn, colour, drop. Sound: off. Quit: touch twice.'
      : 'Arrows: move, turn (Up), recolour (Down). Space: drop. P: pause. S: sound off. Q or Esc: quit.') + daily);
  };
  // The program stopped (the browser gave it no more memory, or its code
  // failed to load): told, and a game of the player's own offered.
  Module.onAbort = (what) => ended('The game stopped: ' +
    (what === 'OOM' ? 'the browser gave it no more memory' : CubefallPrintable(String(what))) + '.');

  return {
    hasCanvas: () => !!context,

    // `bytes`: the whole picture, in the game's memory, where the picture
    // the canvas is given stays for good; only the rectangle x, y, w, h of
    // it changed, and only that is put.
    present(bytes, width, height, x, y, w, h) {
      if (!image || image.width !== width || image.height !== height ||
          image.data.buffer !== bytes.buffer || image.data.byteOffset !== bytes.byteOffset) {
        if (canvas.width !== width || canvas.height !== height) {
          canvas.width = width;
          canvas.height = height;
        }
        image = new ImageData(new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, bytes.length), width, height);
        x = y = 0;
        w = width;
        h = height;
      }
      context.putImageData(image, 0, 0, x, y, w, h);
      CubefallLayout.presented(image.data, width, x, y, w, h);
    },

    takeKey: () => (keys.length ? keys.shift() : 0),

    keyArrived() {
      return new Promise((wake) => { if (keys.length) wake(); else keyWaiter = wake; });
    },

    sleep,

    tone(hz, atMs) {
      sounding = hz;
      if (!fast) setSpeaker(hz, atMs);
    },

    replaySpeed: () => (fast ? FAST : 1),

    // The numbers the game's label shows (web_host.cpp), as the page's text.

    gameOver() {
      over = true;
      CubefallHud.say('Game over. Score ' + CubefallHud.current() + '.');
      listenForPads();
      tell(() => (watchName !== null ? 'Watching ' + CubefallPrintable(watchName) + ': game over.'
        : touching() ? 'Game over. Touch a button.' : 'Game over. Press a key.'));
    },

    heldMs: () => heldTotal + (paused ? performance.now() - heldSince : 0),

    watching: () => watchName !== null,

    // A recording picked to watch (the end card's file picker), as a drop.
    watchFile: watchFile,
    leaveAsked: () => leave,

    // A recording the game's rules refuse (main.cpp says why): nothing moved.
    watchRefused(why) {
      ended(cannotWatch(watchName, why));
    },

    // The recording's bytes, once, for main.cpp to copy into the game's
    // memory at `into`, where it has `room` bytes.
    watchSize: () => (watchBytes ? watchBytes.byteLength : 0),
    takeWatched(into, room) {
      if (watchBytes) HEAPU8.set(watchBytes.subarray(0, room), into);
      watchBytes = null;
    },

    watched(left, score) {
      ended(left ? 'You left the recording.' : 'The recording is over: score ' + score + '.');
    },

    // The game just played, as a cubefall-sim script, offered to keep (and
    // to send to the table, cards.js).
    recorded(text) {
      recording = text;
      if (!saveGame) return;
      const two = (n) => String(n).padStart(2, '0');
      const t = startedAt;
      saveGame.download = 'cubefall-' + t.getFullYear() + two(t.getMonth() + 1) + two(t.getDate()) + '-' +
        two(t.getHours()) + two(t.getMinutes()) + two(t.getSeconds()) + '.txt';
      saveGame.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
      saveGame.hidden = false;
    },

    // The address of a new game: this one without a recording to watch,
    // and the day's game only when `daily` asks for it.
    playAddress(daily) {
      const query = new URLSearchParams(location.search);
      query.delete('replay');
      query.delete('daily');
      let rest = query.toString();
      if (daily) rest += (rest ? '&' : '') + 'daily';
      return location.pathname + (rest ? '?' + rest : '');
    },

    // ?colours=distinct in the page's address: the cubes in the colours
    // every player can tell apart (screen/platform/cube_palette.h).
    // Otherwise the colours chosen in the settings (cards.js).
    distinctColours() {
      const asked = new URLSearchParams(location.search).get('colours');
      const colours = CubefallSettings.choices('colours').includes(asked) ? asked : CubefallSettings.get('colours');
      return colours === 'distinct';
    },

    // ?seed=N in the page's address: the clock the game seeds from reads N
    // as the game starts, so the pieces come as they did before. -1 for none.
    // ?daily: the day's game, the game started at the day's midnight UTC
    // (Unix time counts every day as 86,400 seconds), the same for every
    // player that day.
    seed() {
      const query = new URLSearchParams(location.search);
      if (query.has('daily')) return Math.floor(Date.now() / 864e5) * 86400;
      const text = query.get('seed');
      return text !== null && /^\d{1,10}$/.test(text) && Number(text) < 2 ** 32 ? Number(text) : -1;
    },

    // After a game that wrote a new record: the file goes to the browser's
    // storage, or saveError says why not.
    saveRecord() {
      if (!records) return Promise.resolve();
      let entry;
      try {
        const stat = FS.stat(RECORD_FILE);
        entry = { timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(RECORD_FILE) };
      } catch (e) {
        saveError = 'cannot read ' + RECORD_FILE + ' back (' + e + ')';
        return Promise.resolve();
      }
      return transact('readwrite', (store) => store.put(entry, RECORD_KEY)).catch((error) => {
        console.warn('cubefall: the record was not stored:', error);
        saveError = refusal(error);
      });
    },

    // `gameError`: why the game itself could not write the new record.
    finished(status, record, score, beaten, gameError) {
      playing = false;
      told = null;
      keepAwake(false);
      setSpeaker(0, performance.now());
      let text = '';
      if (status === 3) {
        text = 'The game could not start: see the console. ';
      } else {
        if (ignoredRecord) text += 'The stored record is not text: ignoring it. ';
        const why = gameError || saveError;
        text += beaten && why ? 'The new record, ' + score + ', was not saved: ' + why + '. '
                              : 'Best score so far: ' + (beaten ? score : record) + '. ';
      }
      if (!records) text += '(This browser keeps no record after the page closes.) ';
      say(text);
      offerNewGame();
      if (status === 3) CubefallCards.ended();
      else CubefallCards.finished({ score: score, record: beaten ? score : record, beaten: beaten,
                                    saved: beaten && !(gameError || saveError) && !!records, recording: recording });
      listenForPads();
    },
  };
})();
