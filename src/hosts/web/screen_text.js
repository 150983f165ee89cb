// The screen for a player who cannot see the canvas: its 25 rows as text beside it, out of sight
// but in the accessibility tree, and a live region that says what changed. A row is told once
// its text has held still a while, so an effect that keeps changing is never read frame by
// frame; rows of frames, blocks and board holes only (no letter or figure) are not told. Boxes'
// frames and blocks read as blanks, the Enter sign as "Enter". `rows()` gives the screen's 25
// rows of text (or null); `changed()` is called whenever the screen may have changed.
const tolvStillMs = 300;

// A row as it is read: the frames and blocks as blanks, the Enter sign as a word.
function tolvReadableRow(row) {
  return row.replace(/\u25c4\u2518/g, 'Enter').replace(/[\u2500-\u259f]/g, ' ').trimEnd();
}

function tolvScreenText(container, said, rows) {
  const shown = [];  // the rows' elements
  for (let r = 0; r < 25; ++r) {
    const line = document.createElement('div');
    container.appendChild(line);
    shown.push(line);
  }
  const told = new Array(25).fill('');    // what the live region last said of each row
  const seen = new Array(25).fill(null);  // {text, since}
  let timer = null;

  function check() {
    timer = null;
    const now = performance.now();
    const text = rows();
    if (!text) return;
    const news = [];
    let waiting = false;
    for (let r = 0; r < 25; ++r) {
      const row = tolvReadableRow(text[r] || '');
      if (!seen[r] || seen[r].text !== row) seen[r] = {text: row, since: now};
      if (shown[r].textContent !== row) shown[r].textContent = row;
      if (row === told[r]) continue;
      if (now - seen[r].since < tolvStillMs) {
        waiting = true;
        continue;
      }
      told[r] = row;
      if (/[0-9A-Za-z]/.test(row)) news.push(row.replace(/ {2,}/g, '  ').trim());
    }
    if (news.length) said.textContent = news.join('\n');
    if (waiting) later();
  }
  function later() {
    if (timer === null) timer = setTimeout(check, tolvStillMs / 2);
  }
  return {changed: later};
}
