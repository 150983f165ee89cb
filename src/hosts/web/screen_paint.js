// The canvas that shows the game's picture. At a scale of 1 or more the canvas holds the picture
// pixel for pixel and the browser enlarges it without blur. Below 1 a nearest-neighbour scale
// would leave out whole pixel columns and rows, and with them strokes of the letters: there the
// canvas holds the device's own pixels, each the average of the picture's pixels it covers, so
// every stroke stays, only lighter. Whatever makes the picture (the game's host, or cells drawn
// from elsewhere) hands it over as RGBA rows with `draw`; `fit` follows the page's scale.
function tolvScreenPainter(canvas, pictureWidth, pictureHeight) {
  const context = canvas.getContext('2d');
  const picture = new Uint8ClampedArray(pictureWidth * pictureHeight * 4);
  let image = null;  // the canvas's pixels
  let scale = 1;
  // Per device column (and row): the picture's pixels it covers and how much of each, as
  // [first, weights...] with the weights summing to 1.
  let across = null, down = null;

  function spans(pictureSize, deviceSize) {
    const out = [];
    const step = pictureSize / deviceSize;
    for (let d = 0; d < deviceSize; ++d) {
      const from = d * step, to = Math.min(pictureSize, (d + 1) * step);
      const first = Math.floor(from), weights = [];
      for (let p = first; p < to; ++p) {
        weights.push((Math.min(p + 1, to) - Math.max(p, from)) / (to - from));
      }
      out.push({first, weights});
    }
    return out;
  }

  // The picture's rectangle (x, y, w, h) on the canvas again.
  function paint(x, y, w, h) {
    if (scale >= 1) {
      context.putImageData(image, 0, 0, x, y, w, h);
      return;
    }
    const data = image.data, deviceWidth = image.width;
    // The device pixels that cover any of the rectangle.
    const coverFrom = (list, size, p) => {
      let d = Math.max(0, Math.floor(p * list.length / size) - 1);
      while (d < list.length && list[d].first + list[d].weights.length <= p) ++d;
      return d;
    };
    const dx0 = coverFrom(across, pictureWidth, x), dy0 = coverFrom(down, pictureHeight, y);
    let dx1 = dx0, dy1 = dy0;
    while (dx1 < across.length && across[dx1].first < x + w) ++dx1;
    while (dy1 < down.length && down[dy1].first < y + h) ++dy1;
    for (let dy = dy0; dy < dy1; ++dy) {
      const row = down[dy];
      for (let dx = dx0; dx < dx1; ++dx) {
        const column = across[dx];
        let r = 0, g = 0, b = 0;
        for (let j = 0; j < row.weights.length; ++j) {
          const wy = row.weights[j];
          let at = ((row.first + j) * pictureWidth + column.first) * 4;
          for (let i = 0; i < column.weights.length; ++i, at += 4) {
            const weight = wy * column.weights[i];
            r += picture[at] * weight;
            g += picture[at + 1] * weight;
            b += picture[at + 2] * weight;
          }
        }
        const out = (dy * deviceWidth + dx) * 4;
        data[out] = r, data[out + 1] = g, data[out + 2] = b, data[out + 3] = 255;
      }
    }
    context.putImageData(image, 0, 0, dx0, dy0, dx1 - dx0, dy1 - dy0);
  }

  return {
    // The rectangle (x, y, w, h) of a picture of `rowPixels` pixels a row, RGBA bytes from
    // `rgba` (a view of the whole picture).
    draw(rgba, rowPixels, x, y, w, h) {
      for (let row = y; row < y + h; ++row) {
        const from = (row * rowPixels + x) * 4;
        picture.set(rgba.subarray(from, from + w * 4), (row * pictureWidth + x) * 4);
      }
      if (!image) image = context.createImageData(pictureWidth, pictureHeight);
      if (scale >= 1) {
        for (let row = y; row < y + h; ++row) {
          const from = (row * pictureWidth + x) * 4;
          image.data.set(picture.subarray(from, from + w * 4), from);
        }
      }
      paint(x, y, w, h);
    },
    // The page's scale (device pixels per picture pixel) and the canvas's size in device pixels.
    fit(newScale, deviceWidth, deviceHeight) {
      // A window too small for any of it (scale 0) shows nothing: the picture stays as it is.
      const small = newScale < 1 && deviceWidth >= 1 && deviceHeight >= 1;
      const width = small ? deviceWidth : pictureWidth;
      const height = small ? deviceHeight : pictureHeight;
      if (small === scale < 1 && canvas.width === width && canvas.height === height) return;
      scale = small ? newScale : 1;
      canvas.width = width, canvas.height = height;
      image = context.createImageData(width, height);
      if (small) {
        across = spans(pictureWidth, width);
        down = spans(pictureHeight, height);
      } else {
        image.data.set(picture);
      }
      paint(0, 0, pictureWidth, pictureHeight);
    },
    // For the tests: the picture as drawn, before any scaling.
    picture: () => picture,
  };
}
