// The fire warden's roll-call: everyone on the board when it started, those
// In first; a tap marks a person accounted for (or not), and every warden's
// page shows every tick at once, from the roll-call's file through the event
// stream, whichever server made it.
'use strict';

(function () {
  const v = window.velmir;
  const $ = (id) => document.getElementById(id);
  let call = null; // the roll-call shown

  function pad(n) {
    return String(n).padStart(2, '0');
  }

  function hhmm(ms) {
    const d = new Date(ms);
    return pad(d.getHours()) + ':' + pad(d.getMinutes());
  }

  function say(text) {
    $('said').textContent = text;
  }

  function row(p) {
    const li = v.el('li', 'entry' + (p.accounted ? ' accounted' : ''));
    li.dataset.index = String(p.index);
    const button = v.el('button', 'tick');
    button.type = 'button';
    button.setAttribute('aria-pressed', String(p.accounted));
    button.append(v.el('span', 'mark', p.accounted ? '\u2713' : ''),
      v.el('span', 'name', p.name),
      v.el('span', 'status ' + (p.status === 'IN' ? 'in' : 'out'), p.status));
    const by = p.accounted && p.by ? p.by + ' at ' + hhmm(p.at) : '';
    button.append(v.el('span', 'by', by));
    button.disabled = !call || call.finished;
    button.addEventListener('click', () => tick(p));
    li.append(button);
    return li;
  }

  function render() {
    const running = call && !call.finished;
    $('start').hidden = running;
    $('start').textContent = call ? 'Start a new roll-call' : 'Start a roll-call';
    $('finish').hidden = !running;
    $('csv').hidden = !call;
    $('print').hidden = !call;
    if (!call) {
      $('summary').textContent = 'No roll-call has been held.';
      $('roll').replaceChildren();
      return;
    }
    $('csv').href = v.withToken('/muster.csv');
    $('print').href = v.withToken('/muster/print');
    let text = (running ? 'Running since ' : 'Held at ') + hhmm(call.startedAt) + ', started by ' +
      call.startedBy + '. ' + call.accounted + ' of ' + call.people.length + ' accounted for.';
    if (call.finished) text += ' Finished at ' + hhmm(call.finishedAt) + ' by ' + call.finishedBy + '.';
    $('summary').textContent = text;
    $('roll').replaceChildren(...call.people.map(row));
  }

  function take(data) {
    if (data && data.rollCall !== undefined) call = data.rollCall;
    render();
  }

  async function tick(p) {
    const r = await v.post('/api/muster/tick', {
      id: call.id, index: String(p.index), accounted: p.accounted ? '0' : '1' });
    say(r.ok ? '' : r.data.error || 'The tick was not kept.');
    take(r.data);
  }

  $('start').addEventListener('click', async () => {
    say('Starting\u2026');
    const r = await v.post('/api/muster/start');
    say(r.ok ? '' : r.data.error || 'The roll-call did not start.');
    take(r.data);
  });
  $('finish').addEventListener('click', async () => {
    if (!confirm('Finish the roll-call? Nobody can be ticked after that.')) return;
    const r = await v.post('/api/muster/finish', { id: call.id });
    say(r.ok ? '' : r.data.error || 'The roll-call was not finished.');
    take(r.data);
  });

  function banner(text) {
    $('banner').textContent = text;
    $('banner').hidden = !text;
  }

  let source = null;
  let heard = 0;
  function connect() {
    if (source) source.close();
    heard = performance.now();
    source = new EventSource(v.eventsUrl({ muster: '1' }));
    source.addEventListener('muster', (e) => {
      heard = performance.now();
      call = JSON.parse(e.data);
      banner('');
      render();
    });
    source.addEventListener('alive', () => {
      heard = performance.now();
      banner('');
    });
    source.addEventListener('board', () => {
      heard = performance.now();
    });
    source.addEventListener('error', () => {
      banner('Not up to date: the connection to the server is broken; trying again.');
      if (source.readyState === EventSource.CLOSED) setTimeout(connect, 1500);
    });
  }
  setInterval(() => {
    if (performance.now() - heard > 5000) connect();
  }, 1000);

  (async function start() {
    const r = await v.get('/api/muster');
    if (!r.ok && r.data.signedOut) {
      location.assign('/signin?next=/muster');
      return;
    }
    if (!r.ok) say(r.data.error || 'The roll-call cannot be read.');
    take(r.data);
    connect();
  })();
})();
