// SPDX-License-Identifier: GPL-2.0-or-later
// Once visited, the page plays with no network: its service worker keeps the
// site's files (sw.js). It is registered once the page and the game's code
// are in, so that its install finds them in the browser's cache instead of
// fetching them a second time, and takes nothing from the page's first
// picture.
(function () {
  if (!navigator.serviceWorker) return;
  const page = document.readyState === 'complete' ? Promise.resolve()
    : new Promise((done) => window.addEventListener('load', done, { once: true }));
  Promise.all([page, CubefallLoading.loaded])
    .then(() => navigator.serviceWorker.register('sw.js'))
    .catch(() => {});
})();
