// The SVG's labels as a browser draws them: for every bundled example and a
// generated tree of 5,000 leaves, the command writes the SVG, chromium
// renders it, and the browser's own text metrics (the extent, rotation and
// start and end of every glyph) must show what a reader would check: no two
// labels overlap, no glyph leaves its region (isPointInFill on the region's
// path), no glyph is cut off its path, and group names are capitals.
//
//   node labels_test.js --bin BUILD/bin --out FOLDER
//
// Exit status: 0 all passed, 1 a check failed, 77 chromium is not installed.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { parseArgs, check, run } = require('./harness');

const args = parseArgs('node labels_test.js --bin BUILD/bin --out FOLDER');
const examples = path.join(__dirname, '..', '..', 'examples');
// How far a glyph box may reach into another or out of its region, in
// pixels: the SVG rounds positions to 1/100 px and sizes to 1/1000 px.
const TOLERANCE = 0.25;

// A tree of 5,000 leaves under 12 groups of 6, with names in several
// scripts and weights from a fixed sequence.
function generatedTree() {
  let seed = 12345;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const groups = ['東京', 'Москва', 'القاهرة', 'Zürich', 'Αθήνα', 'São Paulo', 'Reykjavík', 'Mumbai',
    'Ōsaka', 'Kraków', 'Nairobi', 'Québec'];
  let leaves = 0;
  const root = { name: 'Generated', children: [] };
  groups.forEach((g, gi) => {
    const group = { name: g, children: [] };
    for (let s = 0; s < 6; ++s) {
      const sub = { name: `${g} ${s + 1}`, children: [] };
      const count = gi === groups.length - 1 && s === 5 ? 5000 - leaves : Math.floor(5000 / 72);
      for (let k = 0; k < count; ++k, ++leaves) sub.children.push({ name: `town ${leaves}`, value: 1 + Math.floor(next() * 99) });
      group.children.push(sub);
    }
    root.children.push(group);
  });
  return root;
}

// In the page: every label's glyphs as boxes (centre, direction, half
// extents), from the browser's metrics, and what is wrong with them.
function measureLabels(tolerance) {
  const labels = [];
  const problems = [];
  for (const text of document.querySelectorAll('text.label')) {
    const textPath = text.querySelector('textPath');
    const line = document.getElementById(textPath.getAttribute('href').slice(1));
    const node = line.id.slice(1);
    const region = document.getElementById('r' + node);
    const name = textPath.textContent;
    const label = { node, name, group: text.classList.contains('group'), boxes: [] };
    const end = Number(textPath.getAttribute('startOffset')) + Number(textPath.getAttribute('textLength'));
    if (end > line.getTotalLength() + 0.01) problems.push(`${name}: runs ${end - line.getTotalLength()} px past its path`);
    let last = null;
    for (let i = 0; i < text.getNumberOfChars(); ++i) {
      const e = text.getExtentOfChar(i), a = text.getStartPositionOfChar(i), b = text.getEndPositionOfChar(i);
      if (!(e.width > 0 && e.height > 0)) {
        problems.push(`${name}: character ${i} is cut off its path`);
        continue;
      }
      const key = [a.x, a.y, b.x, b.y].join();
      if (key === last) continue; // the second half of a surrogate pair
      last = key;
      const angle = (text.getRotationOfChar(i) * Math.PI) / 180;
      const ux = Math.cos(angle), uy = Math.sin(angle);
      const w = Math.hypot(b.x - a.x, b.y - a.y);
      const c = Math.abs(ux), s = Math.abs(uy);
      // The extent is the upright box around the turned glyph cell.
      const h = c >= s ? (e.height - w * s) / c : (e.width - w * c) / s;
      const box = { cx: e.x + e.width / 2, cy: e.y + e.height / 2, ux, uy, hw: w / 2, hh: h / 2 };
      label.boxes.push(box);
      let outside = 0;
      for (const p of [-1, -0.5, 0, 0.5, 1])
        for (const [du, dv] of [[p, -1], [p, 1], [-1, p], [1, p]]) {
          const u = du * Math.max(0, box.hw - tolerance), v = dv * Math.max(0, box.hh - tolerance);
          outside += !region.isPointInFill(new DOMPoint(box.cx + u * ux - v * uy, box.cy + u * uy + v * ux));
        }
      if (outside) problems.push(`${name}: character ${i} leaves its region`);
    }
    labels.push(label);
  }
  return { labels, problems };
}

