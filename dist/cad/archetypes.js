// Reference-size catalogue and the size estimate: guesses what the drawing
// shows from its views' silhouettes and the file name, and scales it to that
// object's typical size in metres.
// The factory must stay self-contained: workers are built from its source text.
function createVeltoArchetypes() {
  'use strict';
  // id, name, category, width, depth, height (m), anchor, hasLegs, flag, keywords
  var ROWS = [
    ['dining-chair', 'Dining Chair', 'seating', 0.54, 0.56, 0.84, 'height', true, 'isFourLegChair', ['dining chair', 'side chair', 'chair']],
    ['armchair', 'Armchair', 'seating', 0.82, 0.85, 0.8, 'height', true, 'isFourLegChair', ['armchair', 'accent chair', 'club chair', 'fauteuil']],
    ['lounge-chair', 'Lounge Chair', 'seating', 0.84, 0.9, 0.78, 'height', true, null, ['lounge', 'recliner']],
    ['office-chair', 'Office Task Chair', 'seating', 0.65, 0.65, 0.95, 'height', true, null, ['office chair', 'task chair', 'swivel', 'desk chair']],
    ['barstool', 'Bar Stool', 'seating', 0.42, 0.44, 1.05, 'height', true, null, ['barstool', 'bar stool', 'high stool']],
    ['counter-stool', 'Counter Stool', 'seating', 0.42, 0.44, 0.9, 'height', true, null, ['counter stool', 'kitchen stool', 'stool']],
    ['bench', 'Dining / Entry Bench', 'seating', 1.4, 0.45, 0.46, 'height', true, null, ['bench', 'banquette', 'settee']],
    ['loveseat-2-seater', '2-Seater Loveseat', 'seating', 1.75, 0.88, 0.75, 'height', true, null, ['loveseat', '2 seater', 'two seater', 'small sofa']],
    ['sofa-3-seater', '3-Seater Sofa', 'seating', 2.2, 0.95, 0.8, 'height', true, null, ['sofa', 'couch', '3 seater', 'three seater', 'divan']],
    ['sofa-4-seater', '4-Seater Grand Sofa', 'seating', 2.75, 1, 0.8, 'height', true, null, ['4 seater', 'four seater', 'grand sofa', 'long sofa']],
    ['sectional-l-sofa', 'L-Shaped Sectional Sofa', 'seating', 2.9, 2.1, 0.8, 'height', true, null, ['sectional', 'l-sofa', 'corner sofa']],
    ['chaise-longue', 'Chaise Longue / Daybed', 'seating', 1.75, 0.85, 0.78, 'height', true, null, ['chaise', 'daybed', 'lounger']],
    ['coffee-table-rect', 'Rectangular Coffee Table', 'tables', 1.2, 0.65, 0.42, 'height', true, null, ['coffee table', 'cocktail table', 'low table']],
    ['coffee-table-round', 'Round Coffee Table', 'tables', 0.9, 0.9, 0.42, 'height', true, null, ['round coffee', 'circular table']],
    ['side-table', 'Side / End Table', 'tables', 0.5, 0.5, 0.55, 'height', true, null, ['side table', 'end table', 'accent table']],
    ['bistro-pedestal-table', 'Square / Round Bistro Pedestal Table', 'tables', 0.76, 0.76, 0.75, 'height', true, 'isPedestal', ['bistro', 'pedestal', 'cafe table', 'tulip table', 'square table', 'breakfast table']],
    ['console-table', 'Console Table', 'tables', 1.35, 0.38, 0.8, 'height', true, null, ['console', 'hall table', 'entry table']],
    ['dining-table-4', '4-Person Dining Table', 'tables', 1.25, 0.85, 0.75, 'height', true, null, ['4 dining', 'small dining']],
    ['dining-table-6', '6-Person Dining Table', 'tables', 1.8, 0.9, 0.75, 'height', true, null, ['dining table', 'table', 'dinner table']],
    ['dining-table-8', '8-Person Dining Table', 'tables', 2.4, 1, 0.75, 'height', true, null, ['8 dining', 'large dining', 'banquet']],
    ['office-desk', 'Writing / Office Desk', 'tables', 1.5, 0.75, 0.75, 'height', true, null, ['desk', 'workstation', 'study table']],
    ['meeting-table', 'Conference / Meeting Table', 'tables', 2.4, 1.2, 0.75, 'height', true, null, ['conference', 'meeting table']],
    ['bed-single', 'Single / Twin Bed', 'bedroom', 1, 2.05, 0.95, 'height', false, null, ['single bed', 'twin bed', 'kids bed']],
    ['bed-double', 'Double / Full Bed', 'bedroom', 1.45, 2.05, 1, 'height', false, null, ['double bed', 'full bed']],
    ['bed-queen', 'Queen Bed', 'bedroom', 1.65, 2.1, 1.05, 'height', false, null, ['queen bed', 'bed']],
    ['bed-king', 'King Bed', 'bedroom', 1.9, 2.1, 1.1, 'height', false, null, ['king bed', 'master bed']],
    ['bed-super-king', 'Super King Bed', 'bedroom', 2.1, 2.15, 1.15, 'height', false, null, ['super king', 'california king']],
    ['nightstand', 'Bedside Nightstand', 'bedroom', 0.52, 0.45, 0.58, 'height', false, null, ['nightstand', 'bedside', 'chevet']],
    ['dresser', 'Chest of Drawers / Dresser', 'bedroom', 1.2, 0.5, 0.85, 'height', false, null, ['dresser', 'chest of drawers', 'commode']],
    ['wardrobe', 'Wardrobe / Closet', 'bedroom', 1.8, 0.6, 2.2, 'height', false, null, ['wardrobe', 'closet', 'armoire', 'cupboard']],
    ['tv-media-unit', 'TV Media Console', 'storage', 2, 0.45, 0.52, 'height', false, null, ['tv unit', 'media console', 'lowboard', 'tv stand']],
    ['sideboard-credenza', 'Sideboard / Credenza', 'storage', 1.8, 0.48, 0.78, 'height', true, null, ['sideboard', 'credenza', 'buffet']],
    ['bookshelf', 'Bookshelf / Bookcase', 'storage', 1, 0.35, 2, 'height', false, null, ['bookshelf', 'bookcase', 'shelving']],
    ['display-cabinet', 'Display Cabinet / Vitrine', 'storage', 0.95, 0.45, 1.85, 'height', false, null, ['vitrine', 'display cabinet', 'curio']],
    ['shoe-cabinet', 'Shoe Cabinet', 'storage', 0.9, 0.32, 1, 'height', false, null, ['shoe cabinet', 'shoe rack']],
    ['ottoman-pouf', 'Ottoman / Pouf', 'storage', 0.65, 0.65, 0.42, 'height', false, null, ['ottoman', 'pouf', 'footstool']],
    ['kitchen-counter', 'Kitchen Base Counter', 'kitchen', 1.8, 0.6, 0.9, 'height', false, null, ['counter', 'kitchen cabinet', 'worktop']],
    ['kitchen-island', 'Kitchen Island', 'kitchen', 2.1, 0.95, 0.9, 'height', false, null, ['island', 'kitchen island']],
    ['refrigerator-single', 'Single Refrigerator', 'kitchen', 0.6, 0.65, 1.85, 'height', false, null, ['fridge', 'refrigerator', 'freezer']],
    ['refrigerator-double', 'Double-Door Refrigerator', 'kitchen', 0.92, 0.72, 1.8, 'height', false, null, ['double fridge', 'french door', 'side by side']],
    ['oven-range', 'Cooking Range / Oven', 'kitchen', 0.6, 0.6, 0.9, 'height', false, null, ['oven', 'stove', 'range', 'cooker']],
    ['dishwasher', 'Dishwasher', 'kitchen', 0.6, 0.6, 0.85, 'height', false, null, ['dishwasher']],
    ['kitchen-sink', 'Kitchen Sink Basin', 'kitchen', 0.8, 0.5, 0.25, 'width', false, null, ['kitchen sink', 'double sink']],
    ['washing-machine', 'Washing Machine / Dryer', 'kitchen', 0.6, 0.6, 0.85, 'height', false, null, ['washer', 'washing machine', 'dryer', 'laundry']],
    ['wc-toilet', 'Floor-Mounted WC / Toilet', 'sanitary', 0.38, 0.68, 0.78, 'height', false, null, ['toilet', 'wc', 'water closet', 'commode']],
    ['wc-wall-hung', 'Wall-Hung WC', 'sanitary', 0.36, 0.54, 0.4, 'height', false, null, ['wall hung wc', 'suspended toilet']],
    ['washbasin', 'Single Washbasin / Vanity', 'sanitary', 0.6, 0.48, 0.85, 'width', false, null, ['washbasin', 'basin', 'sink', 'lavatory', 'vanity']],
    ['double-vanity', 'Double Bathroom Vanity', 'sanitary', 1.5, 0.52, 0.85, 'height', false, null, ['double vanity', 'double basin']],
    ['bathtub-freestanding', 'Freestanding Bathtub', 'sanitary', 1.7, 0.8, 0.58, 'width', false, null, ['bathtub', 'tub', 'freestanding tub', 'bath']],
    ['bathtub-builtin', 'Built-In Bathtub', 'sanitary', 1.7, 0.75, 0.55, 'width', false, null, ['alcove tub', 'built-in bath']],
    ['shower-enclosure', 'Shower Enclosure', 'sanitary', 0.9, 0.9, 2, 'width', false, null, ['shower', 'shower cabin']],
    ['bidet', 'Bidet', 'sanitary', 0.36, 0.56, 0.4, 'height', false, null, ['bidet']],
    ['floor-lamp', 'Floor Lamp', 'lighting', 0.42, 0.42, 1.6, 'height', true, null, ['floor lamp', 'lamp', 'standing lamp', 'torchiere']],
    ['table-lamp', 'Table / Desk Lamp', 'lighting', 0.32, 0.32, 0.52, 'height', false, null, ['table lamp', 'desk lamp', 'sconce', 'pendant']],
    ['door-single', 'Single Interior Door', 'architectural', 0.9, 0.9, 2.1, 'height', false, null, ['door', 'single door', 'entry door']],
    ['door-double', 'Double Leaf Door', 'architectural', 1.6, 0.8, 2.1, 'height', false, null, ['double door', 'french door']],
    ['window-standard', 'Casement / Picture Window', 'architectural', 1.5, 0.15, 1.35, 'height', false, null, ['window', 'glazing']],
    ['car-compact', 'Compact Hatchback Car', 'vehicle', 4.15, 1.78, 1.46, 'height', true, null, ['compact', 'hatchback', 'mini']],
    ['car-sedan', 'Passenger Sedan / Coupe', 'vehicle', 4.65, 1.85, 1.44, 'height', true, null, ['car', 'sedan', 'coupe', 'vehicle', 'auto', 'porsche', 'bmw', 'mercedes']],
    ['car-suv', 'SUV / Crossover', 'vehicle', 4.85, 1.95, 1.72, 'height', true, null, ['suv', 'truck', 'crossover', 'jeep', 'van']]
  ];
  var ARCHETYPES = Object.freeze(ROWS.map(function (r) {
    var entry = {
      id: r[0], name: r[1], category: r[2], widthM: r[3], depthM: r[4], heightM: r[5],
      anchor: r[6], hasLegs: r[7]
    };
    if (r[8]) entry[r[8]] = true;
    entry.keywords = Object.freeze(r[9].slice());
    return Object.freeze(entry);
  }));

  var BANDS = [[0, 0.18], [0.22, 0.45], [0.45, 0.68], [0.68, 0.88], [0.88, 1.0]];
  var TOP = 0, UPPER_MID = 1, SEAT = 2, LOWER_MID = 3, BOTTOM = 4;

  function round(value, places) {
    var f = Math.pow(10, places);
    return Math.round(value * f) / f;
  }
  function clamp01(v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

  function viewDimensions(entry, view) {
    if (view === 'plan') return { spanXM: entry.widthM, spanYM: entry.depthM };
    if (view === 'side') return { spanXM: entry.depthM, spanYM: entry.heightM };
    return { spanXM: entry.widthM, spanYM: entry.heightM };
  }

  // ---- sampling --------------------------------------------------------------
  // Every sample of a path goes straight into the profiles of all views:
  // no list of samples is kept.
  function pathSamples(path, profiles) {
    var cad = path.cad;
    if (cad && cad.type === 'LINE') { addSample(profiles, cad.start[0], cad.start[1]); addSample(profiles, cad.end[0], cad.end[1]); return; }
    if (cad && cad.type === 'CIRCLE') {
      for (var k = 0; k < 16; k++) {
        var t = k * 2 * Math.PI / 16;
        addSample(profiles, cad.center[0] + cad.radius * Math.cos(t), cad.center[1] + cad.radius * Math.sin(t));
      }
      return;
    }
    if (cad && cad.type === 'ELLIPSE') {
      var c = cad.center;
      addSample(profiles, c[0] + cad.major, c[1]); addSample(profiles, c[0] - cad.major, c[1]);
      addSample(profiles, c[0], c[1] + cad.minor); addSample(profiles, c[0], c[1] - cad.minor);
      return;
    }
    pointSamples(path.points || [], profiles);
  }

  // Apart from the rare shapes above: their first sight no longer sends the
  // compiled loop over every point back to the interpreter.
  function pointSamples(pts, profiles) {
    if (pts.length < 2) { pts.forEach(function (p) { addSample(profiles, p[0], p[1]); }); return; }
    for (var i = 1; i < pts.length; i++) {
      var a = pts[i - 1], b = pts[i], n = Math.max(1, Math.min(24, Math.ceil(veltoHypot(b[0] - a[0], b[1] - a[1]) / 8)));
      for (var s = 0; s < n; s++) addSample(profiles, a[0] + (b[0] - a[0]) * s / n, a[1] + (b[1] - a[1]) * s / n);
    }
    addSample(profiles, pts[pts.length - 1][0], pts[pts.length - 1][1]);
  }

  function addSample(profiles, x, y) {
    for (var i = 0; i < profiles.length; i++) profileSample(profiles[i], x, y);
  }

  // ---- view profiles -------------------------------------------------------------
  // A view's profile gathers the samples inside its box (1 px around it):
  // the extent and the covered columns of each height band, and the leg counts.
  function viewProfile(box) {
    return {
      box: box, w: Math.max(box.maxX - box.minX, 1), h: Math.max(box.maxY - box.minY, 1), n: 0, centreLeg: 0, outerLeg: 0,
      lo: [Infinity, Infinity, Infinity, Infinity, Infinity], hi: [-Infinity, -Infinity, -Infinity, -Infinity, -Infinity],
      columns: [[], [], [], [], []]
    };
  }

  function profileSample(profile, x, y) {
    var box = profile.box, lo = profile.lo, hi = profile.hi;
    if (x < box.minX - 1 || x > box.maxX + 1 || y < box.minY - 1 || y > box.maxY + 1) return;
    profile.n++;
    var nx = clamp01((x - box.minX) / profile.w), ny = clamp01((y - box.minY) / profile.h);
    var col = Math.min(19, Math.max(0, Math.floor(20 * nx)));
    for (var b = 0; b < 5; b++) {
      if (ny < BANDS[b][0] || ny > BANDS[b][1]) continue;
      if (x < lo[b]) lo[b] = x;
      if (x > hi[b]) hi[b] = x;
      profile.columns[b][col] = true;
    }
    if (ny >= 0.72 && ny <= 0.96) {
      if (nx >= 0.36 && nx <= 0.64) profile.centreLeg++;
      else if (nx <= 0.32 || nx >= 0.68) profile.outerLeg++;
    }
  }

  function profileView(profile, index) {
    var w = profile.w, h = profile.h, lo = profile.lo, hi = profile.hi;
    var span = [], cov = [];
    for (var b = 0; b < 5; b++) {
      span.push(hi[b] >= lo[b] ? (hi[b] - lo[b]) / w : 0);
      cov.push(profile.columns[b].filter(Boolean).length / 20);
    }
    var p = {
      index: index, w: w, h: h, area: w * h, aspect: w / h,
      topSpan: span[TOP], upperMidSpan: span[UPPER_MID], seatSpan: span[SEAT], lowerMidSpan: span[LOWER_MID], bottomSpan: span[BOTTOM],
      topCov: cov[TOP], upperMidCov: cov[UPPER_MID], seatCov: cov[SEAT], lowerMidCov: cov[LOWER_MID], bottomCov: cov[BOTTOM]
    };
    classify(p, profile.n, profile.centreLeg, profile.outerLeg);
    return p;
  }

  function classify(p, n, centreLeg, outerLeg) {
    var many = n > 10;
    p.isPlanLike = many && p.topSpan >= 0.88 && p.upperMidSpan >= 0.88 && p.seatSpan >= 0.88 &&
      p.lowerMidSpan >= 0.88 && p.bottomSpan >= 0.88;
    p.isPedestalTable = many && p.topSpan >= 0.78 && p.upperMidSpan > 0 && p.upperMidSpan <= 0.44 &&
      p.seatSpan <= 0.44 && p.bottomSpan >= 0.24 && p.bottomSpan <= 0.88;
    p.isLeggedTable = many && !p.isPlanLike && !p.isPedestalTable && p.topSpan >= 0.82 && p.topCov >= 0.45 &&
      p.seatCov <= 0.3 && p.lowerMidCov <= 0.3 && p.bottomCov <= 0.35 && p.upperMidCov < 0.72 * p.topCov;
    p.isFourLegStance = many && !p.isPedestalTable && outerLeg >= 4 && centreLeg === 0;
    p.isSofaOrUpholstered = many && !p.isPedestalTable && !p.isLeggedTable && p.aspect >= 1.45 &&
      p.seatSpan >= 0.85 && p.lowerMidSpan >= 0.8 && (p.seatCov >= 0.3 || p.lowerMidCov >= 0.28) && p.bottomCov <= 0.55;
    p.isSeatingProfile = many && !p.isPedestalTable && !p.isLeggedTable && (p.isSofaOrUpholstered ||
      (!p.isPlanLike && p.seatSpan >= 0.65 &&
        (p.topSpan < 0.92 * p.seatSpan || p.upperMidCov < 0.85 * p.seatCov || p.isFourLegStance) && p.bottomCov <= 0.48));
    p.hasLegsHint = n > 0 ? (p.isPedestalTable || p.isLeggedTable || p.isFourLegStance || (p.bottomCov > 0 && p.bottomCov <= 0.48)) : true;
  }

  // ---- sheet analysis ------------------------------------------------------------
  function sheetBoxes(drawing) {
    if (drawing.boxes && drawing.boxes.length) return drawing.boxes;
    var width = drawing.width === undefined ? 100 : drawing.width, height = drawing.height === undefined ? 100 : drawing.height;
    return [{ minX: 0, minY: 0, maxX: width, maxY: height }];
  }

  function stableSort(list, before) {
    var out = list.slice();
    for (var i = 1; i < out.length; i++) {
      var item = out[i], j = i - 1;
      while (j >= 0 && before(item, out[j])) { out[j + 1] = out[j]; j--; }
      out[j + 1] = item;
    }
    return out;
  }

  function primaryOfMany(significant, nonPlan) {
    var pool = nonPlan.length >= 2 ? nonPlan : significant.slice(0, Math.max(2, significant.length - 1));
    var last = significant[significant.length - 1], best = pool;
    pool.forEach(function (cand) {
      var cluster = significant.filter(function (v) {
        if (v === last && last.isPlanLike && !cand.isPlanLike) return false;
        return Math.abs(v.h - cand.h) <= 0.18 * cand.h;
      });
      if (cluster.length > best.length || (cluster.length === best.length && cand.w > best[0].w)) best = cluster;
    });
    var sorted = stableSort(best, function (a, b) {
      if (Math.abs(a.w - b.w) <= 0.03 * Math.max(a.w, b.w)) return a.h > b.h;
      return a.w > b.w;
    });
    return { primary: sorted[0], clusterSize: best.length };
  }

  function primaryOfFew(significant, nonPlan) {
    var list = nonPlan.length ? nonPlan : significant;
    return { primary: stableSort(list, function (a, b) { return a.area > b.area; })[0], clusterSize: 1 };
  }

  function analyseSheet(drawing) {
    var boxes = sheetBoxes(drawing), profiles = boxes.map(viewProfile);
    (drawing.paths || []).forEach(function (p) { pathSamples(p, profiles); });
    var views = profiles.map(profileView);
    var sheet = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
    boxes.forEach(function (b) {
      sheet.minX = Math.min(sheet.minX, b.minX); sheet.minY = Math.min(sheet.minY, b.minY);
      sheet.maxX = Math.max(sheet.maxX, b.maxX); sheet.maxY = Math.max(sheet.maxY, b.maxY);
    });
    sheet.spanX = Math.max(sheet.maxX - sheet.minX, 1);
    sheet.spanY = Math.max(sheet.maxY - sheet.minY, 1);
    var maxArea = 1, maxW = 1;
    views.forEach(function (v) { maxArea = Math.max(maxArea, v.area); maxW = Math.max(maxW, v.w); });
    var significant = views.filter(function (v) { return v.area >= 0.25 * maxArea || v.w >= 0.45 * maxW; });
    var nonPlan = significant.filter(function (v) { return !v.isPlanLike; });
    var choice = views.length >= 3 ? primaryOfMany(significant, nonPlan) : primaryOfFew(significant, nonPlan);
    var primary = choice.primary, elevH = Math.max(primary.h, 1);
    var wideW = primary.w, narrowW = primary.w;
    significant.forEach(function (v) { wideW = Math.max(wideW, v.w); narrowW = Math.min(narrowW, v.w); });
    var s = {
      sheet: sheet, views: views, significant: significant, primary: primary, viewCount: views.length,
      elevH: elevH, wideW: wideW, narrowW: narrowW,
      wideAspect: wideW / elevH, narrowAspect: narrowW / elevH, widthRatio: wideW / Math.max(narrowW, 1),
      wideViewCount: significant.filter(function (v) { return v.w >= 0.75 * wideW; }).length,
      narrowViewCount: significant.filter(function (v) { return v.w <= 0.68 * wideW; }).length
    };
    s.maxViewAspect = s.wideAspect;
    significant.forEach(function (v) { s.maxViewAspect = Math.max(s.maxViewAspect, v.aspect); });
    s.isVehicleMultiView = views.length >= 3 && s.wideAspect >= 2.65 && s.narrowViewCount >= 2 && s.wideViewCount <= 2;
    viewCorrections(s, choice.clusterSize);
    sheetClasses(s, nonPlan);
    return s;
  }

  function viewCorrections(s, clusterSize) {
    s.viewScales = {};
    s.viewSkewWarning = false;
    if (s.viewCount < 3 || clusterSize < 2) return;
    var planTarget = s.isVehicleMultiView ? s.wideW : s.primary.w, elevH = s.elevH;
    var planTolerance = s.viewCount >= 4 ? 0.03 : 0.12;
    s.significant.forEach(function (v) {
      if (v === s.primary) return;
      var layer = 'VIEW_' + (v.index + 1), isLast = v.index === s.viewCount - 1;
      var isPlan = v.isPlanLike || (isLast && v.w >= 0.65 * s.wideW && Math.abs(v.h - elevH) > planTolerance * elevH);
      var ratio = null, elevation = false;
      if (isPlan) ratio = planTarget / Math.max(v.w, 1);
      else if (Math.abs(v.h - elevH) <= 0.25 * elevH) { ratio = elevH / Math.max(v.h, 1); elevation = true; }
      var factor = null;
      if (ratio !== null && ratio >= 0.7 && ratio <= 1.4 && Math.abs(ratio - 1) > 0.015) {
        factor = round(ratio, 6);
        s.viewScales[layer] = factor;
      }
      if (elevation && v.w >= 0.75 * s.wideW && Math.abs(v.w * (factor === null ? 1 : factor) - s.primary.w) > 0.05 * s.primary.w) {
        s.viewSkewWarning = true;
      }
    });
  }

  function sheetClasses(s, nonPlan) {
    function any(key) { return s.significant.some(function (v) { return v[key]; }); }
    s.hasLegsHint = s.primary.hasLegsHint || any('isPedestalTable') || any('isLeggedTable') || any('isFourLegStance');
    s.isPedestalTable = any('isPedestalTable');
    s.isFourLegStance = any('isFourLegStance');
    s.isSofaOrUpholstered = any('isSofaOrUpholstered');
    s.isSeatingProfile = any('isSeatingProfile');
    s.isLeggedTable = any('isLeggedTable') && !s.isSofaOrUpholstered;
    s.isPlanOnly = s.viewCount === 1 && s.views[0].isPlanLike && nonPlan.length === 0;
  }

  // ---- file-name keywords --------------------------------------------------------
  function normaliseHint(hint) {
    return String(hint || '').replace(/([a-z])(?=[A-Z])/g, '$1 ').toLowerCase()
      .replace(/[_-]+/g, ' ').replace(/\s+/g, ' ');
  }

  function escapeRegExp(text) { return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); }

  // The keyword bonus of an entry for a normalised hint, or 0 without a match.
  function keywordBonus(entry, hint) {
    if (!hint) return 0;
    for (var i = 0; i < entry.keywords.length; i++) {
      var word = entry.keywords[i];
      if (new RegExp('(^|[^a-z])' + escapeRegExp(word) + 's?([^a-z]|$)').test(hint)) return -2.8 - 0.05 * word.length;
    }
    return 0;
  }

  // ---- scoring -------------------------------------------------------------------
  function multiViewPenalty(entry, s) {
    var wide = Math.max(entry.widthM, entry.depthM), narrow = Math.min(entry.widthM, entry.depthM);
    var wideAspect = wide / entry.heightM, narrowAspect = narrow / entry.heightM;
    var widthRatio = wide / Math.max(narrow, 0.01), maxAspect = Math.max(wideAspect, widthRatio), penalty = 0;
    if (maxAspect > 1.38 * s.maxViewAspect) penalty += 0.9 * Math.abs(Math.log(maxAspect / s.maxViewAspect));
    if (s.widthRatio >= 1.25) {
      penalty += 0.55 * Math.abs(Math.log(s.wideAspect / wideAspect)) + 0.55 * Math.abs(Math.log(s.narrowAspect / narrowAspect)) +
        0.45 * Math.abs(Math.log(s.widthRatio / widthRatio));
    }
    return penalty;
  }

  function categoryAdjustment(entry, s, matched) {
    var adj = 0, cat = entry.category;
    if (cat === 'vehicle') {
      if (s.isVehicleMultiView) adj -= 0.55;
      else if (!matched && (s.viewCount >= 3 || s.maxViewAspect < 2.65)) adj += 1.8;
    }
    if (matched) return adj;
    if (s.isPedestalTable) return adj + (entry.isPedestal ? -0.75 : cat === 'tables' ? -0.35 : 0.45);
    if (s.isLeggedTable) return adj + (cat === 'tables' ? -0.45 : cat === 'seating' ? 0 : 0.3);
    if (s.isSofaOrUpholstered && s.wideViewCount >= 2 && s.narrowViewCount >= 1) {
      return adj + (cat === 'seating' && entry.widthM >= 1.35 ? -0.65 : cat === 'tables' ? 0.45 : 0);
    }
    if (s.isSeatingProfile) {
      if (cat === 'seating') {
        adj -= 0.4;
        if (s.isFourLegStance) adj += entry.isFourLegChair ? -0.28 : entry.id === 'office-chair' ? 0.25 : 0;
      } else if (cat === 'bedroom' || cat === 'sanitary') adj += 0.35;
    }
    return adj;
  }

  var VIEW_PENALTY = { front: 0, side: 0.14, plan: 0.22 };

  function bestEntry(s, hint) {
    var views = s.isPlanOnly ? ['plan', 'front', 'side'] : ['front', 'side'];
    var best = { entry: ARCHETYPES[0], view: 'front', score: Infinity };
    ARCHETYPES.forEach(function (entry) {
      var bonus = keywordBonus(entry, hint), matched = bonus !== 0;
      var fixed = bonus + (!matched && s.viewCount >= 3 ? multiViewPenalty(entry, s) : 0) + categoryAdjustment(entry, s, matched);
      views.forEach(function (view) {
        var spans = viewDimensions(entry, view);
        var score = Math.abs(Math.log(s.primary.aspect / (spans.spanXM / spans.spanYM))) + VIEW_PENALTY[view] +
          (s.hasLegsHint === entry.hasLegs ? -0.1 : 0.1) + fixed;
        if (score < best.score) best = { entry: entry, view: view, score: score };
      });
    });
    return best;
  }

  function inferMeterDimensions(drawing, hintName) {
    var s = analyseSheet(drawing), best = bestEntry(s, normaliseHint(hintName));
    var entry = best.entry, spans = viewDimensions(entry, best.view), primary = s.primary;
    var m = entry.anchor === 'width' ? spans.spanXM / primary.w : spans.spanYM / primary.h;
    if (s.sheet.spanX * m < 0.1) m = 0.1 / s.sheet.spanX;
    else if (s.sheet.spanX * m > 15) m = 15 / s.sheet.spanX;
    return {
      source: 'estimated',
      basis: 'reference-size preset',
      unit: 'm',
      insunits: 6,
      archetypeId: entry.id,
      archetypeName: entry.name,
      category: entry.category,
      view: best.view,
      widthM: round(s.sheet.spanX * m, 4),
      heightM: round(s.sheet.spanY * m, 4),
      viewWidthM: round(primary.w * m, 4),
      viewHeightM: round(primary.h * m, 4),
      metersPerPixel: m,
      viewScales: s.viewScales,
      viewSkewWarning: s.viewSkewWarning,
      originX: s.sheet.minX,
      originY: s.sheet.maxY
    };
  }

  // ---- four-view reconciliation -----------------------------------------------------
  function exactBox(bounds, layer, fallback) {
    var b = bounds && (typeof bounds.get === 'function' ? bounds.get(layer) : Object.prototype.hasOwnProperty.call(bounds, layer) ? bounds[layer] : null);
    return b || fallback;
  }

  function median(values) {
    var v = values.slice().sort(function (a, b) { return a - b; }), mid = v.length >> 1;
    return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
  }

  function sharedViewDimensions(drawing, bounds) {
    var dims = drawing.dimensions, boxes = drawing.boxes || [];
    if (!dims || dims.source !== 'estimated' || boxes.length !== 4) return null;
    var factors = dims.viewScales || {};
    var views = boxes.map(function (box, i) {
      var layer = 'VIEW_' + (i + 1), b = exactBox(bounds, layer, box), f = factors[layer] || 1;
      return { index: i, layer: layer, box: b, cx: (b.minX + b.maxX) / 2, cy: (b.minY + b.maxY) / 2,
        across: (b.maxX - b.minX) * f, up: (b.maxY - b.minY) * f };
    });
    var byY = stableSort(views, function (a, b) { return a.cy < b.cy; });
    var byX = function (a, b) { return a.cx < b.cx; };
    var top = stableSort(byY.slice(0, 2), byX), bottom = stableSort(byY.slice(2), byX);
    var tl = top[0], tr = top[1], bl = bottom[0], br = bottom[1];
    if (!(tl.cx < tr.cx && bl.cx < br.cx && tl.cy < bl.cy && tr.cy < br.cy)) return null;
    if (views.some(function (v) { return !(v.across > 0 && isFinite(v.across) && v.up > 0 && isFinite(v.up)); })) return null;
    var front = tl, plan = br;
    var trOff = Math.abs(Math.log(tr.across / front.across)), blOff = Math.abs(Math.log(bl.across / front.across));
    var back = trOff < blOff ? tr : bl, side = back === tr ? bl : tr;
    var frontWidth = (front.across + back.across) / 2, depth = side.across, planAspect = plan.across / plan.up;
    var rotated = Math.abs(Math.log(planAspect / (depth / frontWidth))) < Math.abs(Math.log(planAspect / (frontWidth / depth)));
    var axesOf = new Map([[front, ['width', 'height']], [back, ['width', 'height']], [side, ['depth', 'height']],
      [plan, rotated ? ['depth', 'width'] : ['width', 'depth']]]);
    var shown = { width: [], depth: [], height: [] };
    views.forEach(function (v) {
      var axes = axesOf.get(v);
      shown[axes[0]].push(v.across);
      shown[axes[1]].push(v.up);
    });
    var targets = { width: median(shown.width), depth: median(shown.depth), height: median(shown.height) };
    var scales = {};
    views.forEach(function (v) {
      var axes = axesOf.get(v);
      scales[v.layer] = { x: targets[axes[0]] / (v.box.maxX - v.box.minX), y: targets[axes[1]] / (v.box.maxY - v.box.minY) };
    });
    return { axes: views.map(function (v) { return axesOf.get(v).slice(); }), targets: targets, scales: scales };
  }

  return {
    ARCHETYPES: ARCHETYPES,
    viewDimensions: viewDimensions,
    inferMeterDimensions: inferMeterDimensions,
    sharedViewDimensions: sharedViewDimensions,
    keywordBonus: function (entry, hintName) { return keywordBonus(entry, normaliseHint(hintName)); }
  };
}

if (typeof module !== 'undefined' && module.exports) {
  var veltoHypot = require('./geometry.js').veltoHypot;
  module.exports = { createVeltoArchetypes: createVeltoArchetypes };
} else if (typeof self !== 'undefined') self.VeltoArchetypes = createVeltoArchetypes();
