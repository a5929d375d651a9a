// Draws the quick switcher card's shadow as a picture (ui/shell/switcher_shadow.png), for
// styles.css to cut in nine: Tailwind's shadow-2xl (0 25px 50px -12px, black at 25 %)
// under a card with 16 px corners. The shadow's shape is the card shrunk by 12 px (its
// corners 4 px) and blurred with a Gaussian of standard deviation 25 px (half the blur);
// the picture holds that shape as a 160 px square with 75 px (three deviations) around
// it, so its corner slices of 154 px hold each corner whole and its middle is even.
// Run: node scripts/switcher_shadow.mjs
import { writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { PNG } from "pngjs";

const SIZE = 310;
const MARGIN = 75;
const RADIUS = 4;
const SIGMA = 25;
const ALPHA = 0x40 / 255;

// The shape, with its corners' edge pixels covered in part: 8 × 8 samples a pixel.
const SAMPLES = 8;
const inside = (x, y) => {
  const lo = MARGIN, hi = SIZE - MARGIN;
  if (x < lo || x > hi || y < lo || y > hi) return false;
  const cx = Math.min(Math.max(x, lo + RADIUS), hi - RADIUS);
  const cy = Math.min(Math.max(y, lo + RADIUS), hi - RADIUS);
  return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2;
};
let field = new Float64Array(SIZE * SIZE);
for (let y = 0; y < SIZE; y++)
  for (let x = 0; x < SIZE; x++) {
    let n = 0;
    for (let j = 0; j < SAMPLES; j++)
      for (let i = 0; i < SAMPLES; i++) if (inside(x + (i + 0.5) / SAMPLES, y + (j + 0.5) / SAMPLES)) n++;
    field[y * SIZE + x] = n / SAMPLES ** 2;
  }

// A Gaussian blur is a blur along the rows, then along the columns.
const REACH = Math.ceil(4 * SIGMA);
const kernel = Array.from({ length: 2 * REACH + 1 }, (_, k) => Math.exp(-((k - REACH) ** 2) / (2 * SIGMA ** 2)));
const total = kernel.reduce((a, b) => a + b, 0);
const blur = (src, step, stride) => {
  const out = new Float64Array(SIZE * SIZE);
  for (let line = 0; line < SIZE; line++)
    for (let at = 0; at < SIZE; at++) {
      let sum = 0;
      for (let k = -REACH; k <= REACH; k++) {
        const p = at + k;
        if (p >= 0 && p < SIZE) sum += kernel[k + REACH] * src[line * stride + p * step];
      }
      out[line * stride + at * step] = sum / total;
    }
  return out;
};
field = blur(blur(field, 1, SIZE), SIZE, 1);

const png = new PNG({ width: SIZE, height: SIZE });
for (let i = 0; i < SIZE * SIZE; i++) {
  png.data[4 * i + 3] = Math.round(255 * ALPHA * field[i]);
}
const out = fileURLToPath(new URL("../ui/shell/switcher_shadow.png", import.meta.url));
writeFileSync(out, PNG.sync.write(png, { colorType: 6 }));
console.log(`wrote ${out}`);
