// The interactive page in a real browser: Debian's chromium, driven by
// playwright-core, opens pages the command and the synthetic map generator
// wrote, from file URLs with the network off, and checks what a person
// would: nothing fails, the map is drawn, hovering names a region, search
// and clicks zoom, the breadcrumbs go back, hostile names stay text. It
// prints the figures of a 100,000-region page (time to interactive, pan
// frame times, measured in the page) and saves screenshots.
//
//   node browser_test.js --bin BUILD/bin --out FOLDER
//
// Exit status: 0 all passed, 1 a check failed, 77 chromium is not installed
// (CTest reports the test as skipped).
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const args = {};
for (let k = 2; k + 1 < process.argv.length; k += 2) args[process.argv[k].replace(/^--/, '')] = process.argv[k + 1];
if (!args.bin || !args.out) {
  console.error('usage: node browser_test.js --bin BUILD/bin --out FOLDER');
  process.exit(2);
}

const { launch } = require('./harness.js');

let passed = 0, failed = 0;
function check(ok, what, detail) {
  if (ok) {
    ++passed;
    console.log('ok - ' + what);
  } else {
    ++failed;
    console.log('not ok - ' + what + (detail === undefined ? '' : ': ' + detail));
  }
}

const HOSTILE = '<img src=x onerror=alert(1)>';

// Opens `file` with the network off; every request (but the blob: URL of
// the page's own drawing worker, made in memory), console error, page error
// and dialog is recorded as a problem. `before` runs in the page before its
// own scripts.
async function open(context, file, before) {
  const page = await context.newPage();
  if (before) await page.addInitScript(before);
  const url = 'file://' + file;
  const problems = [];
  page.on('console', (m) => m.type() === 'error' && problems.push('console error: ' + m.text()));
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('dialog', (d) => {
    problems.push('dialog: ' + d.message());
    d.dismiss().catch(() => {});
  });
  page.on('request', (r) => r.url() !== url && !r.url().startsWith('blob:') && problems.push('request: ' + r.url()));
  await page.goto(url);
  // The page prepares its map after loading, a frame's work at a time.
  await page.waitForFunction(() => window.tessareaViewer !== undefined);
  const readyAt = await page.evaluate(() => window.tessareaViewer.ready);
  return { page, problems, readyAt };
}

const nextFrames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
// Waits until every visible tile is drawn.
const settled = async (page) => {
  for (let k = 0; k < 200; ++k) {
    await nextFrames(page);
    const busy = await page.evaluate(() => window.tessareaViewer.busy());
    if (!busy) return;
  }
};

// Client coordinates of a point inside node n's region, in the current view.
async function pointIn(page, n) {
  return page.evaluate((node) => {
    const v = window.tessareaViewer;
    const inner = v.innerPoint(node);
    if (!inner) return null;
    const [x, y] = v.toClient(inner[0], inner[1]);
    const r = document.getElementById('map').getBoundingClientRect();
    return [r.left + x, r.top + y];
  }, n);
}

