// The board page: the people as the server's event stream gives them, shown
// as text only, with a filter, an In/Out/All switch and counts. A stream
// that breaks or falls silent greys the board and says since when it is not
// up to date, and the page connects again by itself.
'use strict';

(function () {
  const STALE_AFTER_MS = 4000; // two missed heartbeats of the server
  const RECONNECT_MS = 1500;

  const boardEl = document.getElementById('board');
  const countsEl = document.getElementById('counts');
  const asofEl = document.getElementById('asof');
  const bannerEl = document.getElementById('banner');
  const filterEl = document.getElementById('filter');
  const showButtons = Array.from(document.querySelectorAll('.show button'));
  const reception = document.body.classList.contains('reception');

  let people = null; // the last board received
  let allFields = false; // phone and note are there
  let state = 'ok';
  let problem = '';
  let checkedAt = 0; // Unix ms of the server's last look that found the board
  let lastMessage = 0; // performance.now() of the last event
  let connectedAt = 0;
  let stale = true;
  let source = null;
  let show = 'all';

  function pad(n) {
    return String(n).padStart(2, '0');
  }

  function hhmm(ms) {
    const d = new Date(ms);
    return pad(d.getHours()) + ':' + pad(d.getMinutes());
  }

  function hhmmss(ms) {
    return hhmm(ms) + ':' + pad(new Date(ms).getSeconds());
  }

  const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun',
    'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

  // Since when a status has stood (ISO 8601 from the change journal): the
  // time of day today, with the date on an earlier day.
  function sinceText(iso) {
    const d = new Date(iso);
    if (isNaN(d.getTime())) return '';
    const now = new Date();
    const time = hhmm(d.getTime());
    if (d.toDateString() === now.toDateString()) return time;
    const year = d.getFullYear() === now.getFullYear() ? '' : ' ' + d.getFullYear();
    return d.getDate() + ' ' + MONTHS[d.getMonth()] + year + ' ' + time;
  }

  function span(cls, text) {
    const el = document.createElement('span');
    el.className = cls;
    el.textContent = text;
    return el;
  }

  // The note without its back-by time, which has a column of its own.
  function noteWords(person) {
    const note = person.note || '';
    if (!person.backBy) return note;
    const at = note.indexOf('Back by');
    return at < 0 ? note : note.slice(0, at).trimEnd();
  }

  function matches(person, words) {
    if (show !== 'all' && person.status !== show) return false;
    if (!words) return true;
    return (person.name || '').toLowerCase().includes(words) ||
      (person.note || '').toLowerCase().includes(words);
  }

  function rowFor(person) {
    const li = document.createElement('li');
    li.className = 'person' + (person.status === 'IN' ? ' in' : person.status === 'OUT' ? ' out' : '');
    if (person.locked) li.classList.add('locked');
    li.dataset.slot = String(person.slot);
    li.append(span('name', person.name));
    if (allFields) li.append(span('phone', person.phone || ''));
    // The status, and below it since when it has stood (where the change
    // journal knows).
    const state = span('state', '');
    state.append(span('status', person.status));
    const since = person.since ? sinceText(person.since) : '';
    if (since) state.append(span('since', ' since ' + since));
    li.append(state);
    if (allFields) li.append(span('note', noteWords(person)));
    const backBy = span('backby', person.backBy ? 'Back by ' + person.backBy : '');
    if (person.backBy && person.overdue) {
      backBy.classList.add('overdue');
      backBy.append(span('overdue-mark', ' \u00b7 overdue'));
    }
    li.append(backBy);
    const lock = span('lock', person.locked ? '\u00bb' : '');
    if (person.locked) {
      lock.title = 'Locked';
      lock.append(span('hidden-text', ' locked'));
    }
    li.append(lock);
    return li;
  }

  function renderBoard() {
    if (people === null) return;
    const words = reception ? '' : filterEl.value.trim().toLowerCase();
    const list = document.createElement('ol');
    list.className = 'people';
    let shown = 0;
    for (const person of people) {
      if (!reception && !matches(person, words)) continue;
      list.append(rowFor(person));
      ++shown;
    }
    const content = [list];
    if (shown === 0) {
      const p = document.createElement('p');
      p.className = 'empty';
      p.textContent = people.length > 0 ? 'Nobody matches.'
        : state === 'ok' ? 'Nobody is on the board.' : 'No board to show.';
      content.push(p);
    }
    boardEl.replaceChildren(...content);
    boardEl.classList.toggle('names-only', !allFields);
    boardEl.setAttribute('aria-busy', 'false');
    const ins = people.filter((p) => p.status === 'IN').length;
    const outs = people.filter((p) => p.status === 'OUT').length;
    countsEl.textContent = 'In ' + ins + ' \u00b7 Out ' + outs;
  }

  function renderStatus() {
    const lines = [];
    if (stale) {
      lines.push('Not up to date \u2014 as of ' + (checkedAt ? hhmm(checkedAt) : '--:--'));
    }
    if (state !== 'ok' && problem) {
      lines.push(problem.charAt(0).toUpperCase() + problem.slice(1) + '.');
    }
    bannerEl.textContent = lines.join(' ');
    bannerEl.hidden = lines.length === 0;
    boardEl.classList.toggle('stale', stale || state !== 'ok');
    asofEl.textContent = checkedAt ? 'As of ' + hhmmss(checkedAt) : '';
  }

  function heard(at) {
    lastMessage = performance.now();
    if (at) checkedAt = at;
    if (stale) stale = false;
  }

  function connect() {
    if (source) source.close();
    connectedAt = performance.now();
    source = new EventSource(window.velmir.eventsUrl());
    source.addEventListener('board', (e) => {
      const data = JSON.parse(e.data);
      state = data.state;
      problem = data.problem || '';
      allFields = data.fields === 'all';
      if (data.state === 'ok' || people === null) people = data.people;
      heard(data.checkedAt);
      renderBoard();
      renderStatus();
    });
    source.addEventListener('alive', (e) => {
      heard(JSON.parse(e.data).checkedAt);
      renderStatus();
    });
    source.addEventListener('error', () => {
      stale = true;
      renderStatus();
      // A refused stream (an error status) is not tried again by the
      // browser: this page does.
      if (source.readyState === EventSource.CLOSED) setTimeout(connect, RECONNECT_MS);
    });
  }

  // A stream that falls silent (a network gone without a word) is broken too.
  setInterval(() => {
    const now = performance.now();
    if (now - Math.max(lastMessage, connectedAt) <= STALE_AFTER_MS) return;
    if (!stale) {
      stale = true;
      renderStatus();
    }
    connect();
  }, 500);

  filterEl.addEventListener('input', renderBoard);
  for (const button of showButtons) {
    button.addEventListener('click', () => {
      show = button.dataset.show;
      for (const b of showButtons) b.setAttribute('aria-pressed', String(b === button));
      renderBoard();
    });
  }

  renderStatus();
  connect();
})();
