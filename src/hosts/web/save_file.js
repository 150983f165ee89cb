// Bytes saved as a file where the browser puts its downloads, under the name given.
function tolvSaveFile(bytes, name) {
  'use strict';
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  // The download has read the bytes long before; until then the link must hold.
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
