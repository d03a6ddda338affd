// My status: In or Out, a note (typed, or one of the office's), the back-by
// time and the lock of one's own record (a reception account picks anyone's),
// one's messages and a message for a colleague. The record shown follows the
// board's event stream, so that another copy's change shows at once.
'use strict';

(function () {
  const v = window.velmir;
  const $ = (id) => document.getElementById(id);
  let me = null; // what /api/me said
  let people = [];
  let whose = v.account; // the name of the record shown

  function say(text, where) {
    (where || $('said')).textContent = text;
  }

  function record() {
    return people.find((p) => p.name === whose) || null;
  }

  function noteWords(p) {
    const note = p.note || '';
    if (!p.backBy) return note;
    const at = note.indexOf('Back by');
    return at < 0 ? note : note.slice(0, at).trimEnd();
  }

  function show() {
    const p = record();
    $('record').setAttribute('aria-busy', 'false');
    $('name').textContent = whose || '';
    if (!p) {
      $('shown').textContent = 'Not on the board.';
      return;
    }
    const parts = [p.status === 'IN' ? 'In' : p.status === 'OUT' ? 'Out' : p.status];
    const words = noteWords(p);
    if (words) parts.push(words);
    if (p.backBy) parts.push('back by ' + p.backBy);
    if (p.locked) parts.push('locked');
    $('shown').textContent = parts.join(' \u00b7 ');
    $('record').className = 'card record ' + (p.status === 'IN' ? 'in' : p.status === 'OUT' ? 'out' : '');
    $('in').setAttribute('aria-pressed', String(p.status === 'IN'));
    $('out').setAttribute('aria-pressed', String(p.status === 'OUT'));
    $('lock').textContent = p.locked ? 'Unlock' : 'Lock';
    $('lock').setAttribute('aria-pressed', String(!!p.locked));
    $('noback').disabled = !p.backBy;
    if (document.activeElement !== $('note')) $('note').value = words;
  }

  function fillSelect(select, names, chosen) {
    const options = names.map((n) => {
      const o = v.el('option', '', n);
      o.value = n;
      if (n === chosen) o.selected = true;
      return o;
    });
    select.replaceChildren(...options);
  }

  function takePeople(list) {
    people = list;
    const names = people.map((p) => p.name);
    if (me && me.reception) fillSelect($('who'), names, whose);
    if (me && me.messages) {
      const to = $('to').value || names.find((n) => n !== v.account) || '';
      fillSelect($('to'), names, to);
    }
    show();
  }

  async function change(fields) {
    const p = record();
    if (!p) return;
    if (whose !== v.account) fields.who = whose;
    say('Saving\u2026');
    const r = await v.post('/api/record', fields);
    if (!r.ok) {
      say(r.data.error || 'Nothing was changed.');
      return;
    }
    Object.assign(p, { status: r.data.record.status, note: r.data.record.note,
      backBy: r.data.record.backBy, locked: r.data.record.locked });
    show();
    say('Saved.');
  }

  $('in').addEventListener('click', () => change({ status: 'in' }));
  $('out').addEventListener('click', () => change({ status: 'out' }));
  $('noteform').addEventListener('submit', (e) => {
    e.preventDefault();
    change({ note: $('note').value });
    $('note').blur();
  });
  $('clearnote').addEventListener('click', () => {
    $('note').value = '';
    change({ note: '' });
  });
  $('later15').addEventListener('click', () => change({ backby: '15' }));
  $('later60').addEventListener('click', () => change({ backby: '60' }));
  $('noback').addEventListener('click', () => change({ backby: 'remove' }));
  $('lock').addEventListener('click', () => {
    const p = record();
    if (p) change({ lock: p.locked ? 'off' : 'on' });
  });
  $('who').addEventListener('change', () => {
    whose = $('who').value;
    say('');
    show();
  });

  $('read').addEventListener('click', async () => {
    say('Reading\u2026', $('msgsaid'));
    const r = await v.post('/api/messages/read');
    if (!r.ok) {
      say(r.data.error || 'The messages could not be read.', $('msgsaid'));
      return;
    }
    const lines = r.data.lines.filter((l) => l !== '');
    $('lines').replaceChildren(...lines.map((l) => v.el('li', '', l)));
    say(lines.length ? '' : 'No messages.', $('msgsaid'));
  });
  $('send').addEventListener('submit', async (e) => {
    e.preventDefault();
    say('Leaving the message\u2026', $('msgsaid'));
    const r = await v.post('/api/messages/send', { to: $('to').value, text: $('text').value });
    if (!r.ok) {
      say(r.data.error || 'The message was not left.', $('msgsaid'));
      return;
    }
    $('text').value = '';
    say(r.data.warning || 'The message was left for ' + $('to').value + '.', $('msgsaid'));
  });

  function banner(text) {
    $('banner').textContent = text;
    $('banner').hidden = !text;
  }

  let source = null;
  function connect() {
    if (source) source.close();
    source = new EventSource(v.eventsUrl());
    source.addEventListener('board', (e) => {
      const data = JSON.parse(e.data);
      if (data.state === 'ok') takePeople(data.people);
      banner(data.state === 'ok' ? '' : data.problem || 'The board cannot be read.');
    });
    source.addEventListener('error', () => {
      if (source.readyState === EventSource.CLOSED) setTimeout(connect, 2000);
    });
  }

  async function start() {
    const r = await v.get('/api/me');
    if (!r.ok) {
      banner(r.data.error || 'Your record cannot be shown.');
      if (r.data.signedOut) location.assign('/signin?next=/me');
      return;
    }
    me = r.data;
    whose = me.account;
    $('whose').hidden = !me.reception;
    $('messages').hidden = !me.messages;
    const presets = me.notes.map((n) => {
      const b = v.el('button', '', n);
      b.type = 'button';
      b.addEventListener('click', () => {
        $('note').value = n;
        change({ note: n });
      });
      return b;
    });
    $('presets').replaceChildren(...presets);
    $('presets').hidden = presets.length === 0;
    takePeople(me.people);
    connect();
  }

  start();
})();
