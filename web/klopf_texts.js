// The texts on the program's screen as text on the page, for screen readers
// and for copying: the program hands over, each time it waits, the texts the
// screen shows (one a line) and what appeared, in words. The canvas is
// described by the texts; a polite live region announces each change; the
// Texts button shows them as text to read and copy.
(function () {
  'use strict';

  // Announcements kept in the live region (older ones are dropped from it).
  const keptAnnouncements = 4;

  const announcer = document.getElementById('announcer');
  const view = document.getElementById('screen-texts');
  const button = document.getElementById('texts-button');
  const history = [];

  function update(announcement, texts) {
    view.textContent = texts;
    if (!announcement) return;
    history.push(announcement);
    // A node of its own each time, so that the same words said again (the
    // same reading twice) are announced again.
    const line = document.createElement('p');
    line.textContent = announcement;
    announcer.appendChild(line);
    while (announcer.childElementCount > keptAnnouncements) announcer.firstElementChild.remove();
  }

  function show(shown) {
    view.hidden = !shown;
    button.setAttribute('aria-pressed', String(shown));
    if (shown) view.focus();
  }

  button.addEventListener('click', () => show(view.hidden));
  // Keys typed into the text view are for it (selecting, copying), not the program.
  view.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      show(false);
      button.focus();
    }
    event.stopPropagation();
  });

  window.klopfTexts = {update, history};
})();
