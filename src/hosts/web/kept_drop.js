// SPDX-License-Identifier: GPL-2.0-or-later
// A recording dropped on the page (or picked as a file) is watched in a new
// start of the page, and its bytes wait for that start in the browser's
// IndexedDB: the page's session storage holds only a few megabytes of text,
// and a recording may be sixteen of any bytes. The tab's session storage
// holds only the entry's key, so that a reload of this tab, and no other
// tab, finds it; the entry goes as it is read. A database of its own, never
// the record's, which a watched game must not open.
//
// CubefallKeptDrop.keep(name, bytes) resolves once the bytes are stored;
// take() resolves to {name, bytes} of this tab's kept drop and forgets it,
// or to null (without opening the database) when there is none.
var CubefallKeptDrop = (function () {
  const DB = 'cubefall-dropped';
  const STORE = 'files';
  const MARK = 'cubefall-dropped-key'; // in session storage: the entry's key
  // An entry older than this was left by a tab closed before its reload.
  const STALE_MS = 60 * 60 * 1000;

  function open() {
    return new Promise((done, fail) => {
      const request = indexedDB.open(DB, 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => done(request.result);
      request.onerror = () => fail(request.error);
    });
  }

  // Runs `work(store)` in one transaction; resolves with what `work` left in
  // `result.value` once the browser has committed it.
  function transact(db, work) {
    return new Promise((done, fail) => {
      const transaction = db.transaction([STORE], 'readwrite');
      const result = { value: null };
      transaction.oncomplete = () => done(result.value);
      transaction.onabort = () => fail(transaction.error || new Error('the browser abandoned the write'));
      try {
        work(transaction.objectStore(STORE), result);
      } catch (e) {
        fail(e);
        try {
          transaction.abort();
        } catch (over) { // it had ended already
        }
      }
    }).finally(() => db.close());
  }

  function keep(name, bytes) {
    const key = Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
    return open()
      .then((db) => transact(db, (store) => store.put({ name: name, bytes: bytes, at: Date.now() }, key)))
      .then(() => sessionStorage.setItem(MARK, key));
  }

  function take() {
    let key = null;
    try {
      key = sessionStorage.getItem(MARK);
      sessionStorage.removeItem(MARK);
    } catch (e) { // no storage: nothing was kept
    }
    if (key === null) return Promise.resolve(null);
    return open().then((db) => transact(db, (store, result) => {
      store.get(key).onsuccess = (event) => { result.value = event.target.result || null; };
      store.delete(key);
      const stale = Date.now() - STALE_MS;
      store.openCursor().onsuccess = (event) => {
        const cursor = event.target.result;
        if (!cursor) return;
        if (!(cursor.value && cursor.value.at > stale)) cursor.delete();
        cursor.continue();
      };
    })).then((entry) => {
      if (!entry || !(entry.bytes instanceof Uint8Array)) throw new Error('it was not kept over the reload');
      return { name: String(entry.name), bytes: entry.bytes };
    });
  }

  return { keep: keep, take: take };
})();
