// How large the page draws the game's picture: in device pixels per picture pixel, so that the
// glyphs stay sharp at any device pixel ratio. Plain functions, shared by the page and its
// table test under Node.

// A whole scale draws every picture pixel as the same square of device pixels; it is taken
// unless it leaves the picture much smaller than the largest that fits, as on a phone, where a
// non-whole scale (nearest neighbour, still without blur) fills the screen instead.
const tolvWholeScaleShare = 0.75;

// The picture of `pictureWidth` x `pictureHeight` in an area of CSS pixels at `ratio` device
// pixels to one: {scale, width, height}, width and height in CSS pixels, both whole numbers of
// device pixels and never larger than the area. A picture that fits nowhere gets scale 0.
function tolvFit(areaWidth, areaHeight, ratio, pictureWidth, pictureHeight) {
  const deviceWidth = Math.floor(Math.max(0, areaWidth) * ratio + 1e-6);
  const deviceHeight = Math.floor(Math.max(0, areaHeight) * ratio + 1e-6);
  const largest = Math.min(deviceWidth / pictureWidth, deviceHeight / pictureHeight);
  const whole = Math.floor(largest);
  const scale = whole >= 1 && whole >= largest * tolvWholeScaleShare ? whole : largest;
  return {
    scale,
    width: Math.min(deviceWidth, Math.floor(pictureWidth * scale + 1e-6)) / ratio,
    height: Math.min(deviceHeight, Math.floor(pictureHeight * scale + 1e-6)) / ratio,
  };
}

// Where the page's controls go: each arrangement names the room its controls take, `below` the
// picture (a height) or `beside` it (a width), and the other side they need (`across`); the one
// that lets the picture be largest wins, the first of equals. {arrangement, fit}.
function tolvLayout(viewWidth, viewHeight, ratio, pictureWidth, pictureHeight, arrangements) {
  let best = null;
  for (const a of arrangements) {
    const beside = a.side === 'beside';
    if (a.across > (beside ? viewHeight : viewWidth)) continue;  // the controls would not fit
    const fit = tolvFit(beside ? viewWidth - a.room : viewWidth,
                        beside ? viewHeight : viewHeight - a.room, ratio, pictureWidth,
                        pictureHeight);
    if (!best || fit.scale > best.fit.scale) best = {arrangement: a, fit};
  }
  return best;
}

if (typeof module !== 'undefined' && module.exports) {
  module.exports = {tolvFit, tolvLayout, tolvWholeScaleShare};
}
