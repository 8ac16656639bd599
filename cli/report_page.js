'use strict';
// The folder page's script: the filter and the search over the list, and the view of one pair
// (#pair=PATH). Every name and text it shows comes from the page's own elements and goes back
// in as text (textContent), never as markup. The pictures are the entries' data- attributes,
// paths below the report folder.
(() => {
  const $ = (id) => document.getElementById(id);
  const make = (tag, className) => {
    const node = document.createElement(tag);
    if (className) node.className = className;
    return node;
  };
  const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

  const list = $('list');
  const entries = [...document.querySelectorAll('.entry')];
  const filterBar = document.querySelector('.filters');
  const statusBoxes = [...filterBar.querySelectorAll('input[type=checkbox]')];
  const search = $('search');
  const passedBlock = $('passed');
  filterBar.hidden = false;

  function applyFilter() {
    const shown = new Set(statusBoxes.filter((box) => box.checked).map((box) => box.value));
    const words = search.value.trim().toLowerCase();
    let passedShown = 0;
    for (const entry of entries) {
      entry.hidden = !shown.has(entry.dataset.status) ||
          (words !== '' && !entry.dataset.path.toLowerCase().includes(words));
      if (!entry.hidden && entry.dataset.status === 'passed') passedShown++;
    }
    if (passedBlock) {
      passedBlock.hidden = passedShown === 0;
      if (words !== '' && passedShown > 0) passedBlock.open = true;
    }
    sharpenAll();
  }
  // A thumbnail drawn smaller than its picture is smoothed, so that a thin changed line still
  // shows in it; one drawn at 2x or more keeps its pixels square, as the view does.
  const thumbnails = [...document.querySelectorAll('.images img')];
  function sharpen(thumbnail) {
    const scale = thumbnail.naturalWidth > 0
      ? Math.min(thumbnail.clientWidth / thumbnail.naturalWidth,
                 thumbnail.clientHeight / thumbnail.naturalHeight)
      : 0;
    thumbnail.classList.toggle('pixelated', scale >= 2);
  }
  const sharpenAll = () => thumbnails.forEach(sharpen);
  for (const thumbnail of thumbnails) {
    thumbnail.addEventListener('load', () => sharpen(thumbnail));
    if (thumbnail.complete) sharpen(thumbnail);
  }
  if (passedBlock) passedBlock.addEventListener('toggle', sharpenAll);

  for (const box of statusBoxes) box.addEventListener('change', applyFilter);
  search.addEventListener('input', applyFilter);

  const viewer = make('section');
  viewer.id = 'viewer';
  viewer.hidden = true;
  viewer.setAttribute('aria-label', 'one pair');
  viewer.innerHTML = `
<div class="bar">
<a href="#" id="back">&larr; List (Esc)</a>
<button type="button" id="prev" title="the previous entry: k or left arrow">&lsaquo; Previous</button>
<button type="button" id="next" title="the next entry: j or right arrow">Next &rsaquo;</button>
<span id="position"></span>
<span class="title" id="title"><span class="badge" id="badge"></span><span id="name"></span></span>
</div>
<p class="why" id="why"></p>
<div class="bar">
<span class="modes" role="radiogroup" aria-label="mode">
<label><input type="radio" name="mode" value="diff"> Diff (1)</label>
<label><input type="radio" name="mode" value="slide"> Slide (2)</label>
<label><input type="radio" name="mode" value="two"> 2-up (3)</label>
<label><input type="radio" name="mode" value="blend"> Blend (4)</label>
<label><input type="radio" name="mode" value="toggle"> Toggle (5)</label>
</span>
<label id="slideControl">Divider <input type="range" id="slide" min="0" max="100" value="50"></label>
<label id="blendControl">Current <input type="range" id="blend" min="0" max="100" value="50"> <output id="blendValue"></output></label>
<button type="button" id="flip" title="flip: t">Flip (t)</button>
<label><input type="checkbox" id="boxes" checked> Boxes (b)</label>
<button type="button" id="zoomIn" title="zoom in: +">+</button>
<button type="button" id="zoomOut" title="zoom out: -">&minus;</button>
<button type="button" id="fit" title="fit: 0">Fit (0)</button>
<span id="zoomText"></span>
</div>
<div class="stage" id="stage" tabindex="0" aria-label="pictures: the wheel or + and - zoom, dragging pans"></div>
<div id="figures"></div>`;
  list.after(viewer);
  const stage = $('stage');

  // What the view shows: one entry in one mode, the picture at (x, y) in the panes scaled by z
  // (screen pixels per picture pixel); the divider and the blend in percent. Until the reviewer
  // zooms or pans (zoomed) each mode fits the picture to its panes; after, the zoom and the
  // place stay across the modes and both sides of 2-up follow them.
  const state = {
    entry: null, mode: 'diff', width: 0, height: 0, z: 1, x: 0, y: 0, zoomed: false,
    slide: 50, blend: 50, flipped: false, boxes: true, pointer: null,
  };
  let panes = [];

  function boxesOf(entry) {
    const text = entry.dataset.boxes || '';
    return text === '' ? [] : text.split(';').map((box) => box.split(',').map(Number));
  }

  // Each pane's layers, bottom first: the picture's URL (empty where there is none) and its name.
  function panesFor(mode, data) {
    const baseline = {src: data.baseline, tag: 'baseline'};
    const current = {src: data.current, tag: 'current'};
    switch (mode) {
      case 'slide': return [[current, {...baseline, clip: true}]];
      case 'two': return [[baseline], [current]];
      case 'blend': return [[baseline, {...current, blend: true}]];
      case 'toggle': return [[state.flipped ? current : baseline]];
      default: return [[data.highlight ? {src: data.highlight, tag: 'highlight'}
                                       : {src: data.difference, tag: 'difference'}]];
    }
  }

  function onPictureLoad(event) {
    if (state.width > 0) return;
    state.width = event.target.naturalWidth;
    state.height = event.target.naturalHeight;
    fit();
  }

  // What a pane shows where a picture is not there: a pair in error is not drawn at all.
  function absentText(tags) {
    return state.entry.dataset.status === 'error'
      ? 'not drawn: the pair could not be compared'
      : 'no ' + tags.join(' or ') + ' picture in this report';
  }

  function buildPane(layers) {
    const pane = make('div', 'pane');
    const absent = layers.filter((layer) => !layer.src).map((layer) => layer.tag);
    // With no picture at all one note says so; notes of two layers would be drawn over each other.
    if (absent.length === layers.length) {
      const note = make('div', 'note');
      note.textContent = absentText(absent);
      pane.append(note);
    }
    for (const layer of layers) {
      const box = make('div', 'layer');
      if (layer.src) {
        const picture = new Image();
        picture.alt = layer.tag;
        picture.draggable = false;
        picture.addEventListener('load', onPictureLoad);
        picture.src = layer.src;
        box.append(picture);
      } else if (absent.length < layers.length) {
        const note = make('div', 'note');
        note.textContent = absentText([layer.tag]);
        box.append(note);
      }
      if (layer.clip) box.dataset.clip = '';
      if (layer.blend) box.dataset.blend = '';
      pane.append(box);
    }
    const boxes = make('div', 'layer boxes');
    const tag = make('div', 'tag');
    tag.textContent = layers.map((layer) => layer.tag).reverse().join(' | ');
    pane.append(boxes, tag);
    let divider = null;
    if (layers.some((layer) => layer.clip)) {
      divider = make('div', 'divider');
      divider.addEventListener('pointerdown', (event) => dragDivider(event, pane, divider));
      pane.append(divider);
    }
    pane.addEventListener('wheel', (event) => {
      event.preventDefault();
      const rect = pane.getBoundingClientRect();
      zoomAt(event.clientX - rect.left, event.clientY - rect.top, Math.pow(2, -event.deltaY / 300));
    }, {passive: false});
    pane.addEventListener('pointerdown', (event) => pan(event, pane));
    pane.addEventListener('pointermove', (event) => {
      const rect = pane.getBoundingClientRect();
      state.pointer = {x: event.clientX - rect.left, y: event.clientY - rect.top};
    });
    return {pane, boxes, divider};
  }

  function build() {
    panes = panesFor(state.mode, state.entry.dataset).map(buildPane);
    stage.replaceChildren(...panes.map((one) => one.pane));
    for (const radio of viewer.querySelectorAll('input[name=mode]')) {
      radio.checked = radio.value === state.mode;
    }
    $('slideControl').hidden = state.mode !== 'slide';
    $('blendControl').hidden = state.mode !== 'blend';
    if (state.zoomed) {
      render();
    } else {
      fit();
    }
  }

  function render() {
    const transform = `translate(${state.x}px, ${state.y}px) scale(${state.z})`;
    stage.classList.toggle('pixelated', state.z >= 2);
    const boxes = state.entry ? boxesOf(state.entry) : [];
    for (const {pane, boxes: layer, divider} of panes) {
      for (const picture of pane.querySelectorAll('img')) {
        if (state.width > 0) {
          picture.style.width = state.width + 'px';
          picture.style.height = state.height + 'px';
        }
        picture.style.transform = transform;
      }
      for (const clipped of pane.querySelectorAll('[data-clip]')) {
        clipped.style.clipPath = `inset(0 ${100 - state.slide}% 0 0)`;
      }
      for (const blended of pane.querySelectorAll('[data-blend]')) {
        blended.style.opacity = String(state.blend / 100);
      }
      if (divider) divider.style.left = state.slide + '%';
      layer.hidden = !state.boxes;
      layer.replaceChildren(...boxes.map(([x, y, width, height], k) => {
        const box = make('div', k === 0 ? 'box bounds' : 'box');
        box.style.left = state.x + x * state.z + 'px';
        box.style.top = state.y + y * state.z + 'px';
        box.style.width = Math.max(2, width * state.z) + 'px';
        box.style.height = Math.max(2, height * state.z) + 'px';
        return box;
      }));
    }
    $('zoomText').textContent = Math.round(state.z * 100) + ' %';
    $('blendValue').textContent = state.blend + ' %';
  }

  // The whole picture in the first pane, at a whole scale from 2x up so that pixels stay square.
  function fit() {
    state.zoomed = false;
    if (panes.length === 0 || state.width === 0) {
      render();
      return;
    }
    const rect = panes[0].pane.getBoundingClientRect();
    let z = Math.min(rect.width / state.width, rect.height / state.height);
    if (!(z > 0)) z = 1;
    if (z >= 2) z = Math.floor(z);
    state.z = z;
    state.x = Math.round((rect.width - state.width * z) / 2);
    state.y = Math.round((rect.height - state.height * z) / 2);
    render();
  }

  // Zooms by factor keeping the picture's point under (px, py), in pane pixels, where it is.
  function zoomAt(px, py, factor) {
    const z = clamp(state.z * factor, 1 / 64, 256);
    state.x = px - (px - state.x) * z / state.z;
    state.y = py - (py - state.y) * z / state.z;
    state.z = z;
    state.zoomed = true;
    render();
  }

  function zoomKey(factor) {
    if (panes.length === 0) return;
    const rect = panes[0].pane.getBoundingClientRect();
    const at = state.pointer || {x: rect.width / 2, y: rect.height / 2};
    zoomAt(at.x, at.y, factor);
  }

  // Keeps the pointer's moves coming to element while a button is down, where the browser can.
  function capture(element, event) {
    try {
      element.setPointerCapture(event.pointerId);
    } catch (error) {
      // A pointer the browser does not track (a synthetic event): the moves still come.
    }
  }

  function pan(event, pane) {
    if (event.button !== 0) return;
    let last = {x: event.clientX, y: event.clientY};
    capture(pane, event);
    pane.classList.add('dragging');
    const move = (moved) => {
      state.x += moved.clientX - last.x;
      state.y += moved.clientY - last.y;
      last = {x: moved.clientX, y: moved.clientY};
      state.zoomed = true;
      render();
    };
    const end = () => {
      pane.classList.remove('dragging');
      pane.removeEventListener('pointermove', move);
      pane.removeEventListener('pointerup', end);
      pane.removeEventListener('pointercancel', end);
    };
    pane.addEventListener('pointermove', move);
    pane.addEventListener('pointerup', end);
    pane.addEventListener('pointercancel', end);
  }

  function dragDivider(event, pane, divider) {
    event.stopPropagation();
    capture(divider, event);
    const move = (moved) => {
      const rect = pane.getBoundingClientRect();
      state.slide = clamp(Math.round((moved.clientX - rect.left) / rect.width * 100), 0, 100);
      $('slide').value = String(state.slide);
      render();
    };
    const end = () => {
      divider.removeEventListener('pointermove', move);
      divider.removeEventListener('pointerup', end);
      divider.removeEventListener('pointercancel', end);
    };
    divider.addEventListener('pointermove', move);
    divider.addEventListener('pointerup', end);
    divider.addEventListener('pointercancel', end);
  }

  function setMode(mode) {
    state.mode = mode;
    if (state.entry) build();
  }

  function flip() {
    state.flipped = !state.flipped;
    setMode('toggle');
  }

  // The entry after (step 1) or before (step -1) the one shown, among those the filter shows.
  function step(direction) {
    let at = entries.indexOf(state.entry);
    do {
      at += direction;
    } while (at >= 0 && at < entries.length && entries[at].hidden);
    if (at >= 0 && at < entries.length) location.hash = '#' + entries[at].dataset.key;
  }

  const decoded = (text) => {
    try {
      return decodeURIComponent(text);
    } catch (error) {
      return text;
    }
  };

  // Opens the entry the URL's fragment names, or goes back to the list.
  function show() {
    const key = decoded(location.hash.slice(1));
    const entry = key.startsWith('pair=') ? entries.find((one) => decoded(one.dataset.key) === key)
                                          : undefined;
    document.body.classList.toggle('viewing', entry !== undefined);
    if (entry === undefined) {
      const was = state.entry;
      state.entry = null;
      viewer.hidden = true;
      list.hidden = false;
      sharpenAll();
      if (was) {
        // Back on the list at the entry just seen, the passed ones unfolded if it is one of them.
        if (passedBlock && passedBlock.contains(was)) passedBlock.open = true;
        was.querySelector('a.open').focus();
      }
      return;
    }
    if (entry !== state.entry) {
      state.entry = entry;
      state.width = Number(entry.dataset.width) || 0;
      state.height = Number(entry.dataset.height) || 0;
      state.flipped = false;
      state.zoomed = false;
    }
    list.hidden = true;
    viewer.hidden = false;
    $('title').dataset.status = entry.dataset.status;
    $('badge').textContent = entry.dataset.status;
    $('name').textContent = entry.dataset.path;
    const why = entry.querySelector('.why');
    $('why').textContent = why ? why.textContent : '';
    $('figures').replaceChildren(...[...entry.querySelectorAll(':scope > table, :scope > .files')]
        .map((part) => part.cloneNode(true)));
    const shown = entries.filter((one) => !one.hidden);
    const place = shown.indexOf(entry);
    $('position').textContent = place >= 0 ? `${place + 1} of ${shown.length}` : '';
    build();
    stage.focus({preventScroll: true});
  }

  for (const radio of viewer.querySelectorAll('input[name=mode]')) {
    radio.addEventListener('change', () => setMode(radio.value));
  }
  $('slide').addEventListener('input', () => {
    state.slide = Number($('slide').value);
    render();
  });
  $('blend').addEventListener('input', () => {
    state.blend = Number($('blend').value);
    render();
  });
  $('boxes').addEventListener('change', () => {
    state.boxes = $('boxes').checked;
    render();
  });
  $('flip').addEventListener('click', flip);
  $('prev').addEventListener('click', () => step(-1));
  $('next').addEventListener('click', () => step(1));
  $('zoomIn').addEventListener('click', () => zoomKey(1.25));
  $('zoomOut').addEventListener('click', () => zoomKey(0.8));
  $('fit').addEventListener('click', fit);

  const keys = {
    j: () => step(1), ArrowRight: () => step(1), k: () => step(-1), ArrowLeft: () => step(-1),
    Escape: () => { location.hash = '#'; },
    '+': () => zoomKey(1.25), '=': () => zoomKey(1.25), '-': () => zoomKey(0.8), '0': fit,
    '1': () => setMode('diff'), '2': () => setMode('slide'), '3': () => setMode('two'),
    '4': () => setMode('blend'), '5': () => setMode('toggle'), t: flip,
    b: () => {
      state.boxes = !state.boxes;
      $('boxes').checked = state.boxes;
      render();
    },
  };
  document.addEventListener('keydown', (event) => {
    if (viewer.hidden || event.ctrlKey || event.metaKey || event.altKey) return;
    const target = event.target;
    // The search box takes every key; a slider or a radio button its arrows.
    if (target instanceof HTMLInputElement &&
        (target.type === 'search' || event.key.startsWith('Arrow'))) {
      return;
    }
    const action = keys[event.key];
    if (action) {
      event.preventDefault();
      action();
    }
  });
  window.addEventListener('hashchange', show);
  window.addEventListener('resize', () => {
    sharpenAll();
    if (state.entry && !state.zoomed) fit();
  });
  applyFilter();
  show();
})();
