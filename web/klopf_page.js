// A program's page: the PC screen on a canvas, keys, taps and the keypad,
// the speaker through WebAudio, the start gesture and the end. The program
// itself runs on a thread of its own (the web device, platform/devices/web/);
// the two share memory, laid out as web_link.h says.
'use strict';

(() => {
  const program = document.body.dataset.program;

  // ---------------------------------------------------------------------------
  // The shared memory's layout: the numbered words of web_link.h, in order.
  const Word = Object.freeze({
    wake: 0, inputWritten: 1, breakPressed: 2, pageHidden: 3, pageListens: 4,
    pageNews: 5, inputRead: 6, tonesWritten: 7, frameState: 8, frameNumber: 9, frameWidth: 10, frameHeight: 11,
    frameTextMode: 12, cursorColumn: 13, cursorRow: 14, cursorColour: 15, frameInput: 16, framePaced: 17,
    pauses: 18, pauseShortUs: 19, pauseLongUs: 20, pauseOverrunUs: 21, pauseAskedMs: 22,
    count: 23,
  });
  const FrameState = Object.freeze({free: 0, ready: 1, taking: 2, writing: 3});
  const InputKind = Object.freeze({character: 1, code: 2, extended: 3});
  const inputKindShift = 24;

  // The text screen's cells and the underline cursor, which blinks on and off
  // for this long each, as in the window.
  const cellWidth = 8, cellHeight = 16, cursorFirstRow = 14, cursorRows = 2;
  const blinkHalfPeriodMs = 266;
  // The speaker's loudness (full scale is 1).
  const speakerVolume = 0.15;
  // A stopping tone falls to silence over this long, so it does not click.
  const stopRampS = 0.002;
  // Tones are scheduled this much later than the audio clock's output
  // position for the program's time: the samples ahead of the output, plus
  // room for the message from the program's thread.
  const toneMarginMs = 20;
  // The mapping from the page's clock to the audio clock follows slowly;
  // a jump larger than this (the output stalled) is taken at once.
  const offsetFollow = 0.05, offsetJumpMs = 5;

  const elements = {
    stage: document.getElementById('stage'),
    screen: document.getElementById('screen'),
    canvas: document.getElementById('canvas'),
    overlay: document.getElementById('overlay'),
    message: document.getElementById('message'),
    keypad: document.getElementById('keypad'),
    adapter: document.getElementById('adapter'),
    argument: document.getElementById('argument'),
    restart: document.getElementById('restart'),
    breakButton: document.getElementById('break-button'),
    keypadButton: document.getElementById('keypad-button'),
    fullScreen: document.getElementById('full-screen'),
    status: document.getElementById('status'),
  };
  // The program's pixels at their own size, drawn off the page; the canvas on
  // the page shows them scaled to its own pixels (showPicture).
  const picture = document.createElement('canvas');
  picture.width = elements.canvas.width;
  picture.height = elements.canvas.height;
  const context = picture.getContext('2d', {alpha: false});

  // What tests and benchmarks read back: the page's own records.
  const page = {
    program,
    state: 'loading',  // loading, ready (waits for the start gesture), running, ended, failed
    exitCode: null,
    finalText: '',
    problems: [],        // what the program wrote to standard error, and faults
    framesDrawn: 0,
    tones: [],           // {at (ms of the program), frequency, when (audio clock, s), lateMs}
    keyToFrameMs: [],    // from a key or tap to the frame drawn for it
    keyToNewsMs: [],     // from a key or tap to the page's noticing the frame that answers it
    keyToHandlerMs: [],  // from a key or tap to the page's handler of it (the browser's part)
    toneLeadMs: null,
    audioJumps: [],      // {tone (index in tones), ms}: where the audio clock jumped against the page's
    audioState: 'none',
    audioBlocked: false, // the browser holds the sound back until a gesture
    startedAt: null,     // when the program started, ms since 1970 (its tones' `at` count from here)
    readyAt: null,       // performance.now() when the start screen was ready
    firstFrameAt: null,  // performance.now() when the first frame of the program was drawn
    startAt: null,       // performance.now() of the start gesture
    stats: () => readStats(),
    audioContext: () => audio && audio.context,
    onToneScheduled: null,  // a benchmark's tap on the speaker: (frequency, when) => ...
    start: () => start(),   // what the start gesture does
  };
  window.klopfPage = page;

  // ---------------------------------------------------------------------------
  // Settings: from the address first, then as chosen on the page.
  const query = new URLSearchParams(location.search);
  elements.adapter.value = query.get('adapter') || '';
  if (elements.adapter.selectedIndex < 0) {
    // An adapter the list does not know still goes to the program, which names the accepted ones.
    const unknown = document.createElement('option');
    unknown.textContent = query.get('adapter');
    elements.adapter.append(unknown);
    elements.adapter.value = unknown.textContent;
  }
  elements.argument.value = query.get('arg') || '';

  function settingsChanged() {
    const next = new URLSearchParams();
    if (elements.adapter.value) next.set('adapter', elements.adapter.value);
    if (elements.argument.value) next.set('arg', elements.argument.value);
    if (scaling !== 'sharp') next.set('scale', scaling);
    const search = next.toString();
    history.replaceState(null, '', search ? `?${search}` : location.pathname);
  }
  elements.adapter.addEventListener('change', settingsChanged);
  elements.argument.addEventListener('change', settingsChanged);

  function say(text) {
    elements.status.textContent = text;
  }

  // ---------------------------------------------------------------------------
  // The link to the program's thread.
  let link = null;  // {words: Int32Array, input: Uint32Array, pixels: Uint8Array, ...}

  function attach(layout) {
    if (layout.wordCount !== Word.count) throw new Error(`the program's link has ${layout.wordCount} words, the page knows ${Word.count}`);
    const words = new Int32Array(layout.memory, layout.link, Word.count);
    link = {
      words,
      input: new Uint32Array(layout.memory, layout.input, layout.inputCapacity),
      // A tone change: its frequency as the first of four words, its time as the second of two doubles.
      toneWords: new Int32Array(layout.memory, layout.tones, layout.toneCapacity * 4),
      toneTimes: new Float64Array(layout.memory, layout.tones, layout.toneCapacity * 2),
      toneCapacity: layout.toneCapacity,
      tonesRead: 0,
      pauseLog: new Int32Array(layout.memory, layout.pauseLog, layout.pauseLogCapacity),
      memory: layout.memory,
      pixels: layout.pixels,
      startedAt: layout.startedAt,
    };
    page.startedAt = layout.startedAt;
    Atomics.store(words, Word.pageHidden, document.hidden ? 1 : 0);
    // Without Atomics.waitAsync the program sends a message for its news instead.
    if (Atomics.waitAsync) {
      Atomics.store(words, Word.pageListens, 1);
      listen(link);
    }
  }

  // Waits for the program's news on its word, for as long as it runs.
  function listen(watched) {
    if (watched !== link) return;
    const seen = Atomics.load(watched.words, Word.pageNews);
    news();
    if (page.state === 'ended' || page.state === 'failed') return;
    const waiting = Atomics.waitAsync(watched.words, Word.pageNews, seen);
    if (waiting.async) {
      waiting.value.then(() => listen(watched));
    } else {
      Promise.resolve().then(() => listen(watched));
    }
  }

  // The program handed over tones or a frame.
  function news() {
    if (!link) return;
    const written = Atomics.load(link.words, Word.tonesWritten) >>> 0;
    if (((written - link.tonesRead) >>> 0) > link.toneCapacity) {
      console.warn(`${program}: the page fell behind the speaker; some of its changes are left out`);
      link.tonesRead = (written - link.toneCapacity) >>> 0;
    }
    for (; link.tonesRead !== written; link.tonesRead = (link.tonesRead + 1) >>> 0) {
      const slot = link.tonesRead % link.toneCapacity;
      tone(link.toneWords[slot * 4], link.toneTimes[slot * 2 + 1]);
    }
    if (Atomics.load(link.words, Word.frameState) === FrameState.ready) frame();
  }

  function wakeProgram() {
    if (!link) return;
    Atomics.add(link.words, Word.wake, 1);
    Atomics.notify(link.words, Word.wake);
  }

  // Keys and taps waiting for the frame that answers them.
  const unanswered = [];

  function send(kind, value, eventTime) {
    if (!link || page.state !== 'running') return;
    const words = link.words;
    const written = Atomics.load(words, Word.inputWritten) >>> 0;
    const read = Atomics.load(words, Word.inputRead) >>> 0;
    if (((written - read) >>> 0) >= link.input.length) {
      console.warn(`${program}: keys come faster than the program takes them; one is dropped`);
      return;
    }
    link.input[written % link.input.length] = ((kind << inputKindShift) | value) >>> 0;
    Atomics.store(words, Word.inputWritten, (written + 1) | 0);
    unanswered.push({index: written + 1, time: eventTime, handledAt: performance.now()});
    wakeProgram();
  }

  function pressBreak() {
    if (!link || page.state !== 'running') return;
    Atomics.store(link.words, Word.breakPressed, 1);
    wakeProgram();
  }

  function readStats() {
    if (!link) return null;
    const w = (index) => Atomics.load(link.words, index);
    return {
      frames: w(Word.frameNumber),
      pauses: w(Word.pauses),
      pauseShortUs: w(Word.pauses) ? w(Word.pauseShortUs) : 0,
      pauseLongUs: w(Word.pauseLongUs),
      pauseOverrunUs: w(Word.pauseOverrunUs),
      pauseAskedMs: w(Word.pauseAskedMs),
      // The overrun of each of the first pauses, in microseconds.
      pauseOverrunsUs: Array.from(link.pauseLog.subarray(0, Math.min(w(Word.pauses), link.pauseLog.length))),
    };
  }

  // ---------------------------------------------------------------------------
  // The screen: frames copied out of shared memory, drawn whole on the
  // canvas, which the browser scales without smoothing.
  let image = null;          // the last frame, as drawn
  let textMode = true;
  let cursor = {column: -1, row: -1, colour: '#aaaaaa'};
  let drawPending = false;

  let noticedAt = 0;
  function frame() {
    if (drawPending || document.hidden) return;
    drawPending = true;
    noticedAt = performance.now();
    requestAnimationFrame(drawFrame);
  }

  function takeFrame() {
    const words = link.words;
    if (Atomics.compareExchange(words, Word.frameState, FrameState.ready, FrameState.taking) !== FrameState.ready) return false;
    let input = 0, paced = false;
    try {
      const width = Atomics.load(words, Word.frameWidth), height = Atomics.load(words, Word.frameHeight);
      if (!image || image.width !== width || image.height !== height) image = new ImageData(width, height);
      image.data.set(new Uint8Array(link.memory, link.pixels, width * height * 4));
      textMode = Atomics.load(words, Word.frameTextMode) === 1;
      const colour = Atomics.load(words, Word.cursorColour) >>> 0;
      cursor = {
        column: Atomics.load(words, Word.cursorColumn),
        row: Atomics.load(words, Word.cursorRow),
        colour: `#${colour.toString(16).padStart(6, '0')}`,
      };
      input = Atomics.load(words, Word.frameInput) >>> 0;
      paced = Atomics.load(words, Word.framePaced) === 1;
    } finally {
      Atomics.store(words, Word.frameState, FrameState.free);
      Atomics.notify(words, Word.frameState);
    }
    if (picture.width !== image.width || picture.height !== image.height) {
      picture.width = image.width;
      picture.height = image.height;
      layOut();
    }
    context.putImageData(image, 0, 0);
    if (textMode && page.state === 'running') drawCursor(cursorPhaseOn());
    showPicture();
    page.framesDrawn++;
    if (page.firstFrameAt === null) page.firstFrameAt = performance.now();
    answerKeys(input, paced, performance.now());
    return true;
  }

  function drawFrame() {
    drawPending = false;
    if (link) takeFrame();
  }

  // A frame that took the program's keys up to `input` answers them; one
  // that had to wait for its slot does not count (it came late for another reason).
  function answerKeys(input, paced, drawnAt) {
    while (unanswered.length && ((input - unanswered[0].index) | 0) >= 0) {
      const key = unanswered.shift();
      if (paced) continue;
      page.keyToFrameMs.push(drawnAt - key.time);
      page.keyToNewsMs.push(noticedAt - key.time);
      page.keyToHandlerMs.push(key.handledAt - key.time);
    }
  }

  function cursorPhaseOn() {
    return Math.floor((performance.now() - blinkOrigin) / blinkHalfPeriodMs) % 2 === 0;
  }
  let blinkOrigin = performance.now();

  function cursorOnScreen() {
    return image && cursor.column >= 0 && cursor.row >= 0 && (cursor.column + 1) * cellWidth <= image.width &&
           (cursor.row + 1) * cellHeight <= image.height;
  }

  function drawCursor(on) {
    if (!cursorOnScreen()) return;
    const x = cursor.column * cellWidth, y = cursor.row * cellHeight + cursorFirstRow;
    if (on) {
      context.fillStyle = cursor.colour;
      context.fillRect(x, y, cellWidth, cursorRows);
    } else {
      context.putImageData(image, 0, 0, x, y, cellWidth, cursorRows);
    }
    showPicture();
  }

  // The blink runs on the page's clock: the program does not wake for it.
  let blinkTimer = 0;
  function blinkNext() {
    const now = performance.now();
    const untilNext = blinkHalfPeriodMs - ((now - blinkOrigin) % blinkHalfPeriodMs);
    blinkTimer = setTimeout(() => {
      if (textMode && page.state === 'running' && !document.hidden) drawCursor(cursorPhaseOn());
      blinkNext();
    }, untilNext + 1);
  }

  // ---------------------------------------------------------------------------
  // Scaling, as the window does it, in the screen's own pixels: the picture
  // fills its box at 4:3, by a whole multiple where one fills it, otherwise
  // sharply (enlarged by the next whole multiple without smoothing, then one
  // smooth step down), so edges stay crisp and no row or column drops out.
  // `?scale=whole` keeps whole multiples of the width only, unsmoothed and
  // letterboxed (smaller than one multiple, as large as 4:3 allows).
  const scalings = ['sharp', 'whole'];
  const scaleChoice = document.getElementById('scale');
  const asked = new URLSearchParams(location.search).get('scale');
  let scaling = scalings.includes(asked) ? asked : 'sharp';
  if (asked !== null && asked !== scaling) {
    say(`scale=${asked} is not a way of scaling; accepted: ${scalings.join(', ')}`);
  }
  if (scaleChoice) {
    scaleChoice.value = scaling;
    scaleChoice.addEventListener('change', () => {
      scaling = scalings.includes(scaleChoice.value) ? scaleChoice.value : 'sharp';
      const next = new URLSearchParams(location.search);
      if (scaling === 'sharp') next.delete('scale'); else next.set('scale', scaling);
      const search = next.toString();
      history.replaceState(null, '', search ? `?${search}` : location.pathname);
      layOut();
    });
  }

  // The picture's size in device pixels in a box of `width` x `height`.
  function pictureSize(width, height, sourceWidth) {
    let shown = Math.max(1, Math.floor(Math.min(width, height * 4 / 3)));
    if (scaling === 'whole') {
      const multiple = Math.floor(shown / sourceWidth);
      if (multiple >= 1) shown = multiple * sourceWidth;
      return {width: shown, height: Math.max(1, Math.floor(shown * 3 / 4))};
    }
    return {width: shown, height: Math.max(1, Math.min(Math.round(shown * 3 / 4), Math.floor(height)))};
  }

  // Desynchronized: the canvas is shown without waiting for the page's
  // compositing, a frame sooner where the browser can (bench/web_bench.py).
  const shownContext = elements.canvas.getContext('2d', {alpha: false, desynchronized: true});
  // The enlargement by whole multiples, before the smooth step down.
  const enlarged = document.createElement('canvas');
  const enlargedContext = enlarged.getContext('2d', {alpha: false});

  function layOut() {
    const box = elements.screen.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const size = pictureSize(box.width * ratio, box.height * ratio, picture.width);
    const canvas = elements.canvas;
    if (canvas.width !== size.width || canvas.height !== size.height) {
      canvas.width = size.width;
      canvas.height = size.height;
    }
    // One canvas pixel on each pixel of the screen.
    canvas.style.width = `${size.width / ratio}px`;
    canvas.style.height = `${size.height / ratio}px`;
    showPicture();
  }

  // Draws the picture into the page's canvas: at a whole multiple in both
  // directions without smoothing; else the next whole multiple up in each,
  // unsmoothed, smoothed down once; shrunk smoothly where the canvas is
  // smaller than the picture.
  function showPicture() {
    const canvas = elements.canvas;
    const width = canvas.width, height = canvas.height;
    const sourceWidth = picture.width, sourceHeight = picture.height;
    if (scaling === 'whole' || (width % sourceWidth === 0 && height % sourceHeight === 0)) {
      shownContext.imageSmoothingEnabled = false;
      shownContext.drawImage(picture, 0, 0, width, height);
      return;
    }
    if (width < sourceWidth || height < sourceHeight) {
      shownContext.imageSmoothingEnabled = true;
      shownContext.imageSmoothingQuality = 'high';
      shownContext.drawImage(picture, 0, 0, width, height);
      return;
    }
    const across = Math.ceil(width / sourceWidth), down = Math.ceil(height / sourceHeight);
    if (enlarged.width !== across * sourceWidth || enlarged.height !== down * sourceHeight) {
      enlarged.width = across * sourceWidth;
      enlarged.height = down * sourceHeight;
    }
    enlargedContext.imageSmoothingEnabled = false;
    enlargedContext.drawImage(picture, 0, 0, enlarged.width, enlarged.height);
    shownContext.imageSmoothingEnabled = true;
    shownContext.imageSmoothingQuality = 'low';
    shownContext.drawImage(enlarged, 0, 0, width, height);
  }
  page.pictureDataUrl = () => picture.toDataURL('image/png');
  new ResizeObserver(layOut).observe(elements.screen);
  window.addEventListener('resize', layOut);
  // A change of the device pixel ratio alone (the window moved to another
  // monitor, the page zoomed) resizes no box: it is watched on its own,
  // the watch set again for each new ratio.
  function watchPixelRatio() {
    const ratio = window.devicePixelRatio || 1;
    window.matchMedia(`(resolution: ${ratio}dppx)`).addEventListener('change', () => {
      layOut();
      watchPixelRatio();
    }, {once: true});
  }
  watchPixelRatio();

  document.addEventListener('visibilitychange', () => {
    if (!link) return;
    // A page in the background draws nothing: the program is not to wait for it.
    Atomics.store(link.words, Word.pageHidden, document.hidden ? 1 : 0);
    Atomics.notify(link.words, Word.frameState);
    wakeProgram();
    if (!document.hidden) frame();
  });

  // ---------------------------------------------------------------------------
  // Sound: the speaker's square wave, its changes put on the audio clock at
  // the program's time plus a fixed lead.
  let audio = null;

  function startAudio() {
    if (audio || !window.AudioContext) return;
    try {
      const audioContext = new AudioContext({latencyHint: 'interactive'});
      const oscillator = audioContext.createOscillator();
      oscillator.type = 'square';
      const gain = audioContext.createGain();
      gain.gain.value = 0;
      oscillator.connect(gain).connect(audioContext.destination);
      oscillator.start();
      audio = {context: audioContext, oscillator, gain, offsetMs: null, lastWhen: 0, sounding: false,
        pending: [], waking: false, resting: false, blocked: false, restTimer: 0, flushTimer: 0, blockTimer: 0};
      page.audioState = audioContext.state;
      audioContext.onstatechange = audioStateChanged;
      wakeAudio();
      restAudioSoon();
    } catch (error) {
      console.warn(`${program}: no sound: ${error}`);
    }
  }

  // Audio clock ms minus the page's epoch ms, at the output: when a sample of
  // the audio clock is heard. Undefined until the output reports its position.
  function audioOffsetMs() {
    const stamp = audio.context.getOutputTimestamp();
    if (!stamp.performanceTime) return audio.offsetMs;
    const offset = stamp.contextTime * 1000 - (performance.timeOrigin + stamp.performanceTime);
    if (audio.offsetMs === null || Math.abs(offset - audio.offsetMs) > offsetJumpMs) {
      // The output stalled (or woke from its rest): the changes from here on
      // keep their time with the program, not their distance to the last one.
      if (audio.offsetMs !== null) page.audioJumps.push({tone: page.tones.length - 1, ms: offset - audio.offsetMs});
      audio.offsetMs = offset;
    } else {
      audio.offsetMs += (offset - audio.offsetMs) * offsetFollow;
    }
    return audio.offsetMs;
  }

  // A silent speaker lets the audio output rest, as the window's does: the
  // browser's audio thread otherwise renders silence all the time (klopfwerk
  // never sounds). The next change wakes it and waits for it.
  const audioRestAfterMs = 1000;
  // Sound that has not started by then was held back by the browser (no
  // gesture it counts yet): the page says so, and the next gesture starts it.
  const audioBlockedAfterMs = 500;
  // While the output reports no position yet, the waiting changes are tried again this often.
  const flushRetryMs = 5;

  function restAudioSoon() {
    clearTimeout(audio.restTimer);
    audio.restTimer = setTimeout(() => {
      if (audio.sounding || audio.pending.length || audio.context.state !== 'running') return;
      audio.resting = true;
      audio.context.suspend().catch(() => {});
    }, audioRestAfterMs);
  }

  // Asks the output to run. A resume the browser holds back (it waits for a
  // gesture) is no reason not to ask again: every gesture asks anew.
  function wakeAudio(byGesture = false) {
    if (!audio || audio.context.state === 'running' || audio.context.state === 'closed') return;
    if (audio.waking && !byGesture) return;
    audio.resting = false;
    audio.waking = true;
    audio.context.resume().catch(() => {}).finally(() => {
      audio.waking = false;
    });
    clearTimeout(audio.blockTimer);
    audio.blockTimer = setTimeout(() => {
      if (audio.context.state !== 'running' && !audio.resting) soundBlocked(true);
    }, audioBlockedAfterMs);
  }

  const soundBlockedNotice = 'sound is held back by the browser: click, tap or press a key to hear it';

  // Said on the screen too, where the bar's line may be out of sight (full screen, a narrow window).
  let soundNotice = null;

  function soundBlocked(blocked) {
    if (audio.blocked === blocked) return;
    audio.blocked = blocked;
    page.audioBlocked = blocked;
    if (blocked && !soundNotice) {
      soundNotice = document.createElement('p');
      soundNotice.id = 'sound-notice';
      soundNotice.setAttribute('role', 'status');
      soundNotice.textContent = soundBlockedNotice;
      elements.screen.append(soundNotice);
    }
    if (soundNotice) soundNotice.hidden = !blocked;
    if (blocked) {
      say(soundBlockedNotice);
    } else if (elements.status.textContent === soundBlockedNotice) {
      say('');
    }
  }

  function audioStateChanged() {
    const state = audio.context.state;
    page.audioState = state;
    if (state === 'running') {
      clearTimeout(audio.blockTimer);
      // What came while the sound was held back: changes whose time is over
      // are not played late, the ones still to come keep their times.
      flushTones(audio.blocked);
      soundBlocked(false);
      restAudioSoon();
    } else if (state === 'interrupted' && page.state === 'running') {
      // A phone's call or screen lock took the output: back at the next gesture or when shown again.
      soundBlocked(true);
    }
  }

  // Every gesture on the page may start sound the browser held back (an
  // output that only rests is left to rest: klopfwerk's taps sound nothing).
  for (const type of ['pointerdown', 'keydown']) {
    window.addEventListener(type, () => {
      if (audio && page.state === 'running' && (audio.blocked || audio.pending.length)) wakeAudio(true);
    }, {capture: true});
  }
  document.addEventListener('visibilitychange', () => {
    if (audio && !document.hidden && audio.blocked) wakeAudio(true);
  });

  function tone(frequency, at) {
    const record = {at: at - (link ? link.startedAt : 0), frequency, when: null, lateMs: null};
    page.tones.push(record);
    if (!audio) return;
    clearTimeout(audio.restTimer);
    audio.pending.push({record, frequency, at});
    if (audio.context.state === 'running') {
      flushTones(false);
    } else {
      wakeAudio();
    }
    if (frequency === 0) restAudioSoon();
  }

  // Puts the waiting changes on the audio clock, in order, once it runs.
  // `catchingUp`: the sound was held back, so a change that a later one has
  // already followed is over and left out (marked `missed`).
  function flushTones(catchingUp) {
    clearTimeout(audio.flushTimer);
    if (audio.context.state !== 'running' || !audio.pending.length) return;
    if (audioOffsetMs() === null) {
      audio.flushTimer = setTimeout(() => flushTones(catchingUp), flushRetryMs);
      return;
    }
    const pending = audio.pending;
    audio.pending = [];
    const nowMs = performance.timeOrigin + performance.now();
    for (let i = 0; i < pending.length; i++) {
      const change = pending[i];
      const next = pending[i + 1];
      if (catchingUp && next && next.at + (page.toneLeadMs || 0) <= nowMs) {
        change.record.missed = true;
        continue;
      }
      schedule(change.record, change.frequency, change.at);
    }
  }

  function schedule(record, frequency, at) {
    const offset = audioOffsetMs();
    const now = audio.context.currentTime;
    if (page.toneLeadMs === null) {
      // Fixed once, so that the tones keep their distances.
      page.toneLeadMs = Math.max(0, now * 1000 - ((performance.timeOrigin + performance.now()) + offset)) + toneMarginMs;
    }
    const wanted = (at + page.toneLeadMs + offset) / 1000;
    const when = Math.max(wanted, now, audio.lastWhen);
    audio.lastWhen = when;
    record.when = when;
    record.lateMs = (when - wanted) * 1000;
    const {oscillator, gain} = audio;
    if (frequency > 0) {
      oscillator.frequency.setValueAtTime(frequency, when);
      gain.gain.setValueAtTime(speakerVolume, when);
      audio.sounding = true;
    } else if (audio.sounding) {
      gain.gain.setValueAtTime(speakerVolume, when);
      gain.gain.linearRampToValueAtTime(0, when + stopRampS);
      // The next change comes after the ramp, which it would otherwise cut short.
      audio.lastWhen = when + stopRampS;
      audio.sounding = false;
    }
    if (page.onToneScheduled) page.onToneScheduled(frequency, when);
  }

  // ---------------------------------------------------------------------------
  // Keys: PC key codes as in the window.
  const namedKeys = {
    Enter: [InputKind.code, 13], Escape: [InputKind.code, 27], Backspace: [InputKind.code, 8], Tab: [InputKind.code, 9],
    F1: [InputKind.extended, 59], F2: [InputKind.extended, 60], F3: [InputKind.extended, 61],
    F4: [InputKind.extended, 62], F6: [InputKind.extended, 64], F7: [InputKind.extended, 65],
    F8: [InputKind.extended, 66], F9: [InputKind.extended, 67], F10: [InputKind.extended, 68],
    ArrowUp: [InputKind.extended, 72], ArrowDown: [InputKind.extended, 80],
    ArrowLeft: [InputKind.extended, 75], ArrowRight: [InputKind.extended, 77],
    Home: [InputKind.extended, 71], End: [InputKind.extended, 79],
    PageUp: [InputKind.extended, 73], PageDown: [InputKind.extended, 81],
    Insert: [InputKind.extended, 82], Delete: [InputKind.extended, 83],
  };
  // Left to the browser, which the programs never ask for: reload (F5),
  // full screen (F11), developer tools (F12), and Ctrl with these letters
  // (find, new window, address, print, quit, reload, new tab, close tab).
  const browserKeys = new Set(['F5', 'F11', 'F12']);
  const browserControlLetters = new Set(['f', 'l', 'n', 'p', 'q', 'r', 't', 'w']);
  const space = 32;

  function isBreak(event) {
    // Ctrl+Pause; some systems call the key Cancel when Ctrl is held.
    return event.ctrlKey && (event.code === 'Pause' || event.key === 'Pause' || event.key === 'Cancel');
  }

  // Keys that only hold a modifier or move around the page, and the
  // browser's own, give no start: the browser would not count them as a
  // gesture that may start sound, or they are the browser's to act on.
  const keysThatDoNotStart = new Set(['Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS', 'Fn', 'CapsLock',
    'NumLock', 'ScrollLock', 'Tab', 'Escape', 'ContextMenu', 'Dead', 'Unidentified', 'Process']);

  function startsProgram(event) {
    if (keysThatDoNotStart.has(event.key) || browserKeys.has(event.key) || event.repeat) return false;
    if (event.metaKey || event.ctrlKey || event.altKey) return false;
    // Where the browser tells, only a key it counts as the user's activation.
    return !navigator.userActivation || navigator.userActivation.isActive;
  }

  function onKeyDown(event) {
    if (event.target === elements.argument || event.target === elements.adapter) return;
    if (event.altKey && event.key === 'Enter') {
      event.preventDefault();
      if (!event.repeat) toggleFullScreen();
      return;
    }
    if (page.state === 'ready') {
      // The key that starts the program is not one of its keys.
      if (!startsProgram(event)) return;
      event.preventDefault();
      start();
      return;
    }
    if (page.state === 'ended' && event.key === 'Enter' && !event.repeat && !isControl(event.target)) {
      // Start again, also in full screen, where the bar is out of sight.
      event.preventDefault();
      startAgain();
      return;
    }
    if (page.state !== 'running') return;
    if (isBreak(event)) {
      event.preventDefault();
      pressBreak();
      return;
    }
    if (event.isComposing || event.metaKey || browserKeys.has(event.key)) return;
    const time = event.timeStamp;
    if (event.ctrlKey && !event.altKey) {
      const letter = event.key.length === 1 ? event.key.toLowerCase() : '';
      if (letter < 'a' || letter > 'z' || browserControlLetters.has(letter) || event.shiftKey) return;
      event.preventDefault();
      send(InputKind.code, letter.charCodeAt(0) - 96, time);
      return;
    }
    const named = namedKeys[event.key];
    if (named) {
      event.preventDefault();
      send(named[0], named[1], time);
      return;
    }
    // Alt alone is the browser's (its menus); AltGr (Ctrl+Alt on some systems) types characters.
    if (event.altKey && !event.ctrlKey) return;
    const characters = [...event.key];
    if (characters.length !== 1) return;  // Shift, Dead, Unidentified, ...
    event.preventDefault();
    send(InputKind.character, characters[0].codePointAt(0), time);
  }
  window.addEventListener('keydown', onKeyDown);

  // Taps and clicks count at the moment they land (pointerdown), not when the
  // browser would make a click of them; touch-action in the style sheet keeps
  // double-tap zoom from holding them back.
  elements.screen.addEventListener('pointerdown', (event) => {
    if (page.state !== 'running' || event.button !== 0) return;
    event.preventDefault();
    focusProgram();
    send(InputKind.code, space, event.timeStamp);
  });
  // Starting needs a gesture that lets the page play sound: a click or a
  // finished tap, not a touch that has only begun.
  elements.screen.addEventListener('click', () => {
    if (page.state === 'ready') start();
  });
  for (const element of [elements.screen, elements.keypad]) {
    element.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  const keypadKeys = {
    Enter: [InputKind.code, 13],
    Backspace: [InputKind.code, 8],
  };
  for (const button of elements.keypad.querySelectorAll('button')) {
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      if (page.state === 'ready') return;  // started by the click that follows
      const key = button.dataset.key;
      if (key === 'Break') {
        pressBreak();
      } else if (keypadKeys[key]) {
        send(keypadKeys[key][0], keypadKeys[key][1], event.timeStamp);
      } else {
        send(InputKind.character, key.codePointAt(0), event.timeStamp);
      }
    });
    button.addEventListener('click', () => {
      if (page.state === 'ready') start();
    });
  }

  function showKeypad(shown) {
    elements.keypad.hidden = !shown;
    elements.keypadButton.setAttribute('aria-pressed', String(shown));
    elements.stage.classList.toggle('with-keypad', shown);
    layOut();
  }
  elements.keypadButton.addEventListener('click', () => showKeypad(elements.keypad.hidden));
  // A phone or tablet has no keyboard of its own: the keypad from the start.
  showKeypad(window.matchMedia('(pointer: coarse)').matches);

  elements.breakButton.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    pressBreak();
  });

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (elements.stage.requestFullscreen) {
      elements.stage.requestFullscreen().catch((error) => say(`no full screen: ${error.message}`));
    }
  }
  elements.fullScreen.addEventListener('click', toggleFullScreen);

  // ---------------------------------------------------------------------------
  // Focus: while a program runs its keys are its own, so a control of the bar
  // that was used gives the focus back to the screen; when none runs, Tab
  // goes through the bar as on any page.
  elements.screen.tabIndex = -1;

  function isControl(element) {
    return element instanceof HTMLInputElement || element instanceof HTMLSelectElement ||
           (element instanceof HTMLButtonElement && element !== elements.restart);
  }

  function focusProgram() {
    elements.screen.focus({preventScroll: true});
  }

  for (const control of [elements.adapter, elements.argument]) {
    control.addEventListener('change', () => {
      if (page.state === 'running') focusProgram();
    });
  }
  // A button that opens a view of its own (aria-controls: the texts) keeps
  // the focus there; every other gives it back to the program.
  document.getElementById('bar').addEventListener('click', (event) => {
    const button = event.target;
    if (page.state !== 'running' || !(button instanceof HTMLButtonElement)) return;
    if (button.hasAttribute('aria-controls')) return;
    focusProgram();
  });

  // In full screen the bar is out of sight: the end is offered on the screen.
  let endOffer = null;

  function showEndOffer(shown) {
    if (!shown) {
      if (endOffer) endOffer.hidden = true;
      return;
    }
    if (!endOffer) {
      endOffer = document.createElement('div');
      endOffer.id = 'end-offer';
      const text = document.createElement('p');
      const button = document.createElement('button');
      button.textContent = 'Start again';
      button.addEventListener('click', startAgain);
      endOffer.append(text, button);
      elements.screen.append(endOffer);
    }
    endOffer.firstChild.textContent = `${elements.status.textContent} \u2014 Enter starts it again`;
    endOffer.hidden = false;
    endOffer.lastChild.focus({preventScroll: true});
  }

  document.addEventListener('fullscreenchange', () => {
    if (page.state === 'ended') {
      showEndOffer(document.fullscreenElement !== null);
      if (!document.fullscreenElement) elements.restart.focus();
    } else if (page.state === 'running') {
      focusProgram();
    }
  });

  // ---------------------------------------------------------------------------
  // A screen wake lock while a program runs: a phone does not dim in the
  // middle of a measuring run. The browser lets it go when the page is
  // hidden; it is taken again when the page is shown.
  let wakeLock = null;
  let wakeLockAsked = false;

  async function keepScreenOn(on) {
    if (!on) {
      const held = wakeLock;
      wakeLock = null;
      if (held) held.release().catch(() => {});
      return;
    }
    if (!navigator.wakeLock || wakeLock || wakeLockAsked || document.hidden) return;
    wakeLockAsked = true;
    try {
      const lock = await navigator.wakeLock.request('screen');
      wakeLockAsked = false;
      if (page.state !== 'running') {
        lock.release().catch(() => {});
        return;
      }
      wakeLock = lock;
      lock.addEventListener('release', () => {
        if (wakeLock === lock) wakeLock = null;
      });
    } catch (error) {
      wakeLockAsked = false;
      // Refused (no permission, low battery): the page runs on as before.
      console.warn(`${program}: the screen may dim: ${error.message}`);
    }
  }
  page.wakeLockHeld = () => wakeLock !== null;

  document.addEventListener('visibilitychange', () => {
    if (!document.hidden && page.state === 'running') keepScreenOn(true);
  });

  // ---------------------------------------------------------------------------
  // The program: loaded and compiled at once, started on the first gesture.
  let compiled = null;   // the program's compiled WebAssembly, kept for starting again
  let instance = null;   // the running (or ready) module

  function loadScript(source) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = source;
      script.onload = resolve;
      script.onerror = () => reject(new Error(`${source} cannot be loaded`));
      document.head.append(script);
    });
  }

  function prepare() {
    const argument = elements.argument.value;
    const adapter = elements.adapter.value;
    const problems = [];
    page.problems = problems;
    const printed = [];
    page.printed = printed;
    return window.createKlopfProgram({
      thisProgram: program,
      arguments: argument ? [argument] : [],
      mainScriptUrlOrBlob: `${program}.js`,
      preRun: [(module) => {
        if (adapter) module.ENV.KLOPF_ADAPTER = adapter;
      }],
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiled, imports).then((made) => receive(made, compiled));
        return {};
      },
      print: (text) => {
        printed.push(text);
        console.log(text);
      },
      printErr: (text) => {
        problems.push(text);
        console.error(text);
        // The program's thread could not be started (its file did not load, say): no program to wait for.
        if (page.state === 'loading' && text.startsWith('worker sent an error!')) {
          failed(`${program} cannot be loaded: its thread did not start (${text})`);
        }
      },
      onExit: (code) => ended(code),
      // The program's thread hands its end over to this thread, where the
      // runtime ends by throwing its exit status where nothing catches it.
      // The end is already taken (onExit): only other throws go on.
      quit: (status, thrown) => {
        if (!thrown || thrown.name !== 'ExitStatus') throw thrown;
      },
      onAbort: (what) => failed(`the program stopped: ${what}`),
      klopfPage: {attach, news, finished},
    });
  }

  async function load() {
    try {
      // Marks for the benchmark: where the time to the start screen goes.
      const [module] = await Promise.all([
        WebAssembly.compileStreaming(fetch(`${program}.wasm`)).then((made) => {
          performance.mark('klopf-compiled');
          return made;
        }),
        loadScript(`${program}.js`).then(() => performance.mark('klopf-script')),
      ]);
      compiled = module;
      instance = await prepare();
      page.state = 'ready';
      page.readyAt = performance.now();
      // The offline copy is fetched once the program is ready: on the first
      // visit it would otherwise compete with the program's own download.
      keepOffline();
      elements.message.textContent = 'click or press a key to start';
      elements.overlay.classList.add('start');
    } catch (error) {
      failed(`${program} cannot be loaded: ${error.message}`);
    }
  }

  function start() {
    if (page.state !== 'ready' || !instance) return;
    page.startAt = performance.now();
    startAudio();
    page.state = 'running';
    elements.restart.disabled = true;
    elements.restart.classList.remove('offered');
    elements.overlay.hidden = true;
    say('');
    blinkOrigin = performance.now();
    showEndOffer(false);
    focusProgram();
    keepScreenOn(true);
    instance.callMain(instance.arguments || []);
  }

  async function startAgain() {
    if (page.state === 'loading' || page.state === 'running' || !compiled) return;
    if (newVersion) {
      // The program's files are now the new build's, which this page's compiled program does not match.
      location.reload();
      return;
    }
    page.state = 'loading';
    link = null;
    unanswered.length = 0;
    page.exitCode = null;
    page.finalText = '';
    page.tones = [];
    page.audioJumps = [];
    page.keyToFrameMs = [];
    page.keyToNewsMs = [];
    page.keyToHandlerMs = [];
    try {
      instance = await prepare();
      page.state = 'ready';
      start();
    } catch (error) {
      failed(`${program} cannot be started again: ${error.message}`);
    }
  }
  elements.restart.addEventListener('click', startAgain);

  // From the device, before the runtime ends: the final screen is already in
  // shared memory and is drawn at once.
  function finished(exitCode, finalText) {
    page.finalText = finalText;
    // The final screen stays as the program left it, without a cursor: nothing is typed any more.
    page.state = 'ending';
    // The final frame may have been drawn already, with the cursor: drawn again without.
    if (!(link && takeFrame()) && image) {
      context.putImageData(image, 0, 0);
      showPicture();
    }
    ended(exitCode);
  }

  function sayHowItEnded() {
    const exitCode = page.exitCode;
    const how = {0: 'ended', 1: 'ended: no graphics', 2: 'did not start: a bad setting', 3: 'ended by a fault', 255: 'ended by a break'};
    const problem = page.problems.length ? ` \u2014 ${page.problems[page.problems.length - 1]}` : '';
    say(`${program} ${how[exitCode] || 'ended'} (exit code ${exitCode})${problem}`);
    if (endOffer && !endOffer.hidden) endOffer.firstChild.textContent = `${elements.status.textContent} \u2014 Enter starts it again`;
  }

  function ended(exitCode) {
    if (page.state === 'ended') {
      // The runtime's end comes after the device's: the program's last words on standard error come between.
      if (page.exitCode === exitCode) sayHowItEnded();
      return;
    }
    page.state = 'ended';
    page.exitCode = exitCode;
    if (!link && page.printed.length) {
      // Ended before it had a screen (--help, /?, --version): what it printed is its answer.
      elements.message.textContent = page.printed.join('\n');
      elements.message.classList.add('printed');
      elements.overlay.classList.remove('start');
      elements.overlay.hidden = false;
    }
    sayHowItEnded();
    elements.restart.disabled = false;
    elements.restart.classList.add('offered');
    elements.restart.focus();
    keepScreenOn(false);
    showEndOffer(document.fullscreenElement !== null);
  }

  // The page cannot run the program at all: the reason instead of the screen.
  function cannotRun(why) {
    console.warn(`${program}: ${why}`);
    page.state = 'failed';
    page.problems.push(why);
    elements.message.textContent = why;
    elements.overlay.classList.add('explanation');
    elements.overlay.hidden = false;
    say('the program cannot run on this page');
  }

  function failed(why) {
    console.error(`${program}: ${why}`);
    page.problems.push(why);
    if (link) takeFrame();
    page.state = compiled ? 'ended' : 'failed';
    say(why);
    elements.overlay.hidden = page.state === 'ended';
    elements.message.textContent = why;
    if (compiled) {
      elements.restart.disabled = false;
      elements.restart.classList.add('offered');
    }
  }

  // ---------------------------------------------------------------------------
  // Isolation: the program's thread shares memory with the page only in an
  // isolated page. A host that does not send the headers gets them from the
  // service worker, which also keeps the files for offline use: the page
  // reloads itself once under it. A page the service worker did not serve (the
  // first visit, a hard reload that bypassed it, a reload while it was still
  // being installed) is reloaded once it is active; the mark in the tab's
  // session storage makes sure that happens only once in a row.
  const isolatingMark = 'klopf-isolating';
  // How long the service worker may take to be installed (it fetches the
  // whole site), and then to become active.
  const installLimitMs = 30000, activationLimitMs = 3000;
  // A reload that has not happened by then is asked for again; a mark older
  // than its life is from an earlier visit, not from this page's reload.
  const reloadRetryMs = 3000, markLifeMs = 10000;
  const howToHost = 'The host must send the headers Cross-Origin-Opener-Policy: same-origin and ' +
                    'Cross-Origin-Embedder-Policy: require-corp, or the browser must allow the page\'s service ' +
                    'worker to add them. To try it on this computer: make serve-web (scripts/serve-web) in the ' +
                    'source tree, then open the address it prints.';

  // The same address again, as a navigation the service worker serves.
  // (Chromium drops a location.reload() made while a reload from the
  // browser's own controls is still finishing; a navigation is kept.)
  function reloadUnderServiceWorker() {
    location.replace(location.href);
    setTimeout(reloadUnderServiceWorker, reloadRetryMs);
  }

  // A new build's service worker that takes over a page served by an older one.
  let newVersion = false;
  if (navigator.serviceWorker && navigator.serviceWorker.controller) {
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      newVersion = true;
    });
  }

  function keepOffline() {
    const worker = navigator.serviceWorker;
    if (worker) worker.register('sw.js').catch((error) => console.warn(`${program}: no offline copy: ${error}`));
  }

  // Resolves once `registration` has an active service worker, or rejects
  // with the reason it has none.
  function activeWorker(registration) {
    return new Promise((resolve, reject) => {
      const limit = setTimeout(() => reject(new Error(`its service worker was not ready within ${installLimitMs / 1000} s`)),
                               installLimitMs);
      const done = () => {
        clearTimeout(limit);
        resolve(registration.active);
      };
      if (registration.active) {
        done();
        return;
      }
      const coming = registration.installing || registration.waiting;
      if (!coming) {
        reject(new Error('its service worker was not installed'));
        return;
      }
      const check = () => {
        if (coming.state === 'activating' || coming.state === 'activated') {
          done();
        } else if (coming.state === 'redundant') {
          clearTimeout(limit);
          // The install fetches every file of the site: one that failed ends it.
          reject(new Error('its service worker could not be installed (a file of the site did not load)'));
        }
      };
      coming.addEventListener('statechange', check);
      check();
    });
  }

  // Waits until `active` has finished activating, at most activationLimitMs:
  // a navigation waits for that itself.
  function activated(active) {
    if (active.state === 'activated') return Promise.resolve();
    return new Promise((resolve) => {
      const limit = setTimeout(resolve, activationLimitMs);
      active.addEventListener('statechange', () => {
        if (active.state !== 'activating') {
          clearTimeout(limit);
          resolve();
        }
      });
    });
  }

  // True when the page is isolated; otherwise the reason it cannot be, or
  // (never resolving) the page reloads itself under its service worker.
  async function isolate() {
    if (window.crossOriginIsolated) {
      sessionStorage.removeItem(isolatingMark);
      return true;
    }
    if (location.protocol === 'file:') {
      return 'This page was opened from a file: the program needs a web server that isolates the page. ' + howToHost;
    }
    const worker = navigator.serviceWorker;
    if (!worker) {
      return `This page is not isolated, and the browser gives it no service worker${
        window.isSecureContext ? ' (private windows of some browsers have none)' : ' (only https pages have one)'}. ` +
             howToHost;
    }
    const reloadedAt = Number(sessionStorage.getItem(isolatingMark));
    sessionStorage.removeItem(isolatingMark);
    if (Date.now() - reloadedAt < markLifeMs) {
      // Reloaded once already: the next reload by hand tries again.
      return 'This page is still not isolated after reloading under its service worker. ' + howToHost;
    }
    elements.message.textContent = 'preparing the page …';
    try {
      const registration = await worker.register('sw.js');
      await activated(await activeWorker(registration));
    } catch (error) {
      return `This page is not isolated, and ${error.message}. ${howToHost}`;
    }
    sessionStorage.setItem(isolatingMark, String(Date.now()));
    reloadUnderServiceWorker();
    return new Promise(() => {});
  }

  page.offlineReady = (async () => {
    if (!navigator.serviceWorker || location.protocol === 'file:') return false;
    await navigator.serviceWorker.ready;
    return Boolean(navigator.serviceWorker.controller);
  })();

  blinkNext();
  layOut();
  isolate().then((isolated) => {
    if (isolated === true) {
      load();
    } else {
      cannotRun(isolated);
    }
  });
})();