const viewOf = (page) => page.evaluate(() => window.tessareaViewer.view());
const canvasPixels = (page) =>
  page.evaluate(() => {
    const c = document.getElementById('map');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
const nodeNamed = (page, name) => page.evaluate((s) => window.tessareaViewer.find(s)[0], name);

async function smallMapChecks(context, out) {
  const file = path.join(out, 'atlas.html');
  execFileSync(path.join(args.bin, 'tessarea'), [path.join(__dirname, 'hostile_tree.json'), '-q', '-o', file, '--width', '1000']);
  const { page, problems } = await open(context, file);
  await settled(page);

  const pixels = await canvasPixels(page);
  let coloured = 0;
  for (let i = 0; i < pixels.length; i += 4) coloured += pixels[i] !== 255 || pixels[i + 1] !== 255 || pixels[i + 2] !== 255;
  const ink = coloured / (pixels.length / 4);
  // A blank or unfitted canvas is near 0%; the map's own outline leaves
  // about 70% of the page's box uncovered at most.
  check(ink > 0.2, 'the canvas is drawn', (100 * ink).toFixed(1) + '% of its pixels are not background');
  await page.screenshot({ path: path.join(out, 'overview.png') });

  // Where the browser offers no OffscreenCanvas, the page draws its tiles
  // itself: the same picture.
  const plain = await context.newPage();
  await plain.addInitScript(() => delete window.OffscreenCanvas);
  const plainErrors = [];
  plain.on('pageerror', (e) => plainErrors.push(e.message));
  await plain.goto('file://' + file);
  await plain.waitForFunction(() => window.tessareaViewer !== undefined);
  await plain.evaluate(() => window.tessareaViewer.ready);
  await settled(plain);
  const same = await canvasPixels(plain);
  let differ = 0;
  for (let i = 0; i < pixels.length; i += 4)
    differ += Math.max(...[0, 1, 2].map((c) => Math.abs(pixels[i + c] - same[i + c]))) > 8;
  const modes = [await page.evaluate(() => window.tessareaViewer.drawsInWorker()),
    await plain.evaluate(() => window.tessareaViewer.drawsInWorker())];
  check(modes[0] && !modes[1], 'tiles are drawn by a worker where the browser can', JSON.stringify(modes));
  check(same.length === pixels.length && differ / (pixels.length / 4) < 0.01 && !plainErrors.length,
    'without a drawing worker the page draws the same picture', differ + ' pixels differ; ' + plainErrors.join('; '));
  await plain.close();

  // Hover a known leaf.
  const lisbon = await nodeNamed(page, 'Lisbon');
  let at = await pointIn(page, lisbon);
  await page.mouse.move(at[0], at[1]);
  await page.waitForSelector('#tooltip:not([hidden])');
  const tip = await page.evaluate(() => ({
    name: document.querySelector('#tooltip .name').textContent,
    weight: document.querySelector('#tooltip .weight').textContent,
    path: document.querySelector('#tooltip .path').textContent,
  }));
  check(tip.name === 'Lisbon', 'hovering a leaf shows its name', JSON.stringify(tip));
  check(/^weight 5 \(29\.4% of Iberia\)$/.test(tip.weight), 'the tooltip gives weight and share', tip.weight);
  check(tip.path.endsWith('Iberia \u203a Lisbon') && tip.path.startsWith('Atlas </script>'), 'the tooltip gives the path', tip.path);
  await nextFrames(page);
  check((await page.evaluate(() => window.tessareaViewer.hovered())) === lisbon, 'the hovered region is highlighted');

  // The hostile name, hovered and searched, stays text.
  const hostile = await nodeNamed(page, HOSTILE);
  at = await pointIn(page, hostile);
  await page.mouse.move(at[0], at[1]);
  await page.waitForFunction((s) => document.querySelector('#tooltip .name').textContent === s, HOSTILE);
  await page.screenshot({ path: path.join(out, 'tooltip.png') });
  check(true, 'a name with markup appears literally in the tooltip');
  await page.fill('#search', 'onerror');
  const listed = await page.$$eval('#results li[role="option"] span:first-child', (spans) => spans.map((s) => s.textContent));
  check(listed.length === 1 && listed[0] === HOSTILE, 'a name with markup appears literally in the search results', JSON.stringify(listed));
  check((await page.$$('img')).length === 0, 'no element was made from a name');
  await page.fill('#search', '');

  // Search zooms so that the region fills a good part of the view.
  const before = await viewOf(page);
  await page.fill('#search', 'nordic');
  await page.press('#search', 'Enter');
  const nordics = await nodeNamed(page, 'Nordics');
  const filled = await page.evaluate((n) => {
    const v = window.tessareaViewer, view = v.view();
    const [a, b, c, d] = v.box(n);
    const w = ((c - a) * view.zoom) / view.width, h = ((d - b) * view.zoom) / view.height;
    const inside = a * view.zoom + view.x >= -1 && c * view.zoom + view.x <= view.width + 1 &&
      b * view.zoom + view.y >= -1 && d * view.zoom + view.y <= view.height + 1;
    return { share: Math.max(w, h), inside, focus: v.focus() };
  }, nordics);
  check(filled.share >= 0.6 && filled.inside, 'searching a name zooms to its region', JSON.stringify(filled));
  check(filled.focus === nordics, 'the breadcrumbs follow the search');
  const crumbs = await page.$$eval('#crumbs button', (b) => b.map((x) => x.textContent));
  check(crumbs.length === 2 && crumbs[1] === 'Nordics' && crumbs[0].includes('</script>'), 'the breadcrumbs name the ancestors as text', JSON.stringify(crumbs));
  await page.mouse.move(1, 1);
  await settled(page);
  await page.screenshot({ path: path.join(out, 'zoomed.png') });

  // Back up, then a click goes down one level and a breadcrumb returns.
  await page.click('#crumbs button:first-child');
  const home = await viewOf(page);
  check(JSON.stringify(home) === JSON.stringify(before), 'the root breadcrumb returns to the first view', JSON.stringify([before, home]));
  const madrid = await nodeNamed(page, 'Madrid');
  at = await pointIn(page, madrid);
  await page.mouse.click(at[0], at[1]);
  const iberia = await nodeNamed(page, 'Iberia');
  const down = await viewOf(page);
  check((await page.evaluate(() => window.tessareaViewer.focus())) === iberia && down.zoom > home.zoom,
    'clicking a region zooms to the region one level down', JSON.stringify(down));
  at = await pointIn(page, madrid);
  await page.mouse.click(at[0], at[1]);
  check((await page.evaluate(() => window.tessareaViewer.focus())) === madrid, 'a second click goes down to the leaf');
  await page.click('#crumbs button:nth-of-type(2)');
  check(JSON.stringify(await viewOf(page)) === JSON.stringify(down), 'a breadcrumb returns to the view it names');
  await page.click('#crumbs button:first-child');
  check(JSON.stringify(await viewOf(page)) === JSON.stringify(home), 'and the root breadcrumb to the first view');

  // Wheel and keys zoom about the pointer and the centre; reset restores.
  const box = await page.locator('#map').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, -400);
  await nextFrames(page);
  const wheeled = await viewOf(page);
  await page.keyboard.press('-');
  const zoomedOut = await viewOf(page);
  check(wheeled.zoom > home.zoom && zoomedOut.zoom < wheeled.zoom, 'the wheel and the - key zoom', JSON.stringify([home.zoom, wheeled.zoom, zoomedOut.zoom]));
  // Two fingers moving apart zoom in about their middle.
  const pinched = await page.evaluate(() => {
    const c = document.getElementById('map');
    const r = c.getBoundingClientRect();
    const cx = r.left + r.width / 2, cy = r.top + r.height / 2;
    const send = (type, id, x) =>
      c.dispatchEvent(new PointerEvent(type, { pointerId: id, pointerType: 'touch', isPrimary: id === 1,
        clientX: x, clientY: cy, bubbles: true, cancelable: true }));
    const before = window.tessareaViewer.view().zoom;
    send('pointerdown', 1, cx - 40);
    send('pointerdown', 2, cx + 40);
    for (let k = 1; k <= 5; ++k) send('pointermove', 2, cx + 40 + 16 * k);
    send('pointerup', 2, cx + 120);
    send('pointerup', 1, cx - 40);
    return [before, window.tessareaViewer.view().zoom, window.tessareaViewer.focus()];
  });
  check(Math.abs(pinched[1] / pinched[0] - 2) < 0.01 && pinched[2] === (await nodeNamed(page, 'Atlas </script><script>alert(2)</script>')),
    'a pinch zooms by the ratio of the fingers\' distances, and clicks nothing', JSON.stringify(pinched));
  await page.click('#reset');
  check(JSON.stringify(await viewOf(page)) === JSON.stringify(home), 'reset shows the whole map again');
  check(problems.length === 0, 'no console error, page error, dialog or request', problems.join('; '));
  await page.close();
}

const labelsOf = (page) => page.evaluate(() => window.tessareaViewer.labels());

// Labels as a reader meets them: a leaf too small to name at the first view
// is named once search zooms to it; zoomed deep into a leaf, no label of a
// region around it spans the view.
async function labelChecks(context, out) {
  const shelf = (name, count) => Array.from({ length: count }, (_, k) => ({ name: name + ' ' + k, value: 400 + 37 * k }));
  const tree = { name: 'Library', children: [
    { name: 'Atlases', children: [...shelf('atlas', 12), { name: 'Speck', value: 1 }] },
    { name: 'Novels', children: shelf('novel', 20) },
    { name: 'Poems', children: shelf('poem', 9) }] };
  const input = path.join(out, 'library.json'), file = path.join(out, 'library.html');
  fs.writeFileSync(input, JSON.stringify(tree));
  execFileSync(path.join(args.bin, 'tessarea'), [input, '-q', '-o', file]);
  const { page, problems } = await open(context, file);
  await settled(page);
  const speck = await nodeNamed(page, 'Speck');
  const named = (labels, n) => labels.find((l) => l.node === n);
  const home = await viewOf(page);
  const first = await labelsOf(page);
  check(first.length > 10 && !named(first, speck), 'the first view names the large regions but not the smallest leaf',
    first.length + ' labels');
  const minimum = home.dpr * 6;
  check(first.every((l) => l.px >= minimum - 1e-9), 'no label is drawn under 6 px', JSON.stringify(first.map((l) => l.px)));

  await page.fill('#search', 'speck');
  await page.press('#search', 'Enter');
  await page.mouse.move(1, 1);
  await settled(page);
  await page.screenshot({ path: path.join(out, 'speck.png') });
  const near = await labelsOf(page);
  const label = named(near, speck);
  check(label && label.px >= minimum && label.opacity === 1, 'searching the smallest leaf shows its name',
    JSON.stringify(label));

  // Zoomed in far beyond the leaf: the regions around it are wider than the
  // view, and so would be their names.
  const box = await page.locator('#map').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  for (let k = 0; k < 12; ++k) await page.mouse.wheel(0, -400);
  await page.mouse.move(1, 1);
  await settled(page);
  await page.screenshot({ path: path.join(out, 'deep.png') });
  const deep = await viewOf(page);
  const inner = await page.evaluate((list) => list.filter((l) => !window.tessareaViewer.isLeaf(l.node)), await labelsOf(page));
  const wide = inner.filter((l) => l.box[2] - l.box[0] > deep.width || l.box[3] - l.box[1] > deep.height || l.opacity <= 0);
  check(deep.zoom > 100 * home.zoom && wide.length === 0, 'deep zoom draws no parent label larger than the view',
    JSON.stringify({ zoom: deep.zoom / home.zoom, wide }));
  const atlases = await nodeNamed(page, 'Atlases');
  check(!named(await labelsOf(page), atlases), 'the name of a region around the whole view has faded out');
  check(problems.length === 0, 'the library page has no console error, dialog or request', problems.join('; '));
  await page.close();
}

// A chain 60 deep: breadcrumbs and the tooltip's path stay short.
async function deepTreeChecks(context, out) {
  let node = { name: 'leaf 60', value: 1 };
  for (let d = 59; d >= 0; --d) node = { name: 'level ' + d, children: [node, { name: 'side ' + d, value: 1 }] };
  const input = path.join(out, 'chain.json'), file = path.join(out, 'chain.html');
  fs.writeFileSync(input, JSON.stringify(node));
  execFileSync(path.join(args.bin, 'tessarea'), [input, '-q', '-o', file]);
  const { page, problems } = await open(context, file);
  await page.fill('#search', 'leaf 60');
  await page.press('#search', 'Enter');
  const crumbs = await page.$$eval('#crumbs button', (b) => b.map((x) => x.textContent));
  check(crumbs.length <= 12 && crumbs[0] === 'level 0' && crumbs[crumbs.length - 1] === 'leaf 60',
    'the breadcrumbs of a leaf 61 levels deep keep the root and the nearest ancestors', JSON.stringify(crumbs));
  const leaf = await nodeNamed(page, 'leaf 60');
  await page.waitForFunction(() => !window.tessareaViewer.busy());
  const at = await pointIn(page, leaf);
  await page.mouse.move(at[0], at[1]);
  await page.waitForSelector('#tooltip:not([hidden])');
  const trail = await page.evaluate(() => document.querySelector('#tooltip .path').textContent);
  check(trail.startsWith('level 0 \u203a \u2026 \u203a') && trail.endsWith('level 59 \u203a leaf 60'), 'the tooltip shortens a deep path', trail);
  check(problems.length === 0, 'the deep page has no console error, dialog or request', problems.join('; '));
  await page.close();
}

// A chain (src/main/java) merged by the command: the page names the
// merged region by its whole path, in the tooltip and the breadcrumbs.
async function chainChecks(context, out) {
  const tree = { name: 'src', children: [
    { name: 'main', children: [{ name: 'java', children: [{ name: 'A.java', value: 3 }, { name: 'B.java', value: 1 }] }] },
    { name: 'README.md', value: 4 }] };
  const input = path.join(out, 'src.json'), file = path.join(out, 'src.html');
  fs.writeFileSync(input, JSON.stringify(tree));
  execFileSync(path.join(args.bin, 'tessarea'), [input, '-q', '-o', file]);
  const { page, problems } = await open(context, file);
  await settled(page);
  check((await page.evaluate(() => window.tessareaViewer.count)) === 5, 'the chain is one region of the page');
  const leaf = await nodeNamed(page, 'A.java');
  const at = await pointIn(page, leaf);
  await page.mouse.move(at[0], at[1]);
  await page.waitForSelector('#tooltip:not([hidden])');
  const tip = await page.evaluate(() => ({
    weight: document.querySelector('#tooltip .weight').textContent,
    path: document.querySelector('#tooltip .path').textContent,
  }));
  check(tip.weight === 'weight 3 (75.0% of main/java)' && tip.path === 'src \u203a main/java \u203a A.java',
    'the tooltip gives the merged chain\'s whole path', JSON.stringify(tip));
  await page.fill('#search', 'A.java');
  await page.press('#search', 'Enter');
  const crumbs = await page.$$eval('#crumbs button', (b) => b.map((x) => x.textContent));
  check(JSON.stringify(crumbs) === JSON.stringify(['src', 'main/java', 'A.java']), 'the breadcrumbs name the merged chain once', JSON.stringify(crumbs));
  check(problems.length === 0, 'the chain page has no console error, dialog or request', problems.join('; '));
  await page.close();
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function largeMapFigures(context, out) {
  const file = path.join(out, 'grid.html');
  const made = execFileSync(path.join(args.bin, 'viewer_synthetic_page'), [file]).toString().trim();
  // What the progress bar says at each frame until the first complete view.
  const watchProgress = () => {
    window.progressSeen = [];
    const look = () => {
      const bar = document.getElementById('progress');
      if (bar && !bar.hidden) window.progressSeen.push(bar.getAttribute('aria-valuetext') || 'shown');
      if (!window.tessareaViewer || !window.tessareaViewer.interactiveAt()) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  };
  const { page, problems, readyAt } = await open(context, file, watchProgress);
  const regions = await page.evaluate(() => window.tessareaViewer.count);
  check(regions > 100000, 'the large page holds more than 100,000 regions', made);
  const seen = await page.evaluate(() => window.progressSeen);
  check(seen.some((s) => s.startsWith('Preparing the map')) && seen.some((s) => s.startsWith('Drawing the map')),
    'a progress bar shows while the large page prepares and draws', JSON.stringify(seen.slice(0, 40)));
  const firstPictureAt = await page.evaluate(() => window.tessareaViewer.firstPictureAt());
  check(firstPictureAt > 0 && firstPictureAt <= readyAt && (await page.$('#progress[hidden]')) !== null,
    'a sketch comes before the complete view, and the bar goes with it', JSON.stringify([firstPictureAt, readyAt]));
  await settled(page);
  await page.screenshot({ path: path.join(out, 'large-overview.png') });

  // Pan: 40 pointer moves of a drag, a frame each.
  const box = await page.locator('#map').boundingBox();
  const x0 = box.x + box.width / 2, y0 = box.y + box.height / 2;
  await page.evaluate(() => window.tessareaViewer.clearFrameTimes());
  await page.mouse.move(x0, y0);
  await page.mouse.down();
  for (let k = 1; k <= 40; ++k) {
    await page.mouse.move(x0 - 9 * k, y0 - 4 * k);
    await nextFrames(page);
  }
  await page.mouse.up();
  const frames = await page.evaluate(() => window.tessareaViewer.frameTimes());
  const moved = await viewOf(page);
  check(frames.length >= 20, 'the pan drew its frames', frames.length + ' frames');

  // The hostile leaf of the grid is found, hovered and shown as text here too.
  await page.click('#reset');
  await settled(page);
  const hostile = await nodeNamed(page, HOSTILE);
  await page.fill('#search', 'onerror');
  await page.press('#search', 'Enter');
  await settled(page);
  const at = await pointIn(page, hostile);
  await page.mouse.move(at[0], at[1]);
  await page.waitForSelector('#tooltip:not([hidden])');
  const name = await page.evaluate(() => document.querySelector('#tooltip .name').textContent);
  check(name === HOSTILE, 'the large page names its hovered leaf', name);
  check(problems.length === 0, 'the large page has no console error, dialog or request', problems.join('; '));

  console.log(`benchmark: ${regions} regions: first picture ${firstPictureAt.toFixed(0)} ms, time to interactive ${readyAt.toFixed(0)} ms (from navigation to the first complete view)`);
  console.log(`benchmark: pan frames: median ${median(frames).toFixed(1)} ms, max ${Math.max(...frames).toFixed(1)} ms over ${frames.length} frames (moved to ${moved.x}, ${moved.y})`);
  await page.close();
}

(async () => {
  const out = path.resolve(args.out);
  fs.mkdirSync(out, { recursive: true });
  const browser = await launch();
  try {
    const context = await browser.newContext({ viewport: { width: 1200, height: 860 }, offline: true });
    await smallMapChecks(context, out);
    await labelChecks(context, out);
    await deepTreeChecks(context, out);
    await chainChecks(context, out);
    await largeMapFigures(context, out);
  } finally {
    await browser.close();
  }
  console.log(`screenshots: ${out}`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(1);
});
