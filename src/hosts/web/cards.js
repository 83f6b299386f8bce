// SPDX-License-Identifier: GPL-2.0-or-later
// The cards over the picture: the start card before the first game of a
// visit (what the game is, this device's controls, the record, the day's
// best three when a table serves the page, Play, Today's game), the end card
// after each game (its score, the record, New game, Today's game, Save this
// game, Watch a saved game, and Send to the table when a table serves the
// page or its address is set), and the settings panel both reach. While a card
// shows, the body has the class card-shown (the touch controls hide under
// it) and the keys are the card's, never the game's.
//
// The page asks: beforeGame(record) gives a promise that the player has
// chosen to play (at once with ?autoplay, or once a game has begun in this
// visit: New game starts the next one straight away); finished(result) and
// ended() show the end card; press() is a pad's A, which presses the card's
// main button; padJoined() lists a pad's buttons on the start card; shown()
// whether a card stands over the picture.
const CubefallCards = (() => {
  const stage = document.getElementById('stage');
  const status = document.getElementById('status');
  const query = new URLSearchParams(location.search);
  const PLAYED = 'cubefall-played'; // in the tab's session storage: a game began in this visit
  const SPACE = 0x3920; // a pad's A gives the drop's key word

  let card = null; // the card standing over the picture
  let main = null; // its main button, for Enter, Space and a pad's A

  // An element with its class and text, and its children.
  function make(tag, className, text, children) {
    const element = document.createElement(tag);
    if (className) element.className = className;
    if (text) element.textContent = text;
    for (const child of children || []) element.appendChild(child);
    return element;
  }

  function button(text, className, onClick) {
    const element = make('button', className, text);
    element.type = 'button';
    element.addEventListener('click', onClick);
    return element;
  }

  function show(next, nextMain) {
    if (card && card !== next) card.remove();
    card = next;
    main = nextMain;
    if (!card.isConnected) stage.appendChild(card);
    document.body.classList.add('card-shown');
    if (main) main.focus();
  }

  function hide() {
    if (card) card.remove();
    card = null;
    main = null;
    document.body.classList.remove('card-shown');
  }

  // A card is a dialog over the picture, named by its heading.
  function cardOf(id, title, parts) {
    const heading = make('h2', '', title);
    heading.id = id + '-title';
    const element = make('div', 'overlay card', '', [heading].concat(parts));
    element.id = id;
    element.setAttribute('role', 'dialog');
    element.setAttribute('aria-labelledby', heading.id);
    return element;
  }

  // The keys while a card shows: Enter and Space press the main button
  // (another button focused takes them itself), and the game hears none.
  window.addEventListener('keydown', (event) => {
    if (!card || event.isComposing) return;
    event.stopPropagation();
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    if (event.key !== 'Enter' && event.code !== 'Space') return;
    const target = event.target instanceof Element ? event.target : null;
    const control = target && target.closest('button, a, input, select, textarea, label');
    if (control && control !== main) return;
    event.preventDefault();
    if (main) main.click();
  }, true);

  function playedThisVisit() {
    try {
      return sessionStorage.getItem(PLAYED) === '1';
    } catch (e) { // no storage: every game of the visit starts with the card
      return false;
    }
  }

  function notePlayed() {
    try {
      sessionStorage.setItem(PLAYED, '1');
    } catch (e) { // kept nowhere
    }
  }

  const touchScreen = () => CubefallTouch.active() ||
    !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
  function padConnected() {
    try {
      return !!navigator.getGamepads && [...navigator.getGamepads()].some((pad) => pad && pad.connected);
    } catch (e) { // not allowed here
      return false;
    }
  }

  // The controls of this device, a line each.
  function controls() {
    const lines = [];
    if (touchScreen()) {
      lines.push('Buttons: \u25c0 \u25b6 move, turn, colour (the cubes change places), drop, pause, sound, quit (touch twice).');
      lines.push('On the picture: tap to turn, slide sideways to move, swipe towards the pile to drop.');
    } else {
      lines.push('Keys: \u2190 \u2192 move, \u2191 turn, \u2193 colour (the cubes change places), Space drop.');
      lines.push('P pause, S sound off, Q or Esc quit.');
    }
    if (padConnected()) lines.push('Pad: the d-pad moves, up or X turns, down recolours, A drops, start pauses.');
    return make('ul', 'controls', '', lines.map((text) => make('li', '', text)));
  }

  const recordLine = (record) => (record > 0 ? 'Best score so far: ' + record + '.' : 'No record yet.');

  function beforeGame(record) {
    if (query.has('autoplay') || playedThisVisit()) return Promise.resolve();
    return new Promise((play) => {
      const go = button('Play', 'main', () => {
        notePlayed();
        hide();
        play();
      });
      // The day's game is the same game as a New game with ?daily, whose
      // address the page then shows.
      const today = button('Today\'s game', '', () => {
        history.replaceState(null, '', CubefallPage.playAddress(true));
        go.click();
      });
      const actions = make('div', 'actions', '', [go, today, button('Settings', '', () => openSettings())]);
      const start = cardOf('start-card', 'cubefall', [
        make('p', 'about', 'Steer the falling pieces of three cubes so that three of one colour line up, ' +
          'across, down or diagonally: they vanish and score.'),
        controls(),
        make('p', 'record', recordLine(record)),
        actions,
      ]);
      show(start, go);
      // The table's names are the players' own: text, never markup.
      CubefallTable.best(new Date().toISOString().slice(0, 10)).then((games) => {
        if (games && games.length) {
          start.insertBefore(make('div', 'best', '', [make('h3', '', 'Today\'s best'),
            make('ol', '', '', games.map((game) => make('li', '', String(game.name) + ': ' + game.score)))]), actions);
        }
      });
    });
  }

  // The end card keeps the page's own line under the picture (the record,
  // or why it was not saved; a file that cannot be watched), which hides
  // while a card shows.
  let note = null;
  if (status) {
    new MutationObserver(() => { if (note) note.textContent = status.textContent; })
      .observe(status, { childList: true, characterData: true, subtree: true });
  }

  function endCard(title, parts) {
    const newGame = document.getElementById('new-game');
    const saveGame = document.getElementById('save-game');
    note = make('p', 'note', status ? status.textContent : '');
    const picker = make('input');
    picker.type = 'file';
    picker.accept = '.txt,text/plain';
    picker.hidden = true;
    picker.id = 'watch-file';
    picker.addEventListener('change', () => {
      const file = picker.files && picker.files[0];
      picker.value = '';
      if (file) CubefallPage.watchFile(file);
    });
    const watch = button('Watch a saved game', '', () => picker.click());
    const actions = make('div', 'actions', '', [newGame, button('Today\'s game', '', () => cubefallNewGame(true)),
      saveGame, watch, picker, button('Settings', '', () => openSettings())].filter((x) => x));
    const end = cardOf('end-card', title, parts.concat([note, actions]));
    show(end, newGame);
    return end;
  }

  // Send to the table: the game's recording under a name the browser keeps
  // for the next time, checked as the table checks it, and the table's
  // answer, its rank or why not, as text.
  function sendForm(end, recording) {
    const NAME = 'cubefall-name';
    const input = make('input');
    input.autocomplete = 'nickname';
    try {
      input.value = localStorage.getItem(NAME) || '';
    } catch (e) { // no storage: typed anew
    }
    const send = make('button', '', 'Send to the table');
    const answer = make('p', 'answer');
    answer.setAttribute('role', 'status');
    const form = make('form', 'send', '', [make('label', '', 'Name', [input]), send, answer]);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      const name = input.value;
      if (!/^[ -~]{1,20}$/.test(name) || name.trim() === '') {
        answer.textContent = 'A name is 1 to 20 letters, digits, signs or spaces (ASCII).';
        return;
      }
      try {
        localStorage.setItem(NAME, name);
      } catch (e) { // kept for this page only
      }
      send.disabled = true;
      answer.textContent = 'Sending\u2026';
      CubefallTable.send(name, recording).then((sent) => {
        answer.textContent = sent.line;
        send.disabled = sent.sent;
      });
    });
    end.insertBefore(form, note);
  }

  // After a game of the player's own: result {score, record, beaten, saved,
  // recording}.
  function finished(result) {
    const parts = [make('p', 'score', 'Score ' + result.score)];
    if (result.beaten && result.saved) parts.push(make('p', 'news', 'A new record!'));
    const end = endCard('Game over', parts);
    if (result.recording) CubefallTable.served().then((served) => { if (served) sendForm(end, result.recording); });
    CubefallHud.say('Game over. Score ' + result.score + '. ' +
      (result.beaten ? (result.saved ? 'A new record.' : 'The record was not saved.')
        : 'Best score so far: ' + result.record + '.'));
  }

  // After a recording watched, or one refused, or the game stopped: the
  // line under the picture says which.
  function ended() {
    const line = status ? status.textContent : '';
    endCard(/^Cannot watch/.test(line) ? 'Nothing to watch' : /^The game stopped/.test(line) ? 'The game stopped' : 'The end', []);
    if (status) CubefallHud.say(status.textContent);
  }

  // The settings panel, over the card it was opened from.
  const NAMES = {
    colours: { title: 'Colours of the cubes', choices: { original: 'the game\'s own', distinct: 'told apart by anyone' } },
    view: { title: 'Picture', choices: { play: 'the play area, large', whole: 'the whole screen' } },
    vibrate: { title: 'Vibration when the score rises', choices: { true: 'on', false: 'off' } },
  };

  // ?colours= in the address wins over the kept choice.
  const addressColours = () => (CubefallSettings.choices('colours').includes(query.get('colours')) ? query.get('colours') : null);

  function choiceGroup(name) {
    const what = NAMES[name];
    const legend = make('legend', '', what.title);
    const group = make('fieldset', '', '', [legend]);
    const fixed = name === 'colours' ? addressColours() : null;
    const current = fixed !== null ? fixed : CubefallSettings.get(name);
    for (const value of CubefallSettings.choices(name)) {
      const input = make('input');
      input.type = 'radio';
      input.name = 'setting-' + name;
      input.value = String(value);
      input.checked = value === current;
      input.disabled = fixed !== null;
      input.addEventListener('change', () => { if (input.checked) CubefallSettings.set(name, value); });
      group.appendChild(make('label', '', '', [input, document.createTextNode(' ' + what.choices[String(value)])]));
    }
    if (fixed !== null) group.appendChild(make('p', 'fixed', 'Chosen by the page\'s address (?colours=' + fixed + ').'));
    return group;
  }

  // The address of a table to send games to, when the page is not served by
  // one: kept once it reads as one, refused with a word when it does not.
  function tableGroup() {
    const input = make('input');
    input.type = 'text';
    input.inputMode = 'url';
    input.autocomplete = 'url';
    input.spellcheck = false;
    input.size = 10; // the box grows to the panel's width, never past it
    input.placeholder = 'https://table.example.org/';
    input.value = CubefallSettings.get('table');
    const word = make('p', 'fixed', '');
    word.setAttribute('role', 'status');
    function keep() {
      const read = CubefallSettings.tableAddress(input.value);
      if (read === null) {
        word.textContent = 'Not a table\'s address: give https://host/ (http:// only for localhost, ' +
          '127.0.0.1 or [::1]), with no ?query or #fragment.';
        return;
      }
      CubefallSettings.set('table', read);
      input.value = read;
      word.textContent = read ? 'Games are sent to ' + read + '.' : 'Games go to the table serving the page, if any.';
    }
    const form = make('form', 'send address', '', [make('label', '', 'Table address', [input]), button('Keep', '', keep)]);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      keep();
    });
    input.addEventListener('change', keep);
    return make('fieldset', 'address', '', [make('legend', '', 'Table of best games'), form, word,
      make('p', 'fixed', 'Empty: the table that serves this page, if one does. A game is sent only over https, ' +
        'never in the clear, but to this device itself; the table must allow this page\'s origin, ' +
        location.origin + ' (cubefall-table --allow-origin).')]);
  }

  function openSettings() {
    const from = card; // the card the panel stands in for until Done
    const done = button('Done', 'main', () => {
      if (from && from.id === 'start-card') show(from, from.querySelector('button.main'));
      else if (from) show(from, document.getElementById('new-game'));
      else hide();
    });
    const panel = cardOf('settings', 'Settings', [
      choiceGroup('colours'), choiceGroup('view'), choiceGroup('vibrate'),
      make('p', 'fixed', 'The colours take effect from the next game on.'), tableGroup(),
      make('div', 'actions', '', [done]),
    ]);
    if (from) from.remove();
    card = null;
    show(panel, done);
  }

  // A pad that joins while the start card shows: its buttons are listed too.
  function padJoined() {
    const list = card && card.id === 'start-card' && card.querySelector('.controls');
    if (list) list.replaceWith(controls());
  }

  return {
    beforeGame: beforeGame,
    padJoined: padJoined,
    finished: finished,
    ended: ended,
    shown: () => card !== null,
    // A pad's button while a card shows: A presses the main button. Answers
    // whether the card took it.
    press(word) {
      if (!card) return false;
      if (word === SPACE && main) main.click();
      return true;
    },
  };
})();
