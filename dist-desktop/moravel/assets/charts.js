// The charts the result screens draw: the landmine chart of a year's
// next-dollar cost with its draggable conversion pin, and the stacked chart
// of account balances by year. Both are SVG drawn at their box's width and
// drawn again when it changes, so text stays crisp; label widths are
// estimated from character counts, so nothing has to be measured first.
'use strict';

(function (scope) {
  const inNode = typeof module === 'object' && module.exports;
  // The short money form and the percentages are the core's, so a chart
  // and a sentence never disagree.
  const core = () => (inNode ? require('./app.js') : scope.SV);
  const compact = (x) => core().compact(x);
  const pct = (x, d) => core().pct(x, d);
  const money = (x) => core().money(x);

  const clamp = (x, lo, hi) => Math.min(hi, Math.max(lo, x));
  const finite = (x) => typeof x === 'number' && Number.isFinite(x);

  // ---------------------------------------------------------------------
  // Pure rules

  // A round axis step for `span` split in about `target` parts.
  function niceStep(span, target) {
    const raw = span / Math.max(1, target);
    if (!(raw > 0)) return 1;
    const p = Math.pow(10, Math.floor(Math.log10(raw)));
    const m = raw / p;
    return p * (m < 1.5 ? 1 : m < 3 ? 2 : m < 7 ? 5 : 10);
  }

  const labelWidth = (text) => Math.max(1, String(text).length) * 6.8 + 10;

  // Which categories get a label: every k-th from the first, and the last
  // one, which pushes out its labelled neighbour when they would touch.
  // `widths` are the labels' needed widths, `band` the pixels per category.
  function thinLabels(widths, band, minK) {
    const n = widths.length;
    if (n === 0) return [];
    const widest = Math.max(...widths);
    const k = Math.max(1, minK || 1, Math.ceil(widest / band - 1e-9));
    const shown = [];
    for (let i = 0; i < n; i += k) shown.push(i);
    const last = n - 1;
    const prev = shown[shown.length - 1];
    if (prev !== last) {
      if ((last - prev) * band >= (widths[prev] + widths[last]) / 2) shown.push(last);
      else if (prev !== 0) shown[shown.length - 1] = last;
    }
    return shown;
  }

  // The marginal rate at conversion x: the rate of the first point whose
  // next point lies beyond x.
  function rateAt(points, x) {
    if (!points || points.length === 0) return 0;
    for (let i = 0; i + 1 < points.length; i++) if (points[i + 1].x > x) return points[i].rate;
    return points[points.length - 1].rate;
  }

  // The rate a pin at x shows: at the plan's own pin the engine's rate for
  // it (it looks half a dollar ahead, so a pin on a stretch's edge reads
  // the stretch it enters), elsewhere the rate read off the points. The
  // readout and the slider's spoken value both ask here, so they agree.
  function pinRate(map, x) {
    const m = map || {};
    if (finite(m.pin_rate) && finite(m.pin) && Math.abs(x - Math.min(m.pin, m.max_x || m.pin)) < 0.5) return m.pin_rate;
    return rateAt(m.points, x);
  }

  // What the next dollar from x costs, in the words of the readout and of
  // the slider's spoken value alike: a wall's lump when one lies within
  // $250 ahead (with the rate after it), otherwise the rate.
  const rateText = (rate) => pct(rate);
  function nextDollar(map, x, rate) {
    const wall = ((map && map.walls) || []).find((w) => w.x >= x - 1 && w.x <= x + 250);
    if (!wall) return { value: rateText(rate), note: '' };
    return { value: money(wall.jump), note: (wall.kind === 'aca' ? 'Subsidy cliff, then ' : 'Medicare cliff, then ') + rateText(rate) };
  }
  function spokenPin(map, x, rate) {
    const next = nextDollar(map, x, rate);
    return money(x) + ': next dollar costs ' + next.value + (next.note ? ' (' + next.note + ')' : '');
  }

  // The all-in cost of converting x. A wall's jump is added whole once x
  // reaches it; a position within 2 dollars past a wall counts as just
  // below it, so a plan parked on a cliff keeps what lies beyond.
  function costAt(points, walls, x) {
    if (!points || points.length === 0) return 0;
    const ws = walls || [];
    for (const w of ws) if (Math.abs(w.x - x) <= 2 && x >= w.x) x = w.x - 0.01;
    for (let i = 0; i + 1 < points.length; i++) {
      const a = points[i];
      const b = points[i + 1];
      if (x > b.x) continue;
      const inside = ws.filter((w) => w.x > a.x && w.x <= b.x);
      const jumps = inside.reduce((s, w) => s + w.jump, 0);
      const f = clamp((x - a.x) / Math.max(b.x - a.x, 1e-9), 0, 1);
      const reached = inside.filter((w) => w.x <= x).reduce((s, w) => s + w.jump, 0);
      return a.cost + (b.cost - a.cost - jumps) * f + reached;
    }
    return points[points.length - 1].cost;
  }

  // The draw that gives conversion x, read off the points by straight lines.
  function drawAt(points, x) {
    if (!points || points.length === 0) return 0;
    for (let i = 0; i + 1 < points.length; i++) {
      const a = points[i];
      const b = points[i + 1];
      if (x > b.x) continue;
      const f = clamp((x - a.x) / Math.max(b.x - a.x, 1e-9), 0, 1);
      return a.draw + (b.draw - a.draw) * f;
    }
    return points[points.length - 1].draw;
  }

  // A user's pin position: the nearest 100, never past either end.
  function snap(x, maxX) {
    const held = clamp(finite(x) ? x : 0, 0, maxX);
    let v = Math.round(held / 100) * 100;
    if (v > maxX) v -= 100;
    return Math.max(0, v);
  }

  // The top of the rate scale: the 95th-percentile rate or the pin's,
  // with room above, to a tenth, between 40% and 90%.
  function rateTop(map) {
    const rates = (map.points || []).map((p) => p.rate).filter(finite).sort((a, b) => a - b);
    const high = rates.length ? rates[Math.floor(0.95 * rates.length)] : 0.3;
    const top = Math.ceil(Math.max(high, map.pin_rate || 0) * 1.15 * 10 - 1e-9) / 10;
    return clamp(top, 0.4, 0.9);
  }

  const overlaps = (a, b) => a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;

  // Where the pin's tag goes: centred on the pin inside the margins, 58
  // pixels above the dot, or 20 below it when above covers more wall
  // labels (or the dot itself) and below fits over the axis. Answers the
  // tag's box, whether it sits below, and the labels it still covers.
  function pinTag({ pinX, dotY, text, left, right, plotTop, axisY, labels }) {
    const w = String(text).length * 8.6 + 20;
    const h = 34;
    const x0 = clamp(pinX - w / 2, left, Math.max(left, right - w));
    const box = (y0) => ({ x0, x1: x0 + w, y0, y1: y0 + h });
    const covered = (b) => (labels || []).map((l, i) => (overlaps(b, l) ? i : -1)).filter((i) => i >= 0);
    const above = box(Math.max(dotY - 58 - h / 2, plotTop + 52 - h / 2));
    const below = box(dotY + 20);
    const upCovers = covered(above);
    const onDot = above.y1 > dotY - 14;
    const belowFits = below.y1 <= axisY - 4;
    if (belowFits && (onDot || upCovers.length > 0)) {
      const downCovers = covered(below);
      if (onDot || downCovers.length < upCovers.length) return { ...below, below: true, covers: downCovers };
    }
    return { ...above, below: false, covers: upCovers };
  }

  // A wall's words on the chart: what it is and what crossing it adds.
  const wallWords = (w) => [w.kind === 'aca' ? 'Subsidy cliff' : 'Medicare cliff', '+' + compact(w.jump)];

  // Where each wall's two-line label goes: right of the wall (or left of
  // it, right-aligned, near the right margin) in the first of two rows
  // where it keeps 10 pixels from the labels already there and does not
  // cross another wall; null when it fits nowhere.
  function wallLabels(walls, { left, right, plotTop }) {
    const rows = [[], []];
    const rowY = [plotTop + 28, plotTop + 70];
    return walls.map((w, i) => {
      const lines = wallWords(w);
      const width = Math.max(lines[0].length, lines[1].length) * 7.4 + 4;
      const sides = [
        [w.px + 6, 'start'],
        [w.px - 6 - width, 'end'],
      ].filter(([x0]) => x0 >= left && x0 + width <= right);
      const crossesWall = (x0) => walls.some((o, j) => j !== i && o.px > x0 - 4 && o.px < x0 + width + 4);
      for (let r = 0; r < 2; r++) {
        for (const [x0, anchor] of sides) {
          if (crossesWall(x0)) continue;
          if (!rows[r].every((o) => x0 >= o.x1 + 10 || x0 + width <= o.x0 - 10)) continue;
          const spot = { x0, x1: x0 + width, y0: rowY[r] - 14, y1: rowY[r] + 22 };
          rows[r].push(spot);
          return { ...spot, lines, anchor, textX: anchor === 'start' ? x0 : x0 + width, y: rowY[r] };
        }
      }
      return null;
    });
  }

  // Numbered markers, for when the labels do not all fit: a disc on each
  // wall near the plot's top, in the first of three rows where it keeps 4
  // pixels from the discs already there (the last row when none has room).
  const MARK_R = 11;
  function wallMarkers(walls, { plotTop }) {
    const rowY = [plotTop + 16, plotTop + 44, plotTop + 72];
    const rows = rowY.map(() => []);
    return walls.map((w, i) => {
      const clear = (r) => rows[r].every((o) => Math.abs(o - w.px) >= 2 * MARK_R + 4);
      let r = rowY.findIndex((_, k) => clear(k));
      if (r < 0) r = rowY.length - 1;
      rows[r].push(w.px);
      const cy = rowY[r];
      return { n: i + 1, cx: w.px, cy, x0: w.px - MARK_R, x1: w.px + MARK_R, y0: cy - MARK_R, y1: cy + MARK_R };
    });
  }

  // Below this chart width the labels crowd the plot, so the walls are
  // numbered instead, as they are whenever a label finds no room.
  const LABELS_FROM = 640;
  function wallMarks(walls, geometry, width) {
    const labels = width >= LABELS_FROM ? wallLabels(walls, geometry) : null;
    if (labels && labels.every(Boolean)) return { labels };
    return { markers: wallMarkers(walls, geometry) };
  }

  // A tooltip 16 pixels right of the pointer (or ending 16 left of it when
  // it would overflow), 20 pixels above it, never above the box.
  function tipPlace(px, py, tipW, boxW) {
    const x = px + 16 + tipW > boxW ? px - 16 - tipW : px + 16;
    return { x: Math.max(0, x), y: Math.max(0, py - 20) };
  }

  const pure = { niceStep, labelWidth, thinLabels, rateAt, pinRate, rateText, nextDollar, spokenPin, costAt, drawAt, snap, rateTop, pinTag, wallWords, wallLabels, wallMarkers, wallMarks, tipPlace, compact, pct };

  if (inNode) {
    module.exports = pure;
    return;
  }

  // =====================================================================
  // In the page

  const doc = scope.document;
  const NS = 'http://www.w3.org/2000/svg';

  function s(tag, attrs, text) {
    const node = doc.createElementNS(NS, tag);
    for (const [k, v] of Object.entries(attrs || {})) if (v !== null && v !== undefined) node.setAttribute(k, v);
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function h(tag, cls, text) {
    const node = doc.createElement(tag);
    if (cls) node.className = cls;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  const r1 = (x) => Math.round(x * 10) / 10;

  // Watches a box's width and draws at it, then again only when the width
  // moves by 2 pixels or more. Drawing waits until the frame that lays the
  // box out has painted the screen around it, so a new answer's cards show
  // without waiting for the charts (whose boxes keep their height meanwhile,
  // keptHeight). Answers a stop function.
  function sized(box, draw) {
    let drawn = -10;
    let width = 0;
    let timer = 0;
    const maybe = () => {
      timer = 0;
      const w = Math.max(280, Math.round(width));
      if (Math.abs(w - drawn) < 2) return;
      drawn = w;
      box.dataset.draws = String(Number(box.dataset.draws || 0) + 1);
      draw(w);
    };
    const observer = new scope.ResizeObserver((entries) => {
      width = entries[entries.length - 1].contentRect.width;
      if (!timer) timer = scope.setTimeout(maybe, 0);
    });
    observer.observe(box);
    return () => {
      scope.clearTimeout(timer);
      observer.disconnect();
    };
  }

  // A chart's height: a share of its width, within bounds. Its box is held
  // to the same rule until the drawing arrives, so nothing below it moves
  // (the style sheet's .chart-kept).
  function keptHeight(box, share, low, high) {
    box.classList.add('chart-kept');
    box.style.setProperty('--kept-share', share * 100 + '%');
    box.style.setProperty('--kept-low', low + 'px');
    box.style.setProperty('--kept-high', high + 'px');
    return (width) => clamp(Math.round(width * share), low, high);
  }

  // The shared tooltip: a status element inside the chart.
  function tooltip(box) {
    const tip = h('div', 'chart-tip');
    tip.setAttribute('role', 'status');
    tip.hidden = true;
    box.append(tip);
    let timer = 0;
    return {
      show(nodes, px, py, touch) {
        scope.clearTimeout(timer);
        tip.replaceChildren(...nodes);
        tip.hidden = false;
        const place = tipPlace(px, py, tip.offsetWidth, box.clientWidth);
        tip.style.transform = `translate(${Math.round(place.x)}px, ${Math.round(place.y)}px)`;
        if (touch) timer = scope.setTimeout(() => (tip.hidden = true), 3500);
      },
      hide() {
        scope.clearTimeout(timer);
        tip.hidden = true;
      },
      stop() {
        scope.clearTimeout(timer);
      },
    };
  }

  // ---------------------------------------------------------------------
  // The landmine chart

  const ZONES = {
    valley: ['#1baf7a', 'Green valley'],
    bracket: ['#2a78d6', 'Clean runway'],
    torpedo: ['#eda100', 'SS torpedo'],
    gains: ['#eb6834', 'Gains bump'],
    senior: ['#e87ba4', 'Senior phase-out'],
    aca: ['#6250d6', 'Subsidy loss'],
    niit: ['#e34948', 'Surtax'],
  };
  const zoneColor = (zone) => (ZONES[zone.kind] || ZONES.bracket)[0];
  const zoneName = (zone) => (ZONES[zone.kind] ? ZONES[zone.kind][1] : zone.label);
  const M = { left: 58, right: 18, top: 70, bottom: 54 };

  function landmine(map, options) {
    const o = options || {};
    const points = (map && map.points) || [];
    const walls = ((map && map.walls) || []).slice().sort((a, b) => a.x - b.x);
    const zones = (map && map.zones) || [];
    const last = points.length ? points[points.length - 1].x : 0;
    const maxX = Math.max(1, (map && map.max_x) || last || 0);
    const top = rateTop(map || {});
    const year = map && map.year;
    const pinLabel = o.pinLabel || 'Convert';
    const xLabel = o.xLabel || 'Roth conversion in ' + year;
    const yLabel = 'Cost of the next dollar';
    let pin = clamp((map && map.pin) || 0, 0, maxX);

    const box = h('div', 'chart chart-landmine');
    const heightAt = keptHeight(box, 0.48, 340, 520);
    box.setAttribute('role', 'group');
    box.setAttribute('aria-label', 'Cost of each extra dollar converted this year, with cliffs marked');
    const slider = h('div', 'chart-pin');
    slider.tabIndex = 0;
    slider.setAttribute('role', 'slider');
    slider.setAttribute('aria-label', 'Conversion amount for ' + year);
    slider.setAttribute('aria-valuemin', '0');
    slider.setAttribute('aria-valuemax', String(Math.round(maxX)));
    const tip = tooltip(box);
    // The key to the numbered wall markers, shown when they replace labels.
    const key = h('ul', 'chart-cliffs');
    key.setAttribute('aria-label', 'Cliffs marked on the chart');
    key.hidden = true;
    // The slider is there from the start, so the keyboard reaches it
    // before the first drawing.
    box.append(slider, key);
    let svg = null;
    let geo = null;
    let pinLayer = null;
    let cross = null;

    function paintSlider() {
      slider.setAttribute('aria-valuenow', String(Math.round(pin)));
      slider.setAttribute('aria-valuetext', spokenPin(map, pin, pinRate(map, pin)));
    }

    function paintKey(shown, markers) {
      key.hidden = !markers;
      key.replaceChildren(
        ...(markers || []).map((m, i) => {
          const w = shown[i];
          const item = h('li', 'chart-cliff');
          const words = h('span', '', wallWords(w)[0] + ' at ' + money(w.x) + ': ');
          words.append(h('strong', 'chart-cliff-jump', '+' + money(w.jump)));
          item.append(h('span', 'chart-cliff-n', String(m.n)), words);
          return item;
        }),
      );
    }

    function draw(width) {
      const W = width;
      const H = heightAt(W);
      const x0 = M.left;
      const x1 = W - M.right;
      const y0 = M.top;
      const y1 = H - M.bottom;
      const sx = (x) => x0 + (clamp(x, 0, maxX) / maxX) * (x1 - x0);
      const sy = (r) => y1 - (clamp(finite(r) ? r : 0, 0, top) / top) * (y1 - y0);
      geo = { W, H, x0, x1, y0, y1, sx, sy };
      const root = s('svg', { class: 'chart-svg', width: W, height: H, viewBox: `0 0 ${W} ${H}`, 'aria-hidden': 'true', focusable: 'false' });

      // Zones: a wash over the span, a band over the plot, and their names
      // where there is room.
      for (const zone of zones) {
        const a = sx(zone.from);
        const b = sx(zone.to);
        if (b - a < 0.5) continue;
        const colour = zoneColor(zone);
        root.append(s('rect', { x: r1(a), y: y0, width: r1(b - a), height: y1 - y0, fill: colour, 'fill-opacity': 0.06 }));
        root.append(s('rect', { x: r1(a), y: y0 - 10, width: r1(b - a), height: 5, fill: colour }));
        if (b - a > 86) {
          const mid = r1((a + b) / 2);
          root.append(s('text', { class: 'chart-zone-rate', x: mid, y: y0 - 40, 'text-anchor': 'middle' }, Math.round(zone.rate * 100) + '%'));
          const name = zoneName(zone);
          if (labelWidth(name) <= b - a) root.append(s('text', { class: 'chart-zone-name', x: mid, y: y0 - 20, 'text-anchor': 'middle' }, name));
        }
      }

      // Grid and axes.
      const gridStep = top > 0.6 ? 0.2 : 0.1;
      for (let r = 0; r <= top + 1e-9; r += gridStep) {
        const y = r1(sy(r));
        root.append(s('line', { class: 'chart-grid', x1: x0, x2: x1, y1: y, y2: y }));
        root.append(s('text', { class: 'chart-tick', x: x0 - 8, y: y + 5, 'text-anchor': 'end' }, Math.round(r * 100) + '%'));
      }
      const step = niceStep(maxX, Math.max(3, (x1 - x0) / 110));
      for (let v = 0; v <= maxX + 1e-6; v += step) {
        const x = r1(sx(v));
        const text = compact(v);
        const half = labelWidth(text) / 2 - 5;
        const anchor = x + half > W - 2 ? 'end' : 'middle';
        root.append(s('line', { class: 'chart-axis', x1: x, x2: x, y1: y1, y2: y1 + 5 }));
        root.append(s('text', { class: 'chart-tick', x: anchor === 'end' ? W - 2 : x, y: y1 + 22, 'text-anchor': anchor }, text));
      }
      root.append(s('line', { class: 'chart-axis', x1: x0, x2: x1, y1: y1, y2: y1 }));
      root.append(s('text', { class: 'chart-title', x: r1((x0 + x1) / 2), y: H - 8, 'text-anchor': 'middle' }, xLabel));
      const midY = r1((y0 + y1) / 2);
      root.append(s('text', { class: 'chart-title', x: 18, y: midY, 'text-anchor': 'middle', transform: `rotate(-90 18 ${midY})` }, yLabel));

      // Walls: labelled where every label fits, numbered otherwise.
      const shown = walls.filter((w) => w.x >= 0 && w.x <= maxX).map((w) => ({ ...w, px: sx(w.x) }));
      const { labels, markers } = wallMarks(shown, { left: x0, right: x1, plotTop: y0 }, W);

      // The curve: a step line, washed underneath, with marks where it
      // runs off the top of the scale.
      let line = '';
      let wash = '';
      const marks = [];
      for (let i = 0; i < points.length; i++) {
        const p = points[i];
        const next = i + 1 < points.length ? points[i + 1].x : p.x;
        if (i + 1 < points.length && next - p.x < 1e-6) continue;
        const a = r1(sx(p.x));
        const b = r1(sx(next));
        const y = r1(sy(p.rate));
        line += (line ? 'L' : 'M') + a + ' ' + y + 'H' + b;
        wash += 'M' + a + ' ' + y1 + 'V' + y + 'H' + b + 'V' + y1 + 'Z';
        if (p.rate > top && b > a) marks.push({ x: (a + b) / 2, rate: p.rate });
      }
      if (wash) root.append(s('path', { class: 'chart-wash', d: wash }));
      if (line) root.append(s('path', { class: 'chart-curve', d: line }));
      const pinPx = sx(pin);
      let lastMark = -Infinity;
      for (const m of marks) {
        if (m.x - lastMark < 60 || Math.abs(m.x - pinPx) < 90) continue;
        if ((markers || []).some((k) => Math.abs(k.cx - m.x) < 30)) continue;
        lastMark = m.x;
        root.append(s('text', { class: 'chart-over', x: r1(m.x), y: y0 + 14, 'text-anchor': 'middle' }, Math.round(m.rate * 100) + '%+'));
      }

      const labelNodes = [];
      const labelBoxes = [];
      const markLayer = s('g', { class: 'chart-marks' });
      shown.forEach((w, i) => {
        const x = r1(w.px);
        root.append(s('line', { class: 'chart-wall', x1: x, x2: x, y1: y0 - 4, y2: y1 }));
        root.append(s('path', { class: 'chart-wall-head', d: `M${x - 7} ${y0 - 16}H${x + 7}L${x} ${y0 - 4}Z` }));
        if (markers) {
          const m = markers[i];
          const mark = s('g', { class: 'chart-wall-mark' });
          mark.append(s('circle', { cx: r1(m.cx), cy: m.cy, r: MARK_R }), s('text', { x: r1(m.cx), y: m.cy + 5, 'text-anchor': 'middle' }, String(m.n)));
          markLayer.append(mark);
          labelBoxes.push(m);
          return;
        }
        const place = labels[i];
        const text = s('text', { class: 'chart-wall-label', x: r1(place.textX), y: place.y, 'text-anchor': place.anchor });
        text.append(s('tspan', { x: r1(place.textX), dy: 0 }, place.lines[0]));
        text.append(s('tspan', { class: 'chart-wall-jump', x: r1(place.textX), dy: 18 }, place.lines[1]));
        root.append(text);
        labelNodes.push(text);
        labelBoxes.push(place);
      });

      cross = s('line', { class: 'chart-cross', x1: 0, x2: 0, y1: y0, y2: y1, visibility: 'hidden' });
      root.append(cross);
      pinLayer = s('g', { class: 'chart-pin-layer' });
      root.append(pinLayer);
      // Markers stay above the pin's tag: the key below names them.
      root.append(markLayer);
      geo.labelNodes = labelNodes;
      geo.labelBoxes = labelBoxes;
      paintKey(shown, markers);

      if (svg) svg.replaceWith(root);
      else box.prepend(root);
      svg = root;
      drawPin();
    }

    // Only the pin's own marks change when it moves.
    function drawPin() {
      paintSlider();
      if (!geo) return;
      const { x0, x1, y0, y1, sx, sy } = geo;
      const x = r1(sx(pin));
      const y = r1(sy(pinRate(map, pin)));
      const text = pinLabel + ' ' + money(pin);
      const tag = pinTag({ pinX: x, dotY: y, text, left: x0, right: x1, plotTop: y0, axisY: y1, labels: geo.labelBoxes });
      geo.labelNodes.forEach((node, i) => node.setAttribute('visibility', tag.covers.includes(i) ? 'hidden' : 'visible'));
      const tagTop = r1(tag.y0);
      pinLayer.replaceChildren(
        s('line', { class: 'chart-pin-line', x1: x, x2: x, y1: y0 - 2, y2: y1 }),
        s('circle', { class: 'chart-pin-dot', cx: x, cy: y, r: 11 }),
        s('rect', { class: 'chart-pin-tag', x: r1(tag.x0), y: tagTop, width: r1(tag.x1 - tag.x0), height: 34, rx: 10 }),
        s('text', { class: 'chart-pin-text', x: r1((tag.x0 + tag.x1) / 2), y: tagTop + 23, 'text-anchor': 'middle' }, text),
      );
      slider.style.transform = `translate(${Math.round(x - 22)}px, ${y0}px)`;
      slider.style.height = y1 - y0 + 'px';
    }

    function moveTo(x) {
      pin = snap(x, maxX);
      drawPin();
      if (o.onPin) o.onPin(pin, { rate: pinRate(map, pin), cost: costAt(points, walls, pin) });
    }

    const xOf = (event) => {
      const rect = box.getBoundingClientRect();
      return { px: event.clientX - rect.left, py: event.clientY - rect.top };
    };
    const valueAt = (px) => (geo ? ((px - geo.x0) / (geo.x1 - geo.x0)) * maxX : 0);

    function hover(px, py, touch) {
      if (!geo || px < geo.x0 || px > geo.x1) {
        cross && cross.setAttribute('visibility', 'hidden');
        tip.hide();
        return;
      }
      const x = clamp(valueAt(px), 0, maxX);
      cross.setAttribute('x1', r1(px));
      cross.setAttribute('x2', r1(px));
      cross.setAttribute('visibility', 'visible');
      const zone = zones.find((z) => x >= z.from && x <= z.to);
      tip.show(
        [
          h('strong', 'chart-tip-big', pct(rateAt(points, x)) + ' next dollar'),
          h('span', '', 'Converting ' + money(x)),
          h('span', '', 'Cost so far ' + money(costAt(points, walls, x))),
          zone ? h('span', 'chart-tip-zone', zone.label) : null,
        ].filter(Boolean),
        px,
        py,
        touch,
      );
    }

    let dragging = null;
    const on = (node, type, fn) => node.addEventListener(type, fn);
    on(box, 'pointerdown', (event) => {
      if (!geo || event.button > 0) return;
      const { px, py } = xOf(event);
      if (py > geo.y1 + 4 || px < geo.x0 - 22 || px > geo.x1 + 22) return;
      dragging = event.pointerId;
      try {
        box.setPointerCapture(event.pointerId);
      } catch (e) {
        /* capture is a nicety */
      }
      event.preventDefault();
      slider.focus({ preventScroll: true });
      moveTo(valueAt(px));
      hover(px, py, event.pointerType !== 'mouse');
    });
    on(box, 'pointermove', (event) => {
      const { px, py } = xOf(event);
      if (dragging === event.pointerId) moveTo(valueAt(px));
      if (dragging === event.pointerId || event.pointerType === 'mouse') hover(px, py, event.pointerType !== 'mouse');
    });
    const end = (event) => {
      if (dragging === event.pointerId) dragging = null;
    };
    on(box, 'pointerup', end);
    on(box, 'pointercancel', end);
    on(box, 'pointerleave', (event) => {
      if (event.pointerType !== 'mouse' || dragging !== null) return;
      cross && cross.setAttribute('visibility', 'hidden');
      tip.hide();
    });
    on(slider, 'keydown', (event) => {
      const big = event.shiftKey ? 10000 : 1000;
      const moves = { ArrowRight: pin + big, ArrowUp: pin + big, ArrowLeft: pin - big, ArrowDown: pin - big, Home: 0, End: maxX };
      if (!(event.key in moves)) return;
      event.preventDefault();
      moveTo(moves[event.key]);
    });

    const stop = sized(box, draw);
    paintSlider();
    return {
      element: box,
      setPin(x) {
        pin = clamp(finite(x) ? x : 0, 0, maxX);
        drawPin();
      },
      rateAt: (x) => pinRate(map, x),
      costAt: (x) => costAt(points, walls, x),
      destroy() {
        stop();
        tip.stop();
      },
    };
  }

  // ---------------------------------------------------------------------
  // The stacked balance chart

  const KINDS = [
    ['pretax', 'Pre-tax (IRA, 401k)'],
    ['roth', 'Roth (tax-free)'],
    ['taxable', 'Brokerage'],
    ['cash', 'Cash'],
  ];
  const S_M = { left: 62, top: 16, bottom: 58 };

  // Option `lines`: [{name, short, values, kind}], each drawn over the bars
  // as a line of its kind ("plan" solid, "compare" dashed) and given its
  // own column in the table.
  function stack(series, options) {
    const o = options || {};
    const years = (series && series.year) || [];
    const n = years.length;
    const lines = (o.lines || []).map((line) => ({ ...line, values: years.map((_, i) => Math.max(0, Number(line.values[i]) || 0)) }));
    const val = (key, i) => Math.max(0, Number((series[key] || [])[i]) || 0);
    const totals = years.map((_, i) => KINDS.reduce((sum, [key]) => sum + val(key, i), 0));
    const high = Math.max(1, ...totals, ...lines.flatMap((line) => line.values));
    const step = niceStep(high, 5);
    const top = Math.ceil(high / step - 1e-9) * step;
    const ages = (series && series.age) || [];
    const title = 'Account balances by year, in today\u2019s dollars';

    const box = h('figure', 'chart chart-stack');
    const heightAt = keptHeight(box, 0.42, 300, 460);
    box.setAttribute('role', 'figure');
    box.setAttribute('aria-label', title);
    box.tabIndex = 0;
    const tip = tooltip(box);
    let svg = null;
    let geo = null;

    // The screen-reader table.
    const table = h('table');
    table.append(h('caption', '', title));
    const head = h('tr');
    for (const name of ['Year', ...KINDS.map((k) => k[1]), 'Total', ...lines.map((line) => line.name)]) {
      const th = h('th', '', name);
      th.setAttribute('scope', 'col');
      head.append(th);
    }
    const thead = h('thead');
    thead.append(head);
    const tbody = h('tbody');
    years.forEach((year, i) => {
      const tr = h('tr');
      const th = h('th', '', String(year));
      th.setAttribute('scope', 'row');
      tr.append(th, ...KINDS.map(([key]) => h('td', '', compact(val(key, i)))), h('td', '', compact(totals[i])));
      for (const line of lines) tr.append(h('td', '', compact(line.values[i])));
      tbody.append(tr);
    });
    table.append(thead, tbody);
    // Hidden in a block of its own: a table is never narrower than its
    // columns, so hidden by itself it would widen the page.
    const hidden = h('div', 'visually-hidden');
    hidden.append(table);
    box.append(hidden);

    function draw(width) {
      const W = width;
      const H = heightAt(W);
      const wide = W >= 520;
      const x0 = S_M.left;
      const named = wide ? lines.filter((line) => line.short) : [];
      const x1 = W - (named.length ? Math.max(120, ...named.map((line) => labelWidth(line.short) + 14)) : 16);
      const y0 = S_M.top;
      const y1 = H - S_M.bottom;
      const band = (x1 - x0) / Math.max(1, n);
      const bar = clamp(band * 0.72, 3, 24);
      const sy = (v) => y1 - (v / top) * (y1 - y0);
      geo = { x0, x1, y0, y1, band };
      const root = s('svg', { class: 'chart-svg', width: W, height: H, viewBox: `0 0 ${W} ${H}`, 'aria-hidden': 'true', focusable: 'false' });

      for (let v = 0; v <= top + 1e-6; v += step) {
        const y = r1(sy(v));
        root.append(s('line', { class: v === 0 ? 'chart-axis' : 'chart-grid', x1: x0, x2: x1, y1: y, y2: y }));
        root.append(s('text', { class: 'chart-tick', x: x0 - 8, y: y + 5, 'text-anchor': 'end' }, compact(v)));
      }

      const longest = Math.max(4, ('age ' + Math.max(0, ...ages)).length);
      const widths = years.map(() => labelWidth('x'.repeat(longest)));
      const minK = n > 30 ? 5 : n > 14 ? 2 : 1;
      for (const i of thinLabels(widths, band, minK)) {
        const x = r1(x0 + band * (i + 0.5));
        root.append(s('text', { class: 'chart-tick chart-year', x, y: y1 + 22, 'text-anchor': 'middle' }, String(years[i])));
        if (ages[i] !== undefined) root.append(s('text', { class: 'chart-tick', x, y: y1 + 40, 'text-anchor': 'middle' }, 'age ' + ages[i]));
      }

      years.forEach((_, i) => {
        const cx = x0 + band * (i + 0.5);
        const left = r1(cx - bar / 2);
        const parts = KINDS.map(([key]) => [key, val(key, i)]).filter(([, v]) => v > 0);
        let base = y1;
        parts.forEach(([key, v], j) => {
          const gap = j > 0 ? 2 : 0;
          const height = (v / top) * (y1 - y0) - gap;
          if (height <= 0) return;
          const bottom = base - gap;
          const t = bottom - height;
          const c = s('path', { class: 'chart-bar c-' + key });
          if (j === parts.length - 1) {
            const r = Math.min(4, height, bar / 2);
            c.setAttribute('d', `M${left} ${r1(bottom)}V${r1(t + r)}Q${left} ${r1(t)} ${r1(left + r)} ${r1(t)}H${r1(left + bar - r)}Q${r1(left + bar)} ${r1(t)} ${r1(left + bar)} ${r1(t + r)}V${r1(bottom)}Z`);
          } else {
            c.setAttribute('d', `M${left} ${r1(bottom)}V${r1(t)}H${r1(left + bar)}V${r1(bottom)}Z`);
          }
          root.append(c);
          base = t;
        });
      });

      // End names sit by their dots, pushed apart when the ends are close.
      const ends = [];
      for (const line of n ? lines : []) {
        const cls = 'chart-' + (line.kind || 'compare');
        const pts = line.values.map((v, i) => r1(x0 + band * (i + 0.5)) + ' ' + r1(sy(v)));
        root.append(s('path', { class: cls, d: 'M' + pts.join('L') }));
        const lx = r1(x0 + band * (n - 0.5));
        const ly = r1(sy(line.values[n - 1]));
        root.append(s('circle', { class: cls + '-dot', cx: lx, cy: ly, r: 4 }));
        if (named.includes(line)) ends.push({ line, cls, lx, ly: ly + 5 });
      }
      ends.sort((a, b) => a.ly - b.ly);
      ends.forEach((end, i) => {
        if (i > 0) end.ly = Math.max(end.ly, ends[i - 1].ly + 15);
        root.append(s('text', { class: end.cls + '-name', x: end.lx + 10, y: end.ly }, end.line.short));
      });

      if (svg) svg.replaceWith(root);
      else box.prepend(root);
      svg = root;
    }

    function show(i, px, py, touch) {
      const rows = KINDS.slice()
        .reverse()
        .map(([key, name]) => {
          const row = h('span', 'chart-tip-row');
          row.append(h('i', 'chart-key c-' + key), h('span', '', name), h('b', 'fig', compact(val(key, i))));
          return row;
        });
      tip.show(
        [
          h('strong', 'chart-tip-big', compact(totals[i])),
          h('span', 'muted', years[i] + (ages[i] !== undefined ? ' \u00b7 age ' + ages[i] : '')),
          ...rows,
          ...lines.map((line) => h('span', '', line.name + ': ' + compact(line.values[i]))),
        ].filter(Boolean),
        px,
        py,
        touch,
      );
    }

    let focusYear = -1;
    box.addEventListener('pointermove', (event) => {
      if (!geo || !n) return;
      const rect = box.getBoundingClientRect();
      const px = event.clientX - rect.left;
      const py = event.clientY - rect.top;
      const i = Math.floor((px - geo.x0) / geo.band);
      if (i < 0 || i >= n || py > geo.y1 + 44) {
        if (event.pointerType === 'mouse') tip.hide();
        return;
      }
      show(i, px, py, event.pointerType !== 'mouse');
    });
    box.addEventListener('pointerleave', (event) => {
      if (event.pointerType === 'mouse') tip.hide();
    });
    // Keyboard: Left and Right step through the years' tooltips.
    box.addEventListener('keydown', (event) => {
      if (!geo || !n) return;
      const moves = { ArrowRight: 1, ArrowLeft: -1 };
      if (!(event.key in moves) && event.key !== 'Home' && event.key !== 'End') return;
      event.preventDefault();
      focusYear = event.key === 'Home' ? 0 : event.key === 'End' ? n - 1 : clamp(focusYear + moves[event.key], 0, n - 1);
      show(focusYear, geo.x0 + geo.band * (focusYear + 0.5), geo.y0 + 40, false);
    });
    box.addEventListener('blur', () => tip.hide());

    const stop = sized(box, draw);
    return {
      element: box,
      destroy() {
        stop();
        tip.stop();
      },
    };
  }

  // ---------------------------------------------------------------------
  // The legend: a swatch (or a short line) and a name per key. A colour
  // may be a chart role ("roth"), resolved from the current theme.

  function legend(items) {
    const row = h('ul', 'legend');
    for (const item of items) {
      const li = h('li', 'legend-item');
      const key = h('span', item.line ? 'legend-line' + (item.dashed ? ' dashed' : '') : 'legend-swatch');
      key.setAttribute('aria-hidden', 'true');
      const colour = /^[a-z]+$/.test(item.color || '') ? `var(--c-${item.color})` : item.color;
      if (colour) key.style.setProperty('--key', colour);
      li.append(key, h('span', '', item.name));
      row.append(li);
    }
    return row;
  }

  const accounts = () => KINDS.map(([key, name]) => ({ key, name, color: key === 'taxable' ? 'brokerage' : key }));

  Object.assign(scope.Charts || (scope.Charts = {}), pure, {
    landmine,
    stack,
    legend,
    accounts,
    zoneColor,
    zoneName,
    destroy(chart) {
      if (chart && chart.destroy) chart.destroy();
    },
  });
})(typeof window === 'object' ? window : globalThis);
