// SPDX-License-Identifier: GPL-2.0-or-later
// The picture as large as the screen lets it be. The game draws on a 640x480
// screen, but only on the play area: on a phone, where the whole screen would
// leave the cells small, the picture's box (#stage) shows that part alone, a
// window over the whole canvas. The canvas and its read-back stay as they are.
//
// What the picture shows is a copy of the canvas (#crisp) laid over it, made
// crisp: a whole number of device pixels per game pixel where that still
// makes the cells big, otherwise the copy is that many times larger, each
// game pixel a square block, and the browser scales it down smoothly, so that
// every stroke keeps one width. Touches go through the copy to the canvas,
// whose gestures are the game's (touch.js).
var CubefallLayout = (function () {
  const WHOLE = { x: 0, y: 0, w: 640, h: 480 };
  // The play area. On the 640x480 screen the playfield's frame spans 224..414
  // across and 53..425 down (src/board/field.cpp: cells of 26 from 228, 57,
  // and four rings), and the credit line under it 441..448; the status label
  // ends 14 pixels left of the frame and starts, with its rings, at 51 for
  // the widest caption ("LEVEL 4 COUNT 65535"), at 59 for a score of four
  // figures (src/board/cube.cpp); the victory screen's two lines stand at
  // 267..371, 239..256 (src/game/result.cpp). The upside-down view mirrors
  // the cubes and the label about row 479/2 (src/screen/view.cpp), which
  // keeps both inside the frame's rows, and leaves the frame and the credit
  // line as drawn. So this box (x 57..416, y 49..452: two pixels to either
  // side, four above and below) holds all of it but the label of a
  // five-figure score: whatever the game draws outside the box (that label)
  // widens it for the rest of the visit (presented()).
  const PLAY = { x: 57, y: 49, w: 360, h: 404 };
  const MARGIN = 2;
  const CELL = 26; // a cell's size on the 640x480 screen
  // Below this many CSS pixels a cell is small for a finger and an eye: the
  // whole screen gives way to the play area, and a whole number of device
  // pixels per game pixel that makes cells smaller gives way to smooth
  // scaling.
  const BIG_CELL = 28;
  const GAP = 8; // the page's gap between the picture and what is around it

  const root = document.documentElement;
  const stage = document.getElementById('stage');
  const screen = document.getElementById('screen');
  let crisp = null;
  let crispContext = null;
  let grown = { x: PLAY.x, y: PLAY.y, w: PLAY.w, h: PLAY.h }; // the play area so far
  let shown = null; // the box on the picture now
  let factor = 0; // device pixels per game pixel in the copy
  let scale = 1; // CSS pixels per game pixel on the page
  let heights = '';

  if (stage && screen) {
    crisp = document.createElement('canvas');
    crisp.id = 'crisp';
    crisp.setAttribute('aria-hidden', 'true');
    stage.insertBefore(crisp, screen.nextSibling);
    crispContext = crisp.getContext('2d', { alpha: false });
  }

  const heightOf = (id) => {
    const element = document.getElementById(id);
    return element ? element.getBoundingClientRect().height : 0;
  };
  const widthOf = (id) => {
    const element = document.getElementById(id);
    return element ? element.getBoundingClientRect().width : 0;
  };

  // The room the picture has, in CSS pixels: on a phone held upright, what
  // the text above, the line under and the buttons below leave; held
  // sideways, what the buttons either side leave; on a desktop, what the
  // text above and the line under leave.
  function room() {
    const width = root.clientWidth;
    const height = window.innerHeight;
    if (!root.classList.contains('touch')) {
      return { w: width - 2 * GAP, h: height - 4 * GAP - heightOf('hud') - heightOf('under') };
    }
    if (width > height) {
      const side = Math.max(widthOf('move'), widthOf('act'), widthOf('menu'));
      return { w: width - 2 * side - 4 * GAP, h: height - 2 * GAP };
    }
    return {
      w: width,
      h: height - 6 * GAP - heightOf('hud') - heightOf('under') - heightOf('menu') -
        Math.max(heightOf('move'), heightOf('act')),
    };
  }

  function place() {
    if (!crisp) return;
    const space = room();
    const fit = (box) => Math.max(0.1, Math.min(space.w / box.w, space.h / box.h));
    let settings = 'play';
    try {
      settings = CubefallSettings.get('view');
    } catch (e) { // no settings: the play area
    }
    const box = settings === 'whole' || fit(WHOLE) * CELL >= BIG_CELL ? WHOLE : grown;
    const ratio = window.devicePixelRatio || 1;
    let cssScale = fit(box);
    const device = cssScale * ratio;
    const whole = Math.floor(device + 1e-6);
    let copyFactor = Math.max(1, Math.ceil(device - 1e-6));
    const sharp = whole >= 1 && (whole === copyFactor || (whole / ratio) * CELL >= BIG_CELL);
    if (sharp) {
      copyFactor = whole;
      cssScale = whole / ratio;
    }
    scale = cssScale;
    const px = (n) => n * cssScale + 'px';
    stage.style.width = px(box.w);
    stage.style.height = px(box.h);
    screen.style.width = px(WHOLE.w);
    screen.style.height = px(WHOLE.h);
    screen.style.left = px(-box.x);
    screen.style.top = px(-box.y);
    crisp.style.width = px(box.w);
    crisp.style.height = px(box.h);
    crisp.classList.toggle('smooth', !sharp);
    root.classList.toggle('play-area', box !== WHOLE);
    if (box === shown && copyFactor === factor) return;
    shown = box;
    factor = copyFactor;
    crisp.width = box.w * factor;
    crisp.height = box.h * factor;
    crispContext.imageSmoothingEnabled = false;
    copy(0, 0, WHOLE.w, WHOLE.h);
  }

  // The canvas's rectangle x, y, w, h onto the copy, each game pixel a block.
  function copy(x, y, w, h) {
    if (!shown) return;
    const x0 = Math.max(x, shown.x);
    const y0 = Math.max(y, shown.y);
    const x1 = Math.min(x + w, shown.x + shown.w);
    const y1 = Math.min(y + h, shown.y + shown.h);
    if (x1 <= x0 || y1 <= y0) return;
    crispContext.drawImage(screen, x0, y0, x1 - x0, y1 - y0, (x0 - shown.x) * factor, (y0 - shown.y) * factor,
      (x1 - x0) * factor, (y1 - y0) * factor);
  }

  // Anything but black the game put outside the play area so far, in the
  // rectangle x, y, w, h of the picture `rgba` (`width` pixels a row):
  // the play area widens to hold it.
  function grow(rgba, width, x, y, w, h) {
    const g = grown;
    let x0 = g.x;
    let y0 = g.y;
    let x1 = g.x + g.w;
    let y1 = g.y + g.h;
    for (let row = y; row < y + h; row++) {
      const rowsInside = row >= g.y && row < g.y + g.h;
      for (let col = x; col < x + w; col++) {
        if (rowsInside && col >= g.x && col < g.x + g.w) {
          col = g.x + g.w - 1;
          continue;
        }
        const at = (row * width + col) * 4;
        if ((rgba[at] | rgba[at + 1] | rgba[at + 2]) === 0) continue;
        x0 = Math.min(x0, col - MARGIN);
        y0 = Math.min(y0, row - MARGIN);
        x1 = Math.max(x1, col + 1 + MARGIN);
        y1 = Math.max(y1, row + 1 + MARGIN);
      }
    }
    if (x0 === g.x && y0 === g.y && x1 === g.x + g.w && y1 === g.y + g.h) return false;
    x0 = Math.max(0, x0);
    y0 = Math.max(0, y0);
    x1 = Math.min(WHOLE.w, x1);
    y1 = Math.min(WHOLE.h, y1);
    grown = { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
    return true;
  }

  // The heights the picture's room depends on, looked at again whenever one
  // of them may have changed.
  function replace() {
    const now = ['hud', 'under', 'menu', 'move', 'act'].map(heightOf).join() + ',' + root.className;
    if (now === heights) return;
    heights = now;
    place();
  }

  if (crisp) {
    window.addEventListener('resize', place);
    if (window.ResizeObserver) {
      const observer = new ResizeObserver(replace);
      for (const id of ['hud', 'under', 'menu']) {
        const element = document.getElementById(id);
        if (element) observer.observe(element);
      }
    }
    // The touch controls appearing (the class touch) take their room.
    if (window.MutationObserver) new MutationObserver(replace).observe(root, { attributes: true, attributeFilter: ['class'] });
    try {
      CubefallSettings.onChange((name) => { if (name === 'view') place(); });
    } catch (e) { // no settings
    }
    place();
  }

  return {
    // The page put the rectangle x, y, w, h of the picture `rgba` on the
    // canvas.
    presented(rgba, width, x, y, w, h) {
      if (!crisp) return;
      if (grow(rgba, width, x, y, w, h) && shown !== WHOLE) {
        place();
        return;
      }
      copy(x, y, w, h);
    },
    // The box of the screen the picture shows, and its CSS pixels per game
    // pixel (for the tests and the gestures).
    shown: () => (shown ? { x: shown.x, y: shown.y, w: shown.w, h: shown.h, scale: scale } : null),
    place: place,
  };
})();
