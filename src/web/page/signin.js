// The sign-in form: the name and password go to the server, which sets the
// session's cookie; then on to the page that sent the browser here (one of
// this server's own), or to one's own status.
'use strict';

(function () {
  const form = document.getElementById('signin');
  const said = document.getElementById('said');
  const button = document.getElementById('go');

  function next() {
    const to = new URLSearchParams(location.search).get('next') || '';
    return /^\/[a-z]*$/.test(to) && to !== '/signin' ? to : '/me';
  }

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    said.textContent = 'Signing in\u2026';
    button.disabled = true;
    const r = await window.velmir.post('/api/signin', {
      name: document.getElementById('name').value.trim(),
      password: document.getElementById('password').value,
    });
    button.disabled = false;
    if (r.ok) {
      location.assign(next());
      return;
    }
    said.textContent = r.data.error || 'Signing in failed.';
    document.getElementById('password').select();
  });
  document.getElementById('name').focus();
})();
