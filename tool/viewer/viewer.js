// The interactive map: draws the map data of the page (html_writer.h says
// its form) on a canvas and lets a person explore it.
//
// What it promises:
//  1. The picture is the SVG's: fills, region strokes, border bands and
//     inner outlines, in the SVG's order and sizes at the reset view.
//  2. Every region's name can be read at some zoom: labels are placed for
//     each view by the rules of labelLayer (by priority, never over one
//     another, inside their regions, never under minLabelPx screen pixels
//     nor larger than the view), over the tiles.
//  3. The page shows a progress bar while it prepares: the model is built
//     a frame's work at a time, and a sketch of the larger regions stands
//     in for the first view's tiles until they are drawn.
//  4. Drawing is by tiles of 256 device pixels at the exact zoom, kept in a
//     cache: a pan draws cached tiles and renders only the tiles it uncovers.
//     Tiles are drawn by a worker on OffscreenCanvas (where the browser has
//     none, in the page within a time budget per frame), and a frame shows
//     the last frame, scaled, where tiles are still missing, so frames stay
//     short whatever the map's size. Tiles find their regions through a
//     packed R-tree, and so does the pointer.
//  5. Names are only ever text: they reach the page through textContent and
//     the canvas through fillText, never as markup.
//  6. window.tessareaViewer offers a read-only view of the state for
//     scripts (the browser test drives the page through it and the mouse).
'use strict';
(async function () {
  const TILE = 256;
  const MAX_TILES = 320;
  const FRAME_BUDGET_MS = 24;
  // Tiles asked of the drawing worker and not yet back: few, so that the
  // worker draws what the view needs now rather than a queue of old views.
  const MAX_REQUESTS = 2;
  // The smallest region in the sketch drawn before the first tiles, in
  // device pixels.
  const SKETCH_PX = 10;
  // The labels' fonts: wide coverage of scripts, as the SVG names them.
  const FONT = '"Noto Sans", "Noto Sans CJK SC", "DejaVu Sans", sans-serif';

  // The map model: the decoded data, depths, boxes and spatial indexes. The
  // page and its drawing worker each build one from the same JSON text. It
  // is built in steps: each yield gives the share of the work done (0 to 1),
  // and the generator returns the model.
  function* mapModel(data) {
    const NODE_SIZE = 16;

    const count = data.count;
    const names = data.names;
    const parent = Int32Array.from(data.parent);
    const preorder = Int32Array.from(data.preorder);
    const weight = Float64Array.from(data.weight, (w) => (w === null ? NaN : w));
    const labelPx = Float64Array.from(data.label);
    const depth = new Int32Array(count);
    const isLeaf = new Uint8Array(count).fill(1);
    for (let k = 0; k < preorder.length; ++k) {
      const n = preorder[k];
      if (parent[n] >= 0) {
        depth[n] = depth[parent[n]] + 1;
        isLeaf[parent[n]] = 0;
      }
    }
    const fillStyle = new Array(count);
    const bandStyle = new Array(count);
    for (let n = 0; n < count; ++n) {
      fillStyle[n] = '#' + data.fill.substr(8 * n, 8);
      bandStyle[n] = '#' + data.band.substr(8 * n, 8);
    }

    // Per node three point lists (outline, band ring, label path): list k of
    // node n holds the points from offsets[3n + k] to offsets[3n + k + 1].
    // Decoding is most of the work: it yields every STEP lists, counting
    // for 0.8 of the whole.
    const STEP = 6000;
    const { coords, offsets } = yield* decodeGeometry(data.geometry, data.quantum, count);

    function* decodeGeometry(text, quantum, nodes) {
      const raw = atob(text);
      const bytes = new Uint8Array(raw.length);
      for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
      let at = 0;
      const next = () => {
        let v = 0, scale = 1, b;
        do {
          b = bytes[at++];
          v += (b & 0x7f) * scale;
          scale *= 128;
        } while (b & 0x80);
        return v;
      };
      const skip = () => {
        while (bytes[at++] & 0x80);
      };
      let points = 0;
      for (let list = 0; list < 3 * nodes; ++list) {
        const m = next();
        points += m;
        for (let k = 0; k < 2 * m; ++k) skip();
        if (list % STEP === STEP - 1) yield (0.2 * list) / (3 * nodes);
      }
      const xy = new Float64Array(2 * points);
      const offs = new Uint32Array(3 * nodes + 1);
      at = 0;
      let p = 0, x = 0, y = 0;
      const zigzag = (v) => (v % 2 ? -(v + 1) / 2 : v / 2);
      for (let list = 0; list < 3 * nodes; ++list) {
        offs[list] = p;
        const m = next();
        for (let k = 0; k < m; ++k, ++p) {
          x += zigzag(next());
          y += zigzag(next());
          xy[2 * p] = x * quantum;
          xy[2 * p + 1] = y * quantum;
        }
        if (list % STEP === STEP - 1) yield 0.2 + (0.6 * list) / (3 * nodes);
      }
      offs[3 * nodes] = p;
      return { coords: xy, offsets: offs };
    }

    const OUTLINE = 0, RING = 1, LABEL = 2;
    const pointCount = (n, list) => offsets[3 * n + list + 1] - offsets[3 * n + list];

    // Bounding boxes of the outlines.
    const regionBox = new Float64Array(4 * count);
    function boxOf(n, list, pad, out) {
      let a = Infinity, b = Infinity, c = -Infinity, d = -Infinity;
      for (let p = offsets[3 * n + list]; p < offsets[3 * n + list + 1]; ++p) {
        const x = coords[2 * p], y = coords[2 * p + 1];
        if (x < a) a = x;
        if (x > c) c = x;
        if (y < b) b = y;
        if (y > d) d = y;
      }
      out[4 * n] = a - pad;
      out[4 * n + 1] = b - pad;
      out[4 * n + 2] = c + pad;
      out[4 * n + 3] = d + pad;
    }
    const drawn = [];
    for (let n = 0; n < count; ++n) {
      boxOf(n, OUTLINE, 0, regionBox);
      if (pointCount(n, OUTLINE) >= 3) drawn.push(n);
    }
    yield 0.85;

    // ---- a packed Hilbert R-tree over boxes (static, built once)

    function hilbert(x, y) {
      let d = 0;
      for (let s = 1 << 14; s > 0; s >>= 1) {
        const rx = (x & s) > 0 ? 1 : 0, ry = (y & s) > 0 ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry === 0) {
          if (rx === 1) {
            x = s - 1 - x;
            y = s - 1 - y;
          }
          const t = x;
          x = y;
          y = t;
        }
      }
      return d;
    }

    class BoxIndex {
      // `ids` are the items, `box` holds 4 numbers (min x, min y, max x, max y)
      // per id.
      constructor(ids, box) {
        const m = ids.length;
        const ends = [m];
        let total = m;
        for (let level = m; level > 1; ) {
          level = Math.ceil(level / NODE_SIZE);
          total += level;
          ends.push(total);
        }
        this.ends = ends;
        this.boxes = new Float64Array(4 * total);
        this.refs = new Int32Array(total);
        if (m === 0) return;
        let a = Infinity, b = Infinity, c = -Infinity, d = -Infinity;
        for (const id of ids) {
          a = Math.min(a, box[4 * id]);
          b = Math.min(b, box[4 * id + 1]);
          c = Math.max(c, box[4 * id + 2]);
          d = Math.max(d, box[4 * id + 3]);
        }
        const sx = 32767 / Math.max(c - a, 1e-300), sy = 32767 / Math.max(d - b, 1e-300);
        const keys = new Float64Array(m);
        for (let k = 0; k < m; ++k) {
          const id = ids[k];
          const hx = Math.floor(((box[4 * id] + box[4 * id + 2]) / 2 - a) * sx);
          const hy = Math.floor(((box[4 * id + 1] + box[4 * id + 3]) / 2 - b) * sy);
          keys[k] = hilbert(hx, hy) * 2097152 + k;
        }
        keys.sort();
        for (let p = 0; p < m; ++p) {
          const id = ids[keys[p] % 2097152];
          this.refs[p] = id;
          for (let q = 0; q < 4; ++q) this.boxes[4 * p + q] = box[4 * id + q];
        }
        let pos = 0, out = m;
        for (let level = 0; level + 1 < ends.length; ++level) {
          for (const end = ends[level]; pos < end; ++out) {
            const first = pos;
            let na = Infinity, nb = Infinity, nc = -Infinity, nd = -Infinity;
            for (let q = 0; q < NODE_SIZE && pos < end; ++q, ++pos) {
              na = Math.min(na, this.boxes[4 * pos]);
              nb = Math.min(nb, this.boxes[4 * pos + 1]);
              nc = Math.max(nc, this.boxes[4 * pos + 2]);
              nd = Math.max(nd, this.boxes[4 * pos + 3]);
            }
            this.boxes.set([na, nb, nc, nd], 4 * out);
            this.refs[out] = first;
          }
        }
      }

      // The ids whose boxes meet the rectangle, into `result` (cleared).
      search(a, b, c, d, result) {
        result.length = 0;
        const top = this.refs.length - 1;
        if (top < 0) return result;
        const stack = [top, this.ends.length - 1];
        const boxes = this.boxes, refs = this.refs;
        while (stack.length) {
          const level = stack.pop(), pos = stack.pop();
          if (boxes[4 * pos] > c || boxes[4 * pos + 1] > d || boxes[4 * pos + 2] < a || boxes[4 * pos + 3] < b) continue;
          if (level === 0) {
            result.push(refs[pos]);
            continue;
          }
          const end = Math.min(refs[pos] + NODE_SIZE, this.ends[level - 1]);
          for (let child = refs[pos]; child < end; ++child) stack.push(child, level - 1);
        }
        return result;
      }
    }

    const regionIndex = new BoxIndex(drawn, regionBox);

    function insideOutline(n, x, y) {
      let inside = false;
      const first = offsets[3 * n], end = offsets[3 * n + 1];
      for (let p = first, q = end - 1; p < end; q = p++) {
        const px = coords[2 * p], py = coords[2 * p + 1], qx = coords[2 * q], qy = coords[2 * q + 1];
        if (py > y !== qy > y && x < ((qx - px) * (y - py)) / (qy - py) + px) inside = !inside;
      }
      return inside;
    }

    return { data, count, names, parent, weight, labelPx, depth, isLeaf, fillStyle, bandStyle, coords,
      offsets, pointCount, boxOf, regionBox, regionIndex, BoxIndex, insideOutline, OUTLINE, RING, LABEL };
  }

  // Draws tiles of a model on canvases made by newCanvas(width, height):
  // page canvases, or OffscreenCanvas in the drawing worker.
  function tileRenderer(model, newCanvas) {
    const { count, depth, isLeaf, fillStyle, bandStyle, coords, offsets, pointCount } = model;
    const { regionBox, regionIndex, OUTLINE, RING } = model;
    // ---- paths

    // Appends n's point list `list` to `path` as a closed ring, leaving out
    // points nearer than `tol` page pixels to the last one kept (0 keeps all).
    function addRing(path, n, list, tol) {
      const first = offsets[3 * n + list], end = offsets[3 * n + list + 1];
      if (end - first < 3) return;
      let lx = coords[2 * first], ly = coords[2 * first + 1];
      path.moveTo(lx, ly);
      const tol2 = tol * tol;
      for (let p = first + 1; p < end; ++p) {
        const x = coords[2 * p], y = coords[2 * p + 1];
        const dx = x - lx, dy = y - ly;
        if (dx * dx + dy * dy >= tol2) {
          path.lineTo(x, y);
          lx = x;
          ly = y;
        }
      }
      path.closePath();
    }
    // Rings as paths, kept per node for the detail last asked for: detail
    // level b leaves out points nearer than 2^b page pixels.
    const ringCache = [new Array(count), new Array(count)];
    const ringDetail = [new Int8Array(count), new Int8Array(count)];
    function ringPath(n, list, detail) {
      const cache = ringCache[list];
      if (!cache[n] || ringDetail[list][n] !== detail) {
        cache[n] = new Path2D();
        ringDetail[list][n] = detail;
        addRing(cache[n], n, list, detail === -128 ? 0 : Math.pow(2, detail));
      }
      return cache[n];
    }
    const outlinePath = (n) => ringPath(n, OUTLINE, -128);

    const strokeWidth = (d) => Math.max(0.3, 2.4 * Math.pow(0.6, d));

    const found = [];

    // Paints on `t` the regions at least `smallest` device pixels wide or
    // high that meet the `width` x `height` device pixels from (tx, ty) at
    // zoom z: page point p lands at p * z - (tx, ty). Lines are `lineScale`
    // times their page widths; points nearer than `tolerance` device pixels
    // are merged.
    function paint(t, z, tx, ty, width, height, lineScale, smallest, tolerance) {
      const pad = (2.4 * lineScale) / z;
      regionIndex.search(tx / z - pad, ty / z - pad, (tx + width) / z + pad, (ty + height) / z + pad, found);
      // Regions of one depth never overlap, and a parent is shallower than
      // its children: drawing depth by depth, one path per colour, paints what
      // the SVG's pre-order paints.
      const levels = [];
      const tiny = smallest / z;
      for (const n of found) {
        if (regionBox[4 * n + 2] - regionBox[4 * n] < tiny && regionBox[4 * n + 3] - regionBox[4 * n + 1] < tiny) continue;
        (levels[depth[n]] || (levels[depth[n]] = [])).push(n);
      }
      const detail = Math.max(-127, Math.floor(Math.log2(tolerance / z)));
      t.setTransform(z, 0, 0, z, -tx, -ty);
      t.lineJoin = 'round';
      const pathFor = (paths, style) => {
        let path = paths.get(style);
        if (!path) paths.set(style, (path = new Path2D()));
        return path;
      };
      const inner = [], bandsAt = [];
      levels.forEach((level, d) => {
        const fills = new Map(), bands = new Map();
        inner[d] = new Path2D();
        for (const n of level) {
          const outline = ringPath(n, OUTLINE, detail);
          pathFor(fills, fillStyle[n]).addPath(outline);
          if (!isLeaf[n]) inner[d].addPath(outline);
          if (pointCount(n, RING) >= 3) {
            const band = pathFor(bands, bandStyle[n]);
            band.addPath(outline);
            band.addPath(ringPath(n, RING, detail));
          }
        }
        for (const [style, path] of fills) {
          t.fillStyle = style;
          t.fill(path);
        }
        t.strokeStyle = '#333';
        t.lineWidth = (strokeWidth(d + 1) * lineScale) / z;
        for (const path of fills.values()) t.stroke(path);
        bandsAt[d] = bands;
      });
      bandsAt.forEach((bands) => {
        for (const [style, path] of bands) {
          t.fillStyle = style;
          t.fill(path, 'evenodd');
        }
      });
      t.strokeStyle = '#222';
      for (let d = levels.length - 1; d >= 0; --d) {
        if (!levels[d]) continue;
        t.lineWidth = (strokeWidth(d) * lineScale) / z;
        t.stroke(inner[d]);
      }
    }

    // Tile (i, j) of `size` device pixels at zoom z: page point p lands at
    // p * z - (i, j) * size. Points nearer than a third of a device pixel
    // add nothing a person could see.
    function renderTile(z, i, j, size, lineScale) {
      const tile = newCanvas(size, size);
      paint(tile.getContext('2d'), z, i * size, j * size, size, size, lineScale, 0.5, 0.35);
      return tile;
    }

    // A quick picture of a view before its tiles: regions of at least
    // `smallest` device pixels, outlines merged to 1.5 device pixels.
    function sketch(t, z, x, y, width, height, lineScale, smallest) {
      paint(t, z, -x, -y, width, height, lineScale, smallest, 1.5);
    }
    return { renderTile, sketch, outlinePath };
  }

  // ---- labels: placed by the page for the view at hand, over the tiles

  // The rules (the SVG and the PNG place theirs by the same):
  //  1. A label's layouts do not depend on the zoom: an inner region's name
  //     in capitals spaced apart, a leaf's as written, along the label path
  //     at the largest size it holds (never clipped) and no larger than its
  //     data size (GROUP_SCALE of it for an inner region, so that its
  //     children's names find room beside it); centred, then slid along the
  //     path in eighths of the free length, nearer first, then smaller by
  //     SHRINK steps. Only layouts whose glyph boxes (an advance wide, an em
  //     high, centred on the path) all stay inside the region's outline
  //     count.
  //  2. A view's candidates are the labels in it of at least minLabelPx
  //     screen pixels. They are taken by priority, shallower regions first,
  //     then larger areas, then smaller node ids; each is shown in its first
  //     layout of at least minLabelPx that is no larger than the view and
  //     whose glyph boxes come no nearer than GAP to those of a label shown
  //     before it, or not at all.
  //  3. An inner region's label fades out as the region grows past the view
  //     (fully shown up to FADE_FROM of the view's width or height, gone at
  //     FADE_TO).
  //  4. Work per frame is bounded: at most LAYOUT_BUDGET layout steps and
  //     PLACE_BUDGET candidates a frame; a view whose layouts are not all
  //     made yet shows the labels of the higher priorities and asks for the
  //     next frame.
  function labelLayer(model, measure) {
    const { count, names, labelPx, depth, isLeaf, coords, offsets, pointCount, boxOf, regionBox, BoxIndex } = model;
    const { insideOutline, OUTLINE, LABEL } = model;
    const SPACING = 0.12; // em between an inner region's capitals
    const GROUP_SCALE = 0.55; // an inner region's largest size, of its data size
    const HALF_HEIGHT = 0.5; // em of a glyph box on either side of the path
    const SHRINK = 0.85, SHRINKS = 12; // one step down in size, and the most steps
    const SLIDES = 4; // positions in eighths of the free length towards either end
    const GAP = 0.5; // device pixels between the glyph boxes of two labels
    const FADE_FROM = 0.75, FADE_TO = 1.25;
    const LAYOUT_BUDGET = 400, PLACE_BUDGET = 6000;
    const CELL = 32;

    // Areas of outlines, measured when a label first needs its priority.
    const area = new Float64Array(count).fill(-1);
    function areaOf(n) {
      if (area[n] < 0) {
        const first = offsets[3 * n + OUTLINE], end = offsets[3 * n + OUTLINE + 1];
        let twice = 0;
        for (let p = first, q = end - 1; p < end; q = p++)
          twice += coords[2 * q] * coords[2 * p + 1] - coords[2 * p] * coords[2 * q + 1];
        area[n] = Math.abs(twice) / 2;
      }
      return area[n];
    }
    const before = (p, q) => depth[p] - depth[q] || areaOf(q) - areaOf(p) || p - q;
    const labelled = [];
    for (let n = 0; n < count; ++n) if (labelPx[n] > 0 && pointCount(n, LABEL) >= 2) labelled.push(n);

    // The labelled nodes by size, a factor of two apart, each group with an
    // index over the label paths' boxes grown by their sizes: a view asks
    // only the groups large enough to read.
    const reach = new Float64Array(4 * count);
    const bySize = new Map();
    for (const n of labelled) {
      boxOf(n, LABEL, labelPx[n], reach);
      const k = Math.floor(Math.log2(labelPx[n]));
      (bySize.get(k) || bySize.set(k, []).get(k)).push(n);
    }
    const groups = [...bySize].map(([k, ids]) => ({ top: Math.pow(2, k + 1), index: new BoxIndex(ids, reach) }));

    measure.font = '100px ' + FONT;
    const advances = new Map();
    function advance(ch) {
      let w = advances.get(ch);
      if (w === undefined) advances.set(ch, (w = measure.measureText(ch).width / 100));
      return w;
    }
    // Text as the SVG shows it: white space as blanks, other control
    // characters as U+FFFD.
    function textOf(n) {
      const text = names[n].replace(/[\t\n\r]/g, ' ').replace(/[\u0000-\u001f\u007f]/g, '\ufffd');
      return isLeaf[n] ? text : text.toUpperCase();
    }

    // Node n's glyphs at size f (page pixels) from `start` along its path,
    // or null when a glyph box leaves the region. Per glyph: its centre, the
    // direction of the path there, its half width and the bounds of its box
    // (min x, min y, max x, max y).
    function glyphsAt(n, path, at, glyphs, widths, spacing, f, start) {
      const hh = HALF_HEIGHT * f;
      const centre = new Float64Array(2 * glyphs.length), dir = new Float64Array(2 * glyphs.length);
      const half = new Float64Array(glyphs.length), boxes = new Float64Array(4 * glyphs.length);
      let s = start, seg = 1;
      for (let g = 0; g < glyphs.length; ++g) {
        const hw = (widths[g] * f) / 2, mid = s + hw;
        while (seg + 1 < at.length && at[seg] < mid) ++seg;
        const len = at[seg] - at[seg - 1];
        const t = len > 0 ? (mid - at[seg - 1]) / len : 0;
        const dx = path[2 * seg] - path[2 * seg - 2], dy = path[2 * seg + 1] - path[2 * seg - 1];
        const c = len > 0 ? dx / len : 1, si = len > 0 ? dy / len : 0;
        const x = path[2 * seg - 2] + t * dx, y = path[2 * seg - 1] + t * dy;
        const ex = Math.abs(hw * c) + Math.abs(hh * si), ey = Math.abs(hw * si) + Math.abs(hh * c);
        for (const [u, v] of [[-hw, -hh], [hw, -hh], [hw, hh], [-hw, hh]])
          if (!insideOutline(n, x + u * c - v * si, y + u * si + v * c)) return null;
        centre[2 * g] = x;
        centre[2 * g + 1] = y;
        dir[2 * g] = c;
        dir[2 * g + 1] = si;
        half[g] = hw;
        boxes.set([x - ex, y - ey, x + ex, y + ey], 4 * g);
        s += (widths[g] + spacing) * f;
      }
      return { centre, dir, half, boxes };
    }

    // Node n's layouts, most wanted first: the largest size, centred, then
    // slid along the path, then smaller.
    function* layOuts(n) {
      const glyphs = Array.from(textOf(n));
      const spacing = isLeaf[n] ? 0 : SPACING;
      const widths = glyphs.map(advance);
      const em = widths.reduce((a, b) => a + b, 0) + spacing * (glyphs.length - 1);
      const first = offsets[3 * n + LABEL], end = offsets[3 * n + LABEL + 1];
      const path = coords.subarray(2 * first, 2 * end);
      const at = [0];
      for (let p = 1; p < end - first; ++p)
        at.push(at[p - 1] + Math.hypot(path[2 * p] - path[2 * p - 2], path[2 * p + 1] - path[2 * p - 1]));
      const length = at[at.length - 1];
      if (!(em > 0) || !(length > 0)) return;
      const biggest = Math.min(labelPx[n] * (isLeaf[n] ? 1 : GROUP_SCALE), length / em);
      for (let step = 0; step <= SHRINKS; ++step) {
        const f = biggest * Math.pow(SHRINK, step), slack = length - em * f;
        for (let k = 0; k <= 2 * SLIDES; ++k) {
          // Centred, then 1/8 of the free length to either side, then 2/8...
          const slide = (k % 2 ? -1 : 1) * Math.ceil(k / 2) / (2 * SLIDES);
          if (k && !(slack > 1e-6 * length)) break;
          const placed = glyphsAt(n, path, at, glyphs, widths, spacing, f, slack / 2 + slide * slack);
          if (!placed) continue;
          const { boxes } = placed;
          const box = [Infinity, Infinity, -Infinity, -Infinity];
          for (let g = 0; 4 * g < boxes.length; ++g) {
            box[0] = Math.min(box[0], boxes[4 * g]);
            box[1] = Math.min(box[1], boxes[4 * g + 1]);
            box[2] = Math.max(box[2], boxes[4 * g + 2]);
            box[3] = Math.max(box[3], boxes[4 * g + 3]);
          }
          yield { f, glyphs, spacing, box, ...placed, straight: at.length === 2 };
        }
      }
    }

    // Per node the layouts made so far and the generator of the rest.
    const layouts = new Array(count);
    let made = 0;
    // Layout k of node n, or undefined when it has fewer.
    function layout(n, k) {
      const entry = layouts[n] || (layouts[n] = { list: [], rest: layOuts(n) });
      while (entry.list.length <= k && entry.rest) {
        ++made;
        const step = entry.rest.next();
        if (step.done) entry.rest = null;
        else entry.list.push(step.value);
      }
      return entry.list[k];
    }
    const found = [], candidates = [];
    const grid = new Map();
    const taken = [];
    // The labels of the last placement: node, opacity and layout, each.
    const shown = [];

    function opacity(n, z, width, height) {
      if (isLeaf[n]) return 1;
      const r = Math.max(((regionBox[4 * n + 2] - regionBox[4 * n]) * z) / width,
        ((regionBox[4 * n + 3] - regionBox[4 * n + 1]) * z) / height);
      return Math.min(1, Math.max(0, (FADE_TO - r) / (FADE_TO - FADE_FROM)));
    }
    // Visits the grid cells under device box (a, b, c, d) until `visit` returns true.
    function cells(a, b, c, d, visit) {
      for (let j = Math.floor(b / CELL); j <= Math.floor(d / CELL); ++j)
        for (let i = Math.floor(a / CELL); i <= Math.floor(c / CELL); ++i) if (visit(i * 131072 + j)) return true;
      return false;
    }
    // Glyph boxes shown, in device pixels, TAKEN numbers each: the bounds,
    // then the centre, direction, half width and half height.
    const TAKEN = 10;
    function glyphBox(lay, g, z, x, y, out) {
      const f = lay.f * z;
      out[0] = lay.boxes[4 * g] * z + x - GAP / 2;
      out[1] = lay.boxes[4 * g + 1] * z + y - GAP / 2;
      out[2] = lay.boxes[4 * g + 2] * z + x + GAP / 2;
      out[3] = lay.boxes[4 * g + 3] * z + y + GAP / 2;
      out[4] = lay.centre[2 * g] * z + x;
      out[5] = lay.centre[2 * g + 1] * z + y;
      out[6] = lay.dir[2 * g];
      out[7] = lay.dir[2 * g + 1];
      out[8] = lay.half[g] * z + GAP / 2;
      out[9] = HALF_HEIGHT * f + GAP / 2;
    }
    // Whether the rotated boxes p (in `box`) and q (at taken[k]) overlap: no
    // axis of either separates them.
    function overlap(p, k) {
      const dx = taken[k + 4] - p[4], dy = taken[k + 5] - p[5];
      for (const [c, s] of [[p[6], p[7]], [taken[k + 6], taken[k + 7]]]) {
        for (const [u, v] of [[c, s], [-s, c]]) {
          const reach = (a, o) => a[o + 2] * Math.abs(a[o] * u + a[o + 1] * v) + a[o + 3] * Math.abs(a[o + 1] * u - a[o] * v);
          if (Math.abs(dx * u + dy * v) >= reach(p, 6) + reach(taken, k + 6)) return false;
        }
      }
      return true;
    }
    const box = new Float64Array(TAKEN);
    function collides(lay, z, x, y) {
      for (let g = 0; g < lay.glyphs.length; ++g) {
        glyphBox(lay, g, z, x, y, box);
        const hit = cells(box[0], box[1], box[2], box[3], (key) => {
          const list = grid.get(key);
          if (!list) return false;
          for (const k of list)
            if (taken[k] < box[2] && taken[k + 2] > box[0] && taken[k + 1] < box[3] && taken[k + 3] > box[1] && overlap(box, k))
              return true;
          return false;
        });
        if (hit) return true;
      }
      return false;
    }
    function occupy(lay, z, x, y) {
      for (let g = 0; g < lay.glyphs.length; ++g) {
        glyphBox(lay, g, z, x, y, box);
        const k = taken.length;
        taken.push(...box);
        cells(box[0], box[1], box[2], box[3], (key) => {
          const list = grid.get(key);
          if (list) list.push(k);
          else grid.set(key, [k]);
          return false;
        });
      }
    }

    // Places the labels of the view at zoom z and offset (x, y), `width` x
    // `height` device pixels, none under `minPx` device pixels; false when
    // layouts are still to be made.
    function place(z, x, y, width, height, minPx) {
      const least = minPx / z;
      const a = -x / z, b = -y / z, c = (width - x) / z, d = (height - y) / z;
      candidates.length = 0;
      for (const group of groups) {
        if (group.top <= least) continue;
        group.index.search(a, b, c, d, found);
        for (const n of found) if (labelPx[n] >= least) candidates.push(n);
      }
      candidates.sort(before);
      grid.clear();
      taken.length = 0;
      shown.length = 0;
      made = 0;
      for (let k = 0; k < candidates.length && k < PLACE_BUDGET; ++k) {
        const n = candidates[k];
        const alpha = opacity(n, z, width, height);
        if (alpha <= 0) continue;
        for (let v = 0; ; ++v) {
          const known = layouts[n] && (v < layouts[n].list.length || !layouts[n].rest);
          if (!known && made >= LAYOUT_BUDGET) return false;
          const lay = layout(n, v);
          if (!lay || lay.f < least) break;
          if ((lay.box[2] - lay.box[0]) * z > width || (lay.box[3] - lay.box[1]) * z > height) continue;
          if (collides(lay, z, x, y)) continue;
          occupy(lay, z, x, y);
          shown.push(n, alpha, v);
          break;
        }
      }
      return true;
    }

    const spaced = 'letterSpacing' in measure;
    // Draws the labels of the last placement on ctx at zoom z and offset (x,
    // y), as the SVG does: leaves' names plain and dark, inner regions'
    // lighter over a white halo, as a country's name reads apart from a
    // town's.
    const LEAF_INK = '#1a1a1a', GROUP_INK = 'rgba(74, 74, 74, 0.85)';
    const HALO = 'rgba(255, 255, 255, 0.6)', HALO_EM = 0.14;
    function draw(ctx, z, x, y) {
      ctx.textBaseline = 'middle';
      ctx.lineJoin = 'round';
      for (let k = 0; k < shown.length; k += 3) {
        const n = shown[k], lay = layouts[n].list[shown[k + 2]], f = lay.f * z;
        const leaf = isLeaf[n] === 1;
        ctx.globalAlpha = shown[k + 1];
        ctx.font = f + 'px ' + FONT;
        ctx.lineWidth = HALO_EM * f;
        ctx.strokeStyle = HALO;
        ctx.fillStyle = leaf ? LEAF_INK : GROUP_INK;
        const { glyphs, centre, dir } = lay;
        const glyph = (g, text, align, along) => {
          const c = dir[2 * g], s = dir[2 * g + 1];
          ctx.setTransform(c, s, -s, c, centre[2 * g] * z + x - along * c, centre[2 * g + 1] * z + y - along * s);
          ctx.textAlign = align;
          if (!leaf) ctx.strokeText(text, 0, 0);
          ctx.fillText(text, 0, 0);
        };
        // A straight path takes the whole text in one run from the first
        // glyph's left edge.
        if (lay.straight && (spaced || !lay.spacing)) {
          if (spaced) ctx.letterSpacing = lay.spacing * f + 'px';
          glyph(0, glyphs.join(''), 'left', (advance(glyphs[0]) * f) / 2);
          if (spaced) ctx.letterSpacing = '0px';
        } else {
          for (let g = 0; g < glyphs.length; ++g) glyph(g, glyphs[g], 'center', 0);
        }
      }
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.globalAlpha = 1;
    }

    // The labels shown, each with its size in device pixels, opacity and
    // device box.
    function described(z, x, y) {
      const list = [];
      for (let k = 0; k < shown.length; k += 3) {
        const n = shown[k], lay = layouts[n].list[shown[k + 2]];
        const [a, b, c, d] = lay.box;
        list.push({ node: n, px: lay.f * z, opacity: shown[k + 1], box: [a * z + x, b * z + y, c * z + x, d * z + y] });
      }
      return list;
    }
    return { place, draw, described };
  }

  // The drawing worker: builds the model from the page's JSON text, then
  // draws the tiles it is asked for and sends them back as bitmaps.
  function drawingWorker() {
    let renderer = null;
    self.onmessage = (e) => {
      const m = e.data;
      if (m.json !== undefined) {
        const steps = mapModel(JSON.parse(m.json));
        let step;
        while (!(step = steps.next()).done);
        renderer = tileRenderer(step.value, (w, h) => new OffscreenCanvas(w, h));
        return;
      }
      const bitmap = renderer.renderTile(m.z, m.i, m.j, m.size, m.lineScale).transferToImageBitmap();
      self.postMessage({ key: m.key, bitmap }, [bitmap]);
    };
  }

  // ---- the data, prepared in steps under a progress bar

  const progress = document.getElementById('progress');
  // Shows `what` is being done, `share` (0 to 1) of it.
  function showProgress(what, share) {
    const percent = String(Math.round(100 * share));
    progress.querySelector('.what').textContent = what;
    progress.querySelector('.done').style.width = percent + '%';
    progress.setAttribute('aria-valuenow', percent);
    progress.setAttribute('aria-valuetext', what + ', ' + percent + '%');
  }
  // Resolves once the browser has had a frame to show the page (a hidden
  // page has none: there, after a task).
  const nextFrame = () =>
    new Promise((resolve) => (document.hidden ? setTimeout(resolve, 0) : requestAnimationFrame(() => setTimeout(resolve, 0))));
  // Runs the generator `steps` for FRAME_BUDGET_MS at a time, showing the
  // share it yields between frames; resolves to what it returns.
  async function stepped(steps, what) {
    for (let since = performance.now(); ; ) {
      const step = steps.next();
      if (step.done) return step.value;
      if (performance.now() - since > FRAME_BUDGET_MS) {
        showProgress(what, step.value);
        await nextFrame();
        since = performance.now();
      }
    }
  }

  const json = document.getElementById('tessarea-map').textContent;
  const data = JSON.parse(json);
  const tiles = new Map();
  let tileClock = 0;
  const requested = new Set();
  let framePending = false;
  // The page's own renderer, once the model is ready: frames wait for it.
  let local = null;
  // The drawing worker builds its model while the page builds its own.
  let worker = startWorker();
  const model = await stepped(mapModel(data), 'Preparing the map');
  const { count, names, parent, weight, depth, isLeaf, regionBox, regionIndex, insideOutline, pointCount } = model;
  const { OUTLINE } = model;
  local = tileRenderer(model, (w, h) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    return c;
  });
  const labels = labelLayer(model, document.createElement('canvas').getContext('2d'));
  showProgress('Drawing the map', 0);

  // ---- the view: device pixel = page pixel * zoom + offset

  const canvas = document.getElementById('map');
  const ctx = canvas.getContext('2d');
  const snapshot = document.createElement('canvas');
  const snapCtx = snapshot.getContext('2d');
  let snapView = null;
  const view = { zoom: 1, x: 0, y: 0 };
  let dpr = window.devicePixelRatio || 1;
  let fitted = true;

  function fitZoom() {
    return Math.min(canvas.width / data.width, canvas.height / data.height);
  }
  function clampZoom(z) {
    const fit = fitZoom();
    return Math.min(Math.max(z, fit / 8), fit * 4000);
  }
  function setView(zoom, x, y) {
    view.zoom = zoom;
    view.x = Math.round(x);
    view.y = Math.round(y);
    requestFrame();
    // What lies under a resting pointer changes with the view.
    if (restingPointer) setHover(pick(restingPointer.sx, restingPointer.sy), restingPointer.clientX, restingPointer.clientY);
  }
  // Fits the page rectangle (a, b)-(c, d) into the canvas, centred, with
  // `room` of the canvas left free around it.
  function fitRect(a, b, c, d, room) {
    const w = Math.max(c - a, 1e-9), h = Math.max(d - b, 1e-9);
    const z = clampZoom(Math.min(canvas.width / w, canvas.height / h) * (1 - room));
    setView(z, canvas.width / 2 - ((a + c) / 2) * z, canvas.height / 2 - ((b + d) / 2) * z);
  }
  function resetView() {
    fitted = true;
    fitRect(0, 0, data.width, data.height, 0);
  }
  function zoomAt(factor, sx, sy) {
    fitted = false;
    const z = clampZoom(view.zoom * factor);
    const px = (sx - view.x) / view.zoom, py = (sy - view.y) / view.zoom;
    setView(z, sx - px * z, sy - py * z);
  }
  function panBy(dx, dy) {
    fitted = false;
    setView(view.zoom, view.x + dx, view.y + dy);
  }
  function showNode(n) {
    if (n === data.root || pointCount(n, OUTLINE) < 3) {
      resetView();
      return;
    }
    fitted = false;
    fitRect(regionBox[4 * n], regionBox[4 * n + 1], regionBox[4 * n + 2], regionBox[4 * n + 3], 0.1);
  }

  // ---- tiles

  // The drawing worker, made from this script's own model and renderer, or
  // null where the browser offers no worker with OffscreenCanvas; tiles
  // are then drawn here.
  function startWorker() {
    if (typeof Worker === 'undefined' || typeof OffscreenCanvas === 'undefined') return null;
    try {
      const source = "'use strict';\n" + mapModel + '\n' + tileRenderer + '\n(' + drawingWorker + ')();\n';
      const w = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
      w.onmessage = (e) => {
        requested.delete(e.data.key);
        storeTile(e.data.key, e.data.bitmap);
        requestFrame();
      };
      w.onerror = (e) => {
        e.preventDefault();
        worker = null;
        requested.clear();
        requestFrame();
      };
      w.postMessage({ json });
      return w;
    } catch (e) {
      return null;
    }
  }

  // A tile's drawing depends on the zoom and the line scale as well as its
  // place.
  function tileKey(i, j) {
    return view.zoom + ':' + lineScale() + ':' + i + ':' + j;
  }
  const lineScale = () => Math.min(view.zoom, fitZoom());
  const minLabel = () => data.minLabelPx * dpr;
  function cachedTile(key) {
    const entry = tiles.get(key);
    if (entry) entry.used = ++tileClock;
    return entry && entry.tile;
  }
  function storeTile(key, tile) {
    tiles.set(key, { tile, used: ++tileClock });
    if (tiles.size > MAX_TILES) {
      const old = [...tiles.entries()].sort((a, b) => a[1].used - b[1].used);
      for (let k = 0; k < old.length - MAX_TILES; ++k) {
        if (old[k][1].tile.close) old[k][1].tile.close();
        tiles.delete(old[k][0]);
      }
    }
  }
  // Draws tile `entry` here, or asks the worker for it; false when the
  // worker has enough to do.
  function makeTile(entry) {
    if (!worker) {
      storeTile(entry.key, local.renderTile(view.zoom, entry.i, entry.j, TILE, lineScale()));
      return true;
    }
    if (requested.has(entry.key)) return true;
    if (requested.size >= MAX_REQUESTS) return false;
    requested.add(entry.key);
    worker.postMessage({ key: entry.key, z: view.zoom, i: entry.i, j: entry.j, size: TILE, lineScale: lineScale() });
    return true;
  }
  function visibleTiles(margin) {
    const i0 = Math.floor(-view.x / TILE) - margin, j0 = Math.floor(-view.y / TILE) - margin;
    const i1 = Math.floor((canvas.width - 1 - view.x) / TILE) + margin;
    const j1 = Math.floor((canvas.height - 1 - view.y) / TILE) + margin;
    const list = [];
    const ci = (i0 + i1) / 2, cj = (j0 + j1) / 2;
    for (let j = j0; j <= j1; ++j) for (let i = i0; i <= i1; ++i) list.push({ i, j, key: tileKey(i, j) });
    list.sort((a, b) => Math.hypot(a.i - ci, a.j - cj) - Math.hypot(b.i - ci, b.j - cj));
    return list;
  }

  // ---- frames

  let prefetchTimer = 0;
  const frameTimes = [];
  let hovered = -1;
  let interactiveAt = 0;
  let firstPictureAt = 0;
  // Whether the labels of the view are all placed.
  let labelsPlaced = false;
  let resolveReady;
  const ready = new Promise((resolve) => (resolveReady = resolve));

  function requestFrame() {
    if (!framePending && local) {
      framePending = true;
      requestAnimationFrame(frame);
    }
  }

  function frame() {
    framePending = false;
    const started = performance.now();
    const list = visibleTiles(0);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    const missing = list.filter((entry) => !tiles.has(entry.key));
    // Before any tile, a sketch of the top levels stands in for them.
    if (!snapView) {
      snapshot.width = canvas.width;
      snapshot.height = canvas.height;
      local.sketch(snapCtx, view.zoom, view.x, view.y, canvas.width, canvas.height, lineScale(), SKETCH_PX);
      snapView = { zoom: view.zoom, x: view.x, y: view.y };
      firstPictureAt = performance.now();
    }
    if (missing.length) {
      const s = view.zoom / snapView.zoom;
      ctx.setTransform(s, 0, 0, s, view.x - snapView.x * s, view.y - snapView.y * s);
      ctx.drawImage(snapshot, 0, 0);
      ctx.setTransform(1, 0, 0, 1, 0, 0);
    }
    // Here, tiles within the frame's budget (at least one); with a
    // worker, as many requests as it may have.
    for (let k = 0; k < missing.length; ++k) {
      if (!worker && k && performance.now() - started > FRAME_BUDGET_MS) break;
      if (!makeTile(missing[k])) break;
    }
    let complete = true;
    for (const entry of list) {
      const tile = cachedTile(entry.key);
      if (tile) ctx.drawImage(tile, entry.i * TILE + view.x, entry.j * TILE + view.y);
      else complete = false;
    }
    snapshot.width = canvas.width;
    snapshot.height = canvas.height;
    snapCtx.drawImage(canvas, 0, 0);
    snapView = { zoom: view.zoom, x: view.x, y: view.y };
    drawHighlight();
    drawLabels();
    frameTimes.push(performance.now() - started);
    if (frameTimes.length > 2000) frameTimes.splice(0, 1000);
    if (!labelsPlaced) requestFrame();
    if (!complete) {
      if (!interactiveAt) showProgress('Drawing the map', (list.length - missing.length) / list.length);
      // A worker's tile asks for the next frame when it arrives.
      if (!worker) requestFrame();
      return;
    }
    if (!interactiveAt) {
      interactiveAt = performance.now();
      progress.hidden = true;
      resolveReady(interactiveAt);
    }
    clearTimeout(prefetchTimer);
    prefetchTimer = setTimeout(prefetch, 120);
  }

  // While nothing moves, renders the ring of tiles around the view, one
  // tile per task, so that a pan mostly finds its tiles ready.
  function prefetch() {
    const entry = visibleTiles(1).find((e) => !tiles.has(e.key));
    if (!entry || framePending || !makeTile(entry)) return;
    if (!worker) prefetchTimer = setTimeout(prefetch, 0);
  }

  // The labels of the last placement, drawn on a canvas of their own:
  // frames of an unchanged view (tiles arriving, the pointer moving) reuse
  // them.
  const labelCanvas = document.createElement('canvas');
  const labelCtx = labelCanvas.getContext('2d');
  let labelView = '';
  function drawLabels() {
    const key = [view.zoom, view.x, view.y, canvas.width, canvas.height, dpr].join(':');
    if (key !== labelView || !labelsPlaced) {
      labelsPlaced = labels.place(view.zoom, view.x, view.y, canvas.width, canvas.height, minLabel());
      if (labelCanvas.width !== canvas.width || labelCanvas.height !== canvas.height) {
        labelCanvas.width = canvas.width;
        labelCanvas.height = canvas.height;
      } else {
        labelCtx.clearRect(0, 0, canvas.width, canvas.height);
      }
      labels.draw(labelCtx, view.zoom, view.x, view.y);
      labelView = key;
    }
    ctx.drawImage(labelCanvas, 0, 0);
  }

  function drawHighlight() {
    if (hovered < 0) return;
    const z = view.zoom;
    ctx.setTransform(z, 0, 0, z, view.x, view.y);
    ctx.fillStyle = 'rgba(255, 255, 255, 0.35)';
    ctx.fill(local.outlinePath(hovered));
    ctx.lineJoin = 'round';
    ctx.lineWidth = (2.5 * dpr) / z;
    ctx.strokeStyle = '#111';
    ctx.stroke(local.outlinePath(hovered));
    ctx.setTransform(1, 0, 0, 1, 0, 0);
  }

  // ---- picking and the tree

  const hits = [];
  // The deepest region under device pixel (sx, sy), or -1.
  function pick(sx, sy) {
    const x = (sx - view.x) / view.zoom, y = (sy - view.y) / view.zoom;
    regionIndex.search(x, y, x, y, hits);
    let best = -1;
    for (const n of hits) if ((best < 0 || depth[n] > depth[best]) && insideOutline(n, x, y)) best = n;
    return best;
  }
  // At most `most` entries of a root-to-node path: the root, -1 for the
  // ones left out, and the last ones (trees can be thousands deep).
  function shortened(path, most) {
    return path.length <= most ? path : [path[0], -1, ...path.slice(path.length - most + 2)];
  }
  function ancestry(n) {
    const path = [];
    for (let m = n; m >= 0; m = parent[m]) path.push(m);
    return path.reverse();
  }
  const displayWeight = (w) => (Number.isFinite(w) ? String(w) : '?');
  function share(n) {
    const p = parent[n];
    if (p < 0) return '';
    const whole = weight[p];
    const pct = whole > 0 ? (100 * weight[n]) / whole : 0;
    return ' (' + (Number.isFinite(pct) ? pct.toFixed(1) : '?') + '% of ' + names[p] + ')';
  }

  // ---- the page around the canvas

  const stage = document.getElementById('stage');
  const tooltip = document.getElementById('tooltip');
  const tipName = tooltip.querySelector('.name');
  const tipWeight = tooltip.querySelector('.weight');
  const tipPath = tooltip.querySelector('.path');
  const tipGrouped = tooltip.querySelector('.grouped');
  // A group leaf's tooltip names its first leaves; the page's data holds all.
  const kGroupedShown = 12;
  const crumbs = document.getElementById('crumbs');
  const search = document.getElementById('search');
  const results = document.getElementById('results');
  let focus = data.root;

  function setHover(n, clientX, clientY) {
    if (n !== hovered) {
      hovered = n;
      requestFrame();
    }
    if (n < 0) {
      tooltip.hidden = true;
      return;
    }
    tipName.textContent = names[n];
    tipWeight.textContent = 'weight ' + displayWeight(weight[n]) + share(n);
    tipPath.textContent = shortened(ancestry(n), 8).map((m) => (m < 0 ? '\u2026' : names[m])).join(' \u203a ');
    const members = data.grouped && data.grouped[n];
    tipGrouped.hidden = !members;
    if (members) {
      const more = members.length - kGroupedShown;
      tipGrouped.textContent =
        members.slice(0, kGroupedShown).join(', ') + (more > 0 ? ', and ' + more + ' more' : '');
    }
    tooltip.hidden = false;
    const r = stage.getBoundingClientRect();
    const w = tooltip.offsetWidth, h = tooltip.offsetHeight;
    let left = clientX - r.left + 14, top = clientY - r.top + 16;
    if (left + w > r.width) left = Math.max(0, clientX - r.left - w - 14);
    if (top + h > r.height) top = Math.max(0, clientY - r.top - h - 16);
    tooltip.style.left = left + 'px';
    tooltip.style.top = top + 'px';
  }

  function setFocus(n) {
    focus = n;
    crumbs.replaceChildren();
    const path = shortened(ancestry(n), 12);
    path.forEach((m, k) => {
      if (k) {
        const sep = document.createElement('span');
        sep.className = 'sep';
        sep.textContent = '\u203a';
        sep.setAttribute('aria-hidden', 'true');
        crumbs.append(sep);
      }
      if (m < 0) {
        const gap = document.createElement('span');
        gap.className = 'sep';
        gap.textContent = '\u2026';
        gap.title = 'ancestors left out';
        crumbs.append(gap);
        return;
      }
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = names[m];
      b.title = names[m];
      if (m === n) b.setAttribute('aria-current', 'location');
      else b.addEventListener('click', () => goTo(m));
      crumbs.append(b);
    });
  }
  function goTo(n) {
    setFocus(n);
    showNode(n);
  }

  // A click goes one level down from the focus towards the region clicked.
  function clickAt(sx, sy) {
    const hit = pick(sx, sy);
    if (hit < 0) return;
    const path = ancestry(hit);
    const around = ancestry(focus);
    let common = 0;
    while (common + 1 < path.length && common + 1 < around.length && path[common + 1] === around[common + 1]) ++common;
    goTo(path[Math.min(common + 1, path.length - 1)]);
  }

  // ---- search

  let lowerNames = null;
  let matches = [];
  let selected = -1;
  function findNames(query) {
    if (!lowerNames) lowerNames = names.map((s) => s.toLowerCase());
    const q = query.toLowerCase();
    const found = [];
    for (let n = 0; n < count; ++n) {
      const at = lowerNames[n].indexOf(q);
      if (at >= 0) found.push({ n, score: (at === 0 ? 0 : 1) * 1e6 + depth[n] * 1e3 + Math.min(names[n].length, 999) });
    }
    found.sort((a, b) => a.score - b.score || a.n - b.n);
    return found.slice(0, 12).map((f) => f.n);
  }
  function showResults() {
    const q = search.value.trim();
    results.replaceChildren();
    selected = -1;
    if (!q) {
      results.hidden = true;
      matches = [];
      return;
    }
    matches = findNames(q);
    if (!matches.length) {
      const li = document.createElement('li');
      li.className = 'none';
      li.textContent = 'No name contains \u201c' + q + '\u201d';
      results.append(li);
    }
    matches.forEach((n, k) => {
      const li = document.createElement('li');
      li.setAttribute('role', 'option');
      li.id = 'match-' + k;
      const name = document.createElement('span');
      name.textContent = names[n];
      li.append(name);
      if (parent[n] >= 0) {
        const where = document.createElement('span');
        where.className = 'where';
        where.textContent = 'in ' + names[parent[n]];
        li.append(where);
      }
      li.addEventListener('mousedown', (e) => {
        e.preventDefault();
        choose(k);
      });
      results.append(li);
    });
    results.hidden = false;
  }
  function markSelected(k) {
    selected = k;
    results.querySelectorAll('li[role="option"]').forEach((li, m) => li.setAttribute('aria-selected', String(m === k)));
    search.setAttribute('aria-activedescendant', k >= 0 ? 'match-' + k : '');
  }
  function choose(k) {
    if (k < 0 || k >= matches.length) return;
    results.hidden = true;
    goTo(matches[k]);
  }
  search.addEventListener('input', showResults);
  search.addEventListener('focus', () => search.value.trim() && showResults());
  search.addEventListener('blur', () => (results.hidden = true));
  search.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!matches.length) return;
      const step = e.key === 'ArrowDown' ? 1 : -1;
      markSelected((selected + step + matches.length) % matches.length);
    } else if (e.key === 'Enter') {
      e.preventDefault();
      choose(selected >= 0 ? selected : 0);
    } else if (e.key === 'Escape') {
      results.hidden = true;
      search.blur();
    }
  });

  // ---- pointer, wheel and keys

  const pointers = new Map();
  let drag = null;
  // The pointer over the canvas while no button is down.
  let restingPointer = null;
  const devicePoint = (e) => {
    const r = canvas.getBoundingClientRect();
    return [(e.clientX - r.left) * dpr, (e.clientY - r.top) * dpr];
  };
  canvas.addEventListener('pointerdown', (e) => {
    try {
      canvas.setPointerCapture(e.pointerId);
    } catch (err) {
      // A pointer the browser no longer tracks: follow it without capture.
    }
    pointers.set(e.pointerId, devicePoint(e));
    drag = { moved: false, pinch: pointers.size > 1 };
    restingPointer = null;
    setHover(-1);
  });
  canvas.addEventListener('pointermove', (e) => {
    const p = devicePoint(e);
    const last = pointers.get(e.pointerId);
    if (!last) {
      restingPointer = { sx: p[0], sy: p[1], clientX: e.clientX, clientY: e.clientY };
      setHover(pick(p[0], p[1]), e.clientX, e.clientY);
      return;
    }
    if (pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      const other = a === last ? b : a;
      const before = Math.hypot(last[0] - other[0], last[1] - other[1]);
      const after = Math.hypot(p[0] - other[0], p[1] - other[1]);
      if (before > 0) zoomAt(after / before, (p[0] + other[0]) / 2, (p[1] + other[1]) / 2);
      drag.moved = true;
    } else {
      const dx = p[0] - last[0], dy = p[1] - last[1];
      if (drag.moved || Math.abs(dx) + Math.abs(dy) > 4 * dpr) {
        drag.moved = true;
        canvas.classList.add('dragging');
        panBy(dx, dy);
      } else {
        return;
      }
    }
    pointers.set(e.pointerId, p);
  });
  const release = (e) => {
    if (!pointers.has(e.pointerId)) return;
    const p = devicePoint(e);
    pointers.delete(e.pointerId);
    if (pointers.size) return;
    canvas.classList.remove('dragging');
    if (e.type === 'pointerup') restingPointer = { sx: p[0], sy: p[1], clientX: e.clientX, clientY: e.clientY };
    if (drag && !drag.moved && !drag.pinch && e.type === 'pointerup') clickAt(p[0], p[1]);
    drag = null;
  };
  canvas.addEventListener('pointerup', release);
  canvas.addEventListener('pointercancel', release);
  canvas.addEventListener('pointerleave', () => {
    restingPointer = null;
    if (!pointers.size) setHover(-1);
  });
  canvas.addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      const unit = e.deltaMode === 1 ? 0.05 : e.deltaMode === 2 ? 1 : 0.002;
      const [sx, sy] = devicePoint(e);
      zoomAt(Math.exp(-e.deltaY * unit), sx, sy);
    },
    { passive: false }
  );
  window.addEventListener('keydown', (e) => {
    if (e.target === search || e.ctrlKey || e.metaKey || e.altKey) return;
    const centre = [canvas.width / 2, canvas.height / 2];
    const step = 80 * dpr;
    const actions = {
      '+': () => zoomAt(1.5, ...centre),
      '=': () => zoomAt(1.5, ...centre),
      '-': () => zoomAt(1 / 1.5, ...centre),
      _: () => zoomAt(1 / 1.5, ...centre),
      0: () => goTo(data.root),
      Home: () => goTo(data.root),
      ArrowLeft: () => panBy(step, 0),
      ArrowRight: () => panBy(-step, 0),
      ArrowUp: () => panBy(0, step),
      ArrowDown: () => panBy(0, -step),
      Escape: () => parent[focus] >= 0 && goTo(parent[focus]),
    };
    if (actions[e.key]) {
      e.preventDefault();
      actions[e.key]();
    }
  });
  document.getElementById('zoom-in').addEventListener('click', () => zoomAt(1.5, canvas.width / 2, canvas.height / 2));
  document.getElementById('zoom-out').addEventListener('click', () => zoomAt(1 / 1.5, canvas.width / 2, canvas.height / 2));
  document.getElementById('reset').addEventListener('click', () => goTo(data.root));

  function resize() {
    dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(stage.clientWidth * dpr)), h = Math.max(1, Math.round(stage.clientHeight * dpr));
    if (w === canvas.width && h === canvas.height) return;
    const cx = (canvas.width / 2 - view.x) / view.zoom, cy = (canvas.height / 2 - view.y) / view.zoom;
    canvas.width = w;
    canvas.height = h;
    if (fitted) resetView();
    else setView(view.zoom, w / 2 - cx * view.zoom, h / 2 - cy * view.zoom);
  }
  new ResizeObserver(resize).observe(stage);

  document.title = data.title + ' \u2014 tessarea map';
  setFocus(data.root);
  canvas.width = 0;
  resize();

  window.tessareaViewer = Object.freeze({
    ready,
    count,
    names,
    // The view: device pixel = page pixel * zoom + (x, y).
    view: () => ({ zoom: view.zoom, x: view.x, y: view.y, width: canvas.width, height: canvas.height, dpr }),
    focus: () => focus,
    hovered: () => hovered,
    interactiveAt: () => interactiveAt,
    // Milliseconds each frame took, measured in the page.
    frameTimes: () => frameTimes.slice(),
    clearFrameTimes: () => void (frameTimes.length = 0),
    // Whether tiles are drawn by a worker rather than here.
    drawsInWorker: () => worker !== null,
    // Whether a frame is due or a visible tile is still to be drawn.
    busy: () => framePending || !labelsPlaced || visibleTiles(0).some((e) => !tiles.has(e.key)),
    // The labels drawn in the last frame: node, size in device pixels,
    // opacity, and box in device pixels.
    labels: () => labels.described(view.zoom, view.x, view.y),
    // Milliseconds from navigation to the first picture (the sketch).
    firstPictureAt: () => firstPictureAt,
    // Node ids by exact name.
    find: (name) => names.flatMap((s, n) => (s === name ? [n] : [])),
    isLeaf: (n) => isLeaf[n] === 1,
    depth: (n) => depth[n],
    // n's outline box in page pixels, and a point inside its outline
    // (the box centre when inside, else the first inside point found on a
    // grid over the box), or null.
    box: (n) => Array.from(regionBox.subarray(4 * n, 4 * n + 4)),
    innerPoint(n) {
      const [a, b, c, d] = regionBox.subarray(4 * n, 4 * n + 4);
      for (let k = 1; k <= 16; k *= 2)
        for (let i = 1; i < 2 * k; i += 2)
          for (let j = 1; j < 2 * k; j += 2) {
            const x = a + ((c - a) * i) / (2 * k), y = b + ((d - b) * j) / (2 * k);
            if (insideOutline(n, x, y) && pick(x * view.zoom + view.x, y * view.zoom + view.y) === n) return [x, y];
          }
      return null;
    },
    // Page pixels to CSS pixels relative to the canvas.
    toClient: (x, y) => [(x * view.zoom + view.x) / dpr, (y * view.zoom + view.y) / dpr],
  });
})();
