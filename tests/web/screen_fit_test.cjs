// The page's scale for a window (src/hosts/web/screen_fit.js), under plain Node: a table of
// windows with the scale each must get, and for every window size the page is made for, at
// device pixel ratios 1, 2 and 3, that the picture fits whole and is as large as the rule allows.
'use strict';
const assert = require('assert/strict');
const {tolvFit, tolvLayout, tolvWholeScaleShare} = require('../../src/hosts/web/screen_fit.js');

const W = 736, H = 416;

// area width, height, ratio -> scale, CSS width, height
const cases = [
  [1600, 960, 1, 2, 1472, 832],             // a desktop window: a whole scale
  [2560, 1400, 1, 3, 2208, 1248],
  [1366, 728, 1, 1.75, 1288, 728],          // 1 would leave it at 57 %: 1.75, nearest neighbour
  [1366, 728, 2, 3, 1104, 624],             // 3 of 3.5 device pixels: whole
  [1280, 680, 1.5, 2, 1472 / 1.5, 832 / 1.5],
  [360, 540, 3, 1080 / 736, 360, 610 / 3],  // a phone upright: as wide as the screen
  [736, 416, 1, 1, 736, 416],               // exactly the picture
  [735, 416, 1, 735 / 736, 735, 415],       // a pixel short: below 1, never beyond the area
  [0, 500, 2, 0, 0, 0],                     // no room at all
  [-20, 500, 1, 0, 0, 0],
];
for (const [aw, ah, ratio, scale, w, h] of cases) {
  const got = tolvFit(aw, ah, ratio, W, H);
  const what = `${aw} x ${ah} at ${ratio}: ${JSON.stringify(got)}`;
  assert.ok(Math.abs(got.scale - scale) < 1e-9, what);
  assert.ok(Math.abs(got.width - w) < 1e-9 && Math.abs(got.height - h) < 1e-9, what);
}

// The windows of phones, tablets and desktops, with the room the controls take below.
const views = [[360, 640], [390, 844], [768, 1024], [1024, 768], [1366, 768], [1920, 1080],
               [2560, 1440], [640, 360], [844, 390]];
for (const [vw, vh] of views) {
  for (const ratio of [1, 2, 3]) {
    for (const room of [0, 40, 110]) {
      const got = tolvFit(vw, vh - room, ratio, W, H);
      const what = `${vw} x ${vh} - ${room} at ${ratio}: ${JSON.stringify(got)}`;
      assert.ok(got.width <= vw && got.height <= vh - room, 'fits: ' + what);
      // Whole numbers of device pixels, the picture's shape kept within a pixel.
      for (const css of [got.width, got.height]) {
        assert.ok(Math.abs(css * ratio - Math.round(css * ratio)) < 1e-6, 'device pixels: ' + what);
      }
      assert.ok(Math.abs(got.width * ratio / W - got.scale) < 1 / W + 1e-9, 'shape: ' + what);
      const largest = Math.min(Math.floor(vw * ratio) / W, Math.floor((vh - room) * ratio) / H);
      if (Number.isInteger(got.scale)) {
        assert.ok(got.scale === Math.floor(largest) && got.scale >= largest * tolvWholeScaleShare,
                  'the largest whole scale: ' + what);
      } else {
        assert.ok(Math.abs(got.scale - largest) < 1e-9 &&
                  (largest < 1 || Math.floor(largest) < largest * tolvWholeScaleShare),
                  'the largest scale, where a whole one would be too small: ' + what);
      }
    }
  }
}

// The controls go where they leave the picture larger; where they would not fit, never.
const below = {side: 'below', room: 110, across: 360};
const beside = {side: 'beside', room: 184, across: 330};
const layouts = [
  [390, 844, 3, 'below'],   // upright phone: under the screen
  [844, 390, 3, 'beside'],  // the same phone turned: beside it
  [1024, 768, 1, 'below'],
  [844, 300, 1, 'below'],   // too low for the controls beside
];
for (const [vw, vh, ratio, side] of layouts) {
  const got = tolvLayout(vw, vh, ratio, W, H, [below, beside]);
  assert.equal(got.arrangement.side, side, `${vw} x ${vh} at ${ratio}: ${JSON.stringify(got)}`);
}
assert.equal(tolvLayout(300, 200, 1, W, H, [{side: 'below', room: 10, across: 360}]), null);
console.log('screen fit test passed');
