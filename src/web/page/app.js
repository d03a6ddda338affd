// What every page shares: who is signed in (from the page's own data), the
// session's CSRF token on every request, the navigation, and requests that
// answer with JSON. Every text is put on the page as text, never as markup.
'use strict';

window.velmir = (function () {
  const meta = document.querySelector('meta[name="csrf"]');
  const csrf = meta ? meta.content : '';
  const nav = document.getElementById('nav');
  const data = nav ? nav.dataset : {};
  const account = data.account || '';
  const roles = (data.roles || '-').split(',');
  const accounts = data.accounts === '1';

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  async function answer(response) {
    let body = null;
    try {
      body = await response.json();
    } catch (e) {
      body = { error: 'The server gave no answer that this page understands (' +
        response.status + ').' };
    }
    if (response.status === 401 && account) {
      body.error = 'You are signed out. Sign in again.';
      body.signedOut = true;
    }
    return { ok: response.ok, status: response.status, data: body };
  }

  function failed() {
    return { ok: false, status: 0, data: { error: 'The server cannot be reached.' } };
  }

  async function get(path) {
    try {
      return await answer(await fetch(path, {
        headers: { 'X-CSRF-Token': csrf }, credentials: 'same-origin', cache: 'no-store' }));
    } catch (e) {
      return failed();
    }
  }

  async function post(path, fields) {
    try {
      return await answer(await fetch(path, {
        method: 'POST',
        headers: { 'X-CSRF-Token': csrf, 'Content-Type': 'application/x-www-form-urlencoded' },
        body: new URLSearchParams(fields || {}),
        credentials: 'same-origin',
        cache: 'no-store',
      }));
    } catch (e) {
      return failed();
    }
  }

  // The event stream, with the session's token (a stream cannot send a
  // header of its own).
  function eventsUrl(extra) {
    const q = new URLSearchParams(extra || {});
    if (csrf) q.set('csrf', csrf);
    const text = q.toString();
    return '/api/events' + (text ? '?' + text : '');
  }

  function withToken(path) {
    return path + (path.includes('?') ? '&' : '?') + 'csrf=' + encodeURIComponent(csrf);
  }

  function link(href, text) {
    const a = el('a', '', text);
    a.href = href;
    if (location.pathname === href) a.setAttribute('aria-current', 'page');
    return a;
  }

  function buildNav() {
    if (!nav || !accounts) return;
    const items = [link('/', 'Board')];
    if (account) {
      items.push(link('/me', 'Me'));
      if (roles.includes('warden') || roles.includes('reception')) {
        items.push(link('/muster', 'Roll-call'));
      }
      const out = el('button', 'signout', 'Sign out');
      out.type = 'button';
      out.title = 'Signed in as ' + account;
      out.addEventListener('click', async () => {
        await post('/api/signout');
        location.assign('/signin');
      });
      items.push(el('span', 'who', account), out);
    } else if (location.pathname !== '/signin') {
      items.push(link('/signin', 'Sign in'));
    }
    nav.replaceChildren(...items);
  }

  buildNav();
  return { csrf, account, roles, el, get, post, eventsUrl, withToken };
})();
