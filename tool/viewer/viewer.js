// The interactive map: draws the map data of the page (html_writer.h says
// its form) on a canvas and lets a person explore it.
//
// What it promises:
//  1. The picture is the SVG's: fills, region strokes, border bands, inner
//     outlines and labels, in the SVG's order and sizes at the reset view.
//     Labels appear as their regions grow on screen and never below
//     minLabelPx screen pixels.
//  2. Drawing is by tiles of 256 device pixels at the exact zoom, kept in a
//     cache: a pan draws cached tiles and renders only the tiles it uncovers.
//     Tiles are drawn by a worker on OffscreenCanvas (where the browser has
//     none, in the page within a time budget per frame), and a frame shows
//     the last frame, scaled, where tiles are still missing, so frames stay
//     short whatever the map's size. Tiles find their regions through a
//     packed R-tree, and so does the pointer.
//  3. Names are only ever text: they reach the page through textContent and
//     the canvas through fillText, never as markup.
//  4. window.tessareaViewer offers a read-only view of the state for
//     scripts (the browser test drives the page through it and the mouse).
'use strict';
(function () {
  const TILE = 256;
  const MAX_TILES = 320;
  const FRAME_BUDGET_MS = 24;
  // Tiles asked of the drawing worker and not yet back: few, so that the
  // worker draws what the view needs now rather than a queue of old views.
  const MAX_REQUESTS = 2;

  // The map model: the decoded data, depths, boxes and spatial indexes. The
  // page and its drawing worker each build one from the same JSON text.
  function mapModel(data) {
    const NODE_SIZE = 16;

    const count = data.count;
    const names = data.names;
    const parent = Int32Array.from(data.parent);
    const preorder = Int32Array.from(data.preorder);
    const weight = Float64Array.from(data.weight, (w) => (w === null ? NaN : w));
    const labelPx = Float64Array.from(data.label);
    const rank = new Int32Array(count);
    const depth = new Int32Array(count);
    const isLeaf = new Uint8Array(count).fill(1);
    for (let k = 0; k < preorder.length; ++k) {
      const n = preorder[k];
      rank[n] = k;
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
    const { coords, offsets } = decodeGeometry(data.geometry, data.quantum, count);

    function decodeGeometry(text, quantum, nodes) {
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
      }
      offs[3 * nodes] = p;
      return { coords: xy, offsets: offs };
    }

    const OUTLINE = 0, RING = 1, LABEL = 2;
    const pointCount = (n, list) => offsets[3 * n + list + 1] - offsets[3 * n + list];

    // Bounding boxes: of the outline per region, of the label's reach per label.
    const regionBox = new Float64Array(4 * count);
    const labelBox = new Float64Array(4 * count);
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
    const drawn = [], labelled = [];
    for (let n = 0; n < count; ++n) {
      boxOf(n, OUTLINE, 0, regionBox);
      if (pointCount(n, OUTLINE) >= 3) drawn.push(n);
      if (labelPx[n] > 0 && pointCount(n, LABEL) >= 2) {
        boxOf(n, LABEL, labelPx[n], labelBox);
        labelled.push(n);
      }
    }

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
    const labelIndex = new BoxIndex(labelled, labelBox);

    function insideOutline(n, x, y) {
      let inside = false;
      const first = offsets[3 * n], end = offsets[3 * n + 1];
      for (let p = first, q = end - 1; p < end; q = p++) {
        const px = coords[2 * p], py = coords[2 * p + 1], qx = coords[2 * q], qy = coords[2 * q + 1];
        if (py > y !== qy > y && x < ((qx - px) * (y - py)) / (qy - py) + px) inside = !inside;
      }
      return inside;
    }

    return { data, count, names, parent, weight, labelPx, rank, depth, isLeaf, fillStyle, bandStyle, coords,
      offsets, pointCount, regionBox, labelBox, regionIndex, labelIndex, insideOutline, OUTLINE, RING, LABEL };
  }

  // Draws tiles of a model on canvases made by newCanvas(width, height):
  // page canvases, or OffscreenCanvas in the drawing worker.
  function tileRenderer(model, newCanvas) {
    const { count, names, labelPx, rank, depth, isLeaf, fillStyle, bandStyle, coords, offsets, pointCount } = model;
    const { regionBox, regionIndex, labelIndex, OUTLINE, RING, LABEL } = model;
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

    // ---- labels

    // The SVG's font stack (tool/fonts.h): wide Unicode coverage, CJK included.
    const labelFont = '"Noto Sans", "Noto Sans CJK SC", "DejaVu Sans", sans-serif';
    const measure = newCanvas(1, 1).getContext('2d');
    measure.font = '100px ' + labelFont;
    const advanceCache = new Map();
    function advance(ch) {
      let w = advanceCache.get(ch);
      if (w === undefined) {
        w = measure.measureText(ch).width / 100;
        advanceCache.set(ch, w);
      }
      return w;
    }
    // Text as the SVG shows it: white space as blanks, other control
    // characters as U+FFFD.
    const labelGlyphs = new Array(count);
    function glyphsOf(n) {
      if (!labelGlyphs[n]) {
        const text = names[n].replace(/[\t\n\r]/g, ' ').replace(/[\u0000-\u001f\u007f]/g, '\ufffd');
        const glyphs = Array.from(text);
        labelGlyphs[n] = { glyphs, text, advances: glyphs.map(advance), width: glyphs.reduce((s, g) => s + advance(g), 0) };
      }
      return labelGlyphs[n];
    }

    // Draws n's label in device pixels: page point p lands at p * z - (tx, ty);
    // with `halo`, a white outline under the glyphs.
    function drawLabel(ctx, n, z, tx, ty, halo) {
      const f = labelPx[n] * z;
      const first = offsets[3 * n + LABEL], end = offsets[3 * n + LABEL + 1];
      const xs = [], ys = [], at = [0];
      for (let p = first; p < end; ++p) {
        xs.push(coords[2 * p] * z - tx);
        ys.push(coords[2 * p + 1] * z - ty);
        if (p > first) at.push(at[at.length - 1] + Math.hypot(xs[xs.length - 1] - xs[xs.length - 2], ys[ys.length - 1] - ys[ys.length - 2]));
      }
      const length = at[at.length - 1];
      const { glyphs, text, advances, width } = glyphsOf(n);
      ctx.font = f + 'px ' + labelFont;
      ctx.lineWidth = 0.12 * f;
      const place = (s, w, str) => {
        const mid = s + w / 2;
        let seg = 1;
        while (seg + 1 < xs.length && at[seg] < mid) ++seg;
        const len = at[seg] - at[seg - 1];
        const t = len > 0 ? (mid - at[seg - 1]) / len : 0;
        const dx = xs[seg] - xs[seg - 1], dy = ys[seg] - ys[seg - 1];
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.translate(xs[seg - 1] + t * dx, ys[seg - 1] + t * dy);
        ctx.rotate(Math.atan2(dy, dx));
        if (halo) ctx.strokeText(str, 0, 0);
        ctx.fillText(str, 0, 0);
      };
      const total = width * f;
      if (xs.length === 2 && total <= length) {
        place((length - total) / 2, total, text);
        return;
      }
      // Glyph by glyph along the path; glyphs beyond its ends are left out,
      // as on an SVG text path.
      let s = (length - total) / 2;
      for (let g = 0; g < glyphs.length; ++g) {
        const w = advances[g] * f;
        if (s + w / 2 >= 0 && s + w / 2 <= length) place(s, w, glyphs[g]);
        s += w;
      }
    }

    const found = [];

    // Tile (i, j) of `size` device pixels at zoom z: page point p lands at
    // p * z - (i, j) * size. Lines are `lineScale` times their page widths;
    // labels smaller than `minPx` device pixels are left out.
    function renderTile(z, i, j, size, lineScale, minPx) {
      const tile = newCanvas(size, size);
      const t = tile.getContext('2d');
      const tx = i * size, ty = j * size;
      const pad = (2.4 * lineScale) / z;
      regionIndex.search(tx / z - pad, ty / z - pad, (tx + size) / z + pad, (ty + size) / z + pad, found);
      // Regions of one depth never overlap, and a parent is shallower than
      // its children: drawing depth by depth, one path per colour, paints what
      // the SVG's pre-order paints.
      const levels = [];
      const tiny = 0.5 / z;
      for (const n of found) {
        if (regionBox[4 * n + 2] - regionBox[4 * n] < tiny && regionBox[4 * n + 3] - regionBox[4 * n + 1] < tiny) continue;
        (levels[depth[n]] || (levels[depth[n]] = [])).push(n);
      }
      // Points nearer than a third of a device pixel add nothing a person
      // could see.
      const detail = Math.max(-127, Math.floor(Math.log2(0.35 / z)));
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
      labelIndex.search(tx / z, ty / z, (tx + size) / z, (ty + size) / z, found);
      const shown = found.filter((n) => labelPx[n] * z >= minPx);
      shown.sort((a, b) => depth[b] - depth[a] || rank[a] - rank[b]);
      t.textAlign = 'center';
      t.textBaseline = 'middle';
      t.lineJoin = 'round';
      t.strokeStyle = 'rgba(255, 255, 255, 0.7)';
      for (const n of shown) {
        t.fillStyle = isLeaf[n] ? '#1a1a1a' : 'rgba(0, 0, 0, 0.55)';
        drawLabel(t, n, z, tx, ty, isLeaf[n] === 1);
      }
      return tile;
    }
    return { renderTile, outlinePath };
  }

  // The drawing worker: builds the model from the page's JSON text, then
  // draws the tiles it is asked for and sends them back as bitmaps.
  function drawingWorker() {
    let renderer = null;
    self.onmessage = (e) => {
      const m = e.data;
      if (m.json !== undefined) {
        renderer = tileRenderer(mapModel(JSON.parse(m.json)), (w, h) => new OffscreenCanvas(w, h));
        return;
      }
      const bitmap = renderer.renderTile(m.z, m.i, m.j, m.size, m.lineScale, m.minPx).transferToImageBitmap();
      self.postMessage({ key: m.key, bitmap }, [bitmap]);
    };
  }

  // ---- the data

  const json = document.getElementById('tessarea-map').textContent;
  const model = mapModel(JSON.parse(json));
  const { data, count, names, parent, weight, depth, isLeaf, regionBox, regionIndex, insideOutline, pointCount } = model;
  const { OUTLINE } = model;
  const local = tileRenderer(model, (w, h) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    return c;
  });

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

  const tiles = new Map();
  let tileClock = 0;
  const requested = new Set();
  let worker = startWorker();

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

  // A tile's drawing depends on the zoom, the line scale and the label
  // threshold as well as its place.
  function tileKey(i, j) {
    return view.zoom + ':' + lineScale() + ':' + minLabel() + ':' + i + ':' + j;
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
      storeTile(entry.key, local.renderTile(view.zoom, entry.i, entry.j, TILE, lineScale(), minLabel()));
      return true;
    }
    if (requested.has(entry.key)) return true;
    if (requested.size >= MAX_REQUESTS) return false;
    requested.add(entry.key);
    worker.postMessage({ key: entry.key, z: view.zoom, i: entry.i, j: entry.j, size: TILE, lineScale: lineScale(), minPx: minLabel() });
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

  let framePending = false;
  let prefetchTimer = 0;
  const frameTimes = [];
  let hovered = -1;
  let interactiveAt = 0;
  let resolveReady;
  const ready = new Promise((resolve) => (resolveReady = resolve));

  function requestFrame() {
    if (!framePending) {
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
    if (missing.length && snapView) {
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
    frameTimes.push(performance.now() - started);
    if (frameTimes.length > 2000) frameTimes.splice(0, 1000);
    if (!complete) {
      // A worker's tile asks for the next frame when it arrives.
      if (!worker) requestFrame();
      return;
    }
    if (!interactiveAt) {
      interactiveAt = performance.now();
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
    busy: () => framePending || visibleTiles(0).some((e) => !tiles.has(e.key)),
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