// How far two glyph boxes reach into each other (negative when apart).
function penetration(p, q) {
  const dx = q.cx - p.cx, dy = q.cy - p.cy;
  const radius = (b, ax, ay) => b.hw * Math.abs(b.ux * ax + b.uy * ay) + b.hh * Math.abs(-b.uy * ax + b.ux * ay);
  let least = Infinity;
  for (const [ax, ay] of [[p.ux, p.uy], [-p.uy, p.ux], [q.ux, q.uy], [-q.uy, q.ux]])
    least = Math.min(least, radius(p, ax, ay) + radius(q, ax, ay) - Math.abs(dx * ax + dy * ay));
  return least;
}

function overlaps(labels) {
  const boxes = [];
  labels.forEach((l, k) => l.boxes.forEach((b) => boxes.push({ ...b, k, r: Math.hypot(b.hw, b.hh) })));
  boxes.sort((a, b) => a.cx - a.r - (b.cx - b.r));
  const found = [];
  for (let i = 0; i < boxes.length; ++i)
    for (let j = i + 1; j < boxes.length && boxes[j].cx - boxes[j].r < boxes[i].cx + boxes[i].r; ++j) {
      const a = boxes[i], b = boxes[j];
      if (a.k !== b.k && Math.abs(a.cy - b.cy) < a.r + b.r && penetration(a, b) > TOLERANCE)
        found.push(`${labels[a.k].name} / ${labels[b.k].name}`);
    }
  return [...new Set(found)];
}

run(async (browser) => {
  const out = path.resolve(args.out);
  fs.mkdirSync(out, { recursive: true });
  const tree = path.join(out, 'generated.json');
  fs.writeFileSync(tree, JSON.stringify(generatedTree()));
  // Each example at the default width; the generated tree also at 4000 px,
  // where thousands of its labels are large enough to be drawn.
  const inputs = fs.readdirSync(examples)
    .filter((f) => /\.(csv|du|nwk|json)$/.test(f))
    .map((f) => [path.join(examples, f), 1200])
    .concat([[tree, 1200], [tree, 4000]]);
  const context = await browser.newContext({ viewport: { width: 1200, height: 900 }, offline: true });
  for (const [input, width] of inputs) {
    const name = `${path.basename(input)} at ${width} px`;
    const svg = path.join(out, `${path.basename(input)}-${width}.svg`);
    execFileSync(path.join(args.bin, 'tessarea'), [input, '-q', '--width', String(width), '-o', svg]);
    // A page of its own, closed after, so that only one large map is held.
    const page = await context.newPage();
    await page.goto('file://' + svg);
    const { labels, problems } = await page.evaluate(measureLabels, TOLERANCE);
    await page.close();
    console.log(`# ${name}: ${labels.length} labels, ${labels.reduce((n, l) => n + l.boxes.length, 0)} glyphs`);
    check(labels.length > 0, `${name}: labels are drawn`);
    check(problems.length === 0, `${name}: every glyph is drawn on its path inside its region`, problems.slice(0, 5).join('; '));
    const crossed = overlaps(labels);
    check(crossed.length === 0, `${name}: no two labels overlap`, crossed.slice(0, 5).join('; '));
    const lower = labels.filter((l) => l.group && l.name !== l.name.toUpperCase()).map((l) => l.name);
    check(lower.length === 0, `${name}: group labels are capitals`, lower.join('; '));
  }
  await context.close();
});
