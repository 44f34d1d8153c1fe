// The page's side of the web toolkit (an emscripten JavaScript library): the window's
// elements, their events, the keyboard's Escape state, the loop's sleep and the pictures.
//
// The window is a <main> element laid out by the page's style sheet: its caption as the
// heading, the picture, then a row for each slider (its axis, the slider, its angle) and a
// row with the Pause / Play button and the live region that reads out the title.
//
// The picture is drawn at the device's resolution: the canvas holds as many pixels as the
// device shows of its box (which follows the page's layout, the device pixel ratio and the
// browser's zoom), and the program draws the largest picture that fits, centred on black.
//
// The loop's sleep is the page's own: while the animation is paused or the page is hidden
// no timer runs and the loop waits; Play, or the page shown again, starts a whole sleep anew.
// Paused, a slider event still runs the loop for as long as it takes to show the picture of
// the angles read, and a change of the canvas's size draws the picture shown again.

var PageLibrary = {
  $Page__deps: ['$callUserCallback'],
  $Page: {
    main: null,
    canvas: null,
    context: null,
    image: null,
    observer: null,
    ratioQuery: null,
    deviceWidth: 0,
    deviceHeight: 0,
    sliders: {},
    status: null,
    pause: null,
    caption: '',
    escapeHeld: false,
    listening: false,
    pictures: 0,

    // The loop's sleep: the callback that ends it, its length, its timer, and whether a slider
    // event is due (a pause does not hold the loop then).
    wake: null,
    sleepMs: 0,
    timer: null,
    due: false,
    paused: false,

    // The live region reads out the title, but none of the titles of a drag or of a key press
    // (held or not): the event of the thumb let go brings the final angles, read out once.
    dragging: 0,  // the number of the slider the pointer holds, 0 for none
    keyHeld: false,

    // Steps of the slider keys, as a desktop slider takes them: a single step of 1, a page
    // of 10; Home and End go to the ends.
    keySteps: {ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1, PageUp: 10, PageDown: -10},
    isSliderKey: function(key) {
      return key in Page.keySteps || key === 'Home' || key === 'End';
    },

    raise: function(control) {
      _polyhedra_raise(control);
      if (control in Page.sliders) {
        Page.due = true;
        Page.arm();
      }
    },

    sleep: function(milliseconds, wakeUp, due) {
      Page.wake = wakeUp;
      Page.sleepMs = milliseconds;
      Page.due = due;
      Page.arm();
    },
    // Starts the sleep's timer, unless the loop is held or already timed.
    arm: function() {
      if (!Page.wake || Page.timer !== null || (Page.paused && !Page.due) || document.hidden) {
        return;
      }
      Page.timer = setTimeout(Page.ring, Page.sleepMs);
    },
    disarm: function() {
      if (Page.timer === null) return;
      clearTimeout(Page.timer);
      Page.timer = null;
    },
    // Ends the sleep now: the loop runs on until its next sleep.
    ring: function() {
      Page.timer = null;
      var wakeUp = Page.wake;
      Page.wake = null;
      if (wakeUp) callUserCallback(wakeUp);
    },
    setPaused: function(paused) {
      Page.paused = paused;
      Page.pause.textContent = paused ? 'Play' : 'Pause';
      if (paused) Page.disarm(); else Page.arm();
    },
    onVisibility: function() {
      if (document.hidden) Page.disarm(); else Page.arm();
    },

    // Escape's state, as far as the page can know it: held from its key going down to its key
    // coming up, and never while the page does not have the keyboard. A held loop is woken
    // to see it.
    onKey: function(event) {
      // A slider key let go wherever the focus went ends the press.
      if (event.type === 'keyup' && Page.isSliderKey(event.key)) Page.keyHeld = false;
      if (event.key !== 'Escape') return;
      Page.escapeHeld = event.type === 'keydown';
      if (Page.escapeHeld && Page.wake && Page.timer === null) Page.ring();
    },
    onBlur: function() {
      Page.escapeHeld = Page.keyHeld = false;
    },
    // The end of a drag (or of a click) is the slider's event too, moved or not.
    onRelease: function() {
      var number = Page.dragging;
      if (!number) return;
      Page.dragging = 0;
      Page.raise(number);
    },
    listen: function(on) {
      var method = on ? 'addEventListener' : 'removeEventListener';
      window[method]('keydown', Page.onKey, true);
      window[method]('keyup', Page.onKey, true);
      window[method]('blur', Page.onBlur);
      window[method]('pointerup', Page.onRelease, true);
      window[method]('pointercancel', Page.onRelease, true);
      document[method]('visibilitychange', Page.onVisibility);
      Page.listening = on;
    },

    // Puts `title` in the live region, unless a thumb is held.
    announce: function(title) {
      if (Page.dragging || Page.keyHeld || !Page.status) return;
      if (Page.status.textContent !== title) Page.status.textContent = title;
    },

    // The slider's angle beside it, and as assistive technology reads it out.
    showValue: function(slider) {
      var degrees = Number(slider.value);
      slider.nextElementSibling.textContent = degrees + '\u00b0';
      slider.setAttribute('aria-valuetext', UTF8ToString(_polyhedra_slider_value_text(degrees)));
    },

    onSliderKey: function(event, slider, number) {
      if (!Page.isSliderKey(event.key) || event.altKey || event.ctrlKey || event.metaKey) return;
      event.preventDefault();  // the browser's own steps differ: its page is a tenth of the range
      Page.keyHeld = true;
      var minimum = Number(slider.min), maximum = Number(slider.max), value = Number(slider.value);
      var to = event.key === 'Home' ? minimum : event.key === 'End' ? maximum
             : Math.min(maximum, Math.max(minimum, value + Page.keySteps[event.key]));
      if (to === value) return;
      slider.value = String(to);
      Page.showValue(slider);
      Page.raise(number);
    },

    // The device pixels of the canvas's box, from the layout: as the browser snaps the box to
    // device pixels, for the first picture and for browsers whose observers do not say.
    measure: function() {
      var r = Page.canvas.getBoundingClientRect(), ratio = window.devicePixelRatio || 1;
      Page.deviceWidth = Math.max(1, Math.round(r.right * ratio) - Math.round(r.left * ratio));
      Page.deviceHeight = Math.max(1, Math.round(r.bottom * ratio) - Math.round(r.top * ratio));
    },
    // The observer's count of device pixels is taken where it agrees with the layout's to a
    // pixel: an emulated device pixel ratio (DevTools) leaves it in CSS pixels.
    onResize: function(entries) {
      if (!Page.canvas) return;
      Page.measure();
      var size = entries[0].devicePixelContentBoxSize;
      if (!size || !size[0]) return;
      var width = size[0].inlineSize, height = size[0].blockSize;
      if (Math.abs(width - Page.deviceWidth) <= 1 && Math.abs(height - Page.deviceHeight) <= 1) {
        Page.deviceWidth = Math.max(1, width);
        Page.deviceHeight = Math.max(1, height);
      }
      Page.repaintIfPaused();
    },
    // A change of the device pixel ratio (browser zoom, another screen) changes the box's
    // device pixels; so does a change of the box, which the observer reports.
    watchRatio: function() {
      if (Page.ratioQuery) Page.ratioQuery.removeEventListener('change', Page.onRatio);
      Page.ratioQuery = null;
      if (!Page.canvas) return;
      Page.ratioQuery = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      Page.ratioQuery.addEventListener('change', Page.onRatio);
    },
    onRatio: function() {
      Page.measure();
      Page.watchRatio();
      Page.repaintIfPaused();
    },
    // Paused, no picture is coming: the one shown is drawn again at the box's new size.
    repaintIfPaused: function() {
      var canvas = Page.canvas;
      if (!canvas || !Page.paused || document.hidden || Page.pictures === 0) return;
      if (canvas.width === Page.deviceWidth && canvas.height === Page.deviceHeight) return;
      callUserCallback(_polyhedra_repaint);
    },
    // Makes the canvas as large as its box on the device, black; true when it was not.
    fitCanvas: function() {
      var canvas = Page.canvas;
      if (canvas.width === Page.deviceWidth && canvas.height === Page.deviceHeight) return false;
      canvas.width = Page.deviceWidth;
      canvas.height = Page.deviceHeight;
      Page.context.fillStyle = '#000';
      Page.context.fillRect(0, 0, canvas.width, canvas.height);
      return true;
    },

    // An element of class `className` holding `text` and no more.
    element: function(tag, className, text) {
      var made = document.createElement(tag);
      if (className) made.className = className;
      if (text !== undefined) made.textContent = text;
      return made;
    },
    // A hidden paragraph that other elements point to for their description.
    description: function(id, text) {
      var said = Page.element('p', 'visually-hidden', text);
      said.id = id;
      return said;
    },
  },

  page_check_canvas: function() {
    return document.createElement('canvas').getContext('2d') ? 1 : 0;
  },

  page_open_window: function(caption) {
    if (!document.body) return 0;
    // The window takes the place of the text shown while loading, or of the notice of an end
    // when the toolkit starts again.
    document.querySelectorAll('main.ended, main.loading').forEach(function(gone) {
      gone.remove();
    });
    var main = Page.element('main', 'window');
    Page.caption = UTF8ToString(caption);
    var controls = Page.element('div', 'controls');
    var status = Page.element('div', 'status');
    var pause = Page.element('button', 'pause');
    pause.type = 'button';
    pause.addEventListener('click', function() { Page.setPaused(!Page.paused); });
    var live = Page.element('output');
    live.setAttribute('aria-live', 'polite');
    status.append(pause, live);
    controls.append(status, Page.element('p', 'hint', 'Hold Esc to end the page.'));
    main.append(Page.element('h1', '', Page.caption), controls);
    Page.main = main;
    Page.status = live;
    Page.pause = pause;
    Page.pictures = 0;
    // A visitor who asks for reduced motion gets the first picture, and Play.
    Page.setPaused(window.matchMedia('(prefers-reduced-motion: reduce)').matches);
    document.title = Page.caption;
    document.body.append(main);
    Page.listen(true);
    return 1;
  },

  page_create_canvas: function(name, description) {
    var canvas = Page.element('canvas', 'picture');
    var context = canvas.getContext('2d', {alpha: false});
    if (!context) return 0;
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-roledescription', 'animation');
    canvas.setAttribute('aria-label', UTF8ToString(name));
    canvas.setAttribute('aria-describedby', 'picture-description');
    ['mouseenter', 'mousemove', 'mouseleave', 'mousedown'].forEach(function(type) {
      canvas.addEventListener(type, function() { Page.raise(0); });
    });
    Page.main.insertBefore(canvas, Page.main.querySelector('.controls'));
    Page.main.append(Page.description('picture-description', UTF8ToString(description)));
    Page.canvas = canvas;
    Page.context = context;
    Page.measure();
    canvas.width = Page.deviceWidth;
    canvas.height = Page.deviceHeight;
    context.fillStyle = '#fff';  // white until the first picture
    context.fillRect(0, 0, canvas.width, canvas.height);
    if (typeof ResizeObserver === 'function') {
      Page.observer = new ResizeObserver(Page.onResize);
      try {
        Page.observer.observe(canvas, {box: 'device-pixel-content-box'});
      } catch (notThatBox) {
        Page.observer.observe(canvas);
      }
    } else {
      window.addEventListener('resize', Page.measure);
    }
    Page.watchRatio();
    return 1;
  },

  // The device pixels of the canvas's box: width, then height, at `size`.
  page_canvas_size: function(size) {
    HEAP32[size >> 2] = Page.deviceWidth;
    HEAP32[(size >> 2) + 1] = Page.deviceHeight;
  },

  page_create_slider: function(number, minimum, maximum, axis, name, description) {
    var slider = Page.element('input');
    slider.type = 'range';
    slider.min = String(minimum);
    slider.max = String(maximum);
    slider.step = '1';
    slider.value = String(minimum);
    slider.id = 'slider-' + number;
    slider.setAttribute('aria-label', UTF8ToString(name));
    if (!document.getElementById('slider-description')) {
      Page.main.append(Page.description('slider-description', UTF8ToString(description)));
    }
    slider.setAttribute('aria-describedby', 'slider-description');
    var label = Page.element('label', '', UTF8ToString(axis));
    label.htmlFor = slider.id;
    var row = Page.element('div', 'slider');
    // The angle is read out as the slider's value, so it is shown only.
    var degrees = Page.element('span', 'degrees');
    degrees.setAttribute('aria-hidden', 'true');
    row.append(label, slider, degrees);
    Page.showValue(slider);
    slider.addEventListener('input', function() {
      Page.showValue(slider);
      Page.raise(number);
    });
    slider.addEventListener('keydown', function(event) {
      Page.onSliderKey(event, slider, number);
    });
    // The end of a key press or of a drag is reported too, moved or not.
    slider.addEventListener('keyup', function(event) {
      if (!Page.isSliderKey(event.key)) return;
      Page.keyHeld = false;
      Page.raise(number);
    });
    slider.addEventListener('pointerdown', function(event) {
      if (event.button === 0) Page.dragging = number;
    });
    var controls = Page.main.querySelector('.controls');
    controls.insertBefore(row, controls.querySelector('.status'));
    Page.sliders[number] = slider;
    // The page stays at its top on a short screen.
    if (number === 1) slider.focus({preventScroll: true});
    return 1;
  },

  // Whether a picture may be drawn now: the first always, later ones only in a page that is
  // shown, while the animation runs or, paused, when the picture is to be `shown`.
  page_may_draw: function(shown) {
    return Page.pictures === 0 || (!document.hidden && (!Page.paused || shown)) ? 1 : 0;
  },

  // The picture `width` x `height` at `rgba`, of which the box `left`, `top`, `right`, `bottom`
  // changed, centred in the canvas.
  page_put_picture: function(rgba, width, height, left, top, right, bottom) {
    if (!Page.context) return;
    // A view of the program's buffer, made again only if the memory behind it has moved.
    var image = Page.image;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba ||
        image.width !== width || image.height !== height) {
      var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
      image = Page.image = new ImageData(bytes, width, height);
    }
    if (Page.fitCanvas() || Page.pictures === 0) {
      if (Page.pictures === 0) {  // black where the picture does not reach
        Page.context.fillStyle = '#000';
        Page.context.fillRect(0, 0, Page.canvas.width, Page.canvas.height);
      }
      left = top = 0;
      right = width;
      bottom = height;
    }
    var x = (Page.canvas.width - width) >> 1, y = (Page.canvas.height - height) >> 1;
    Page.context.putImageData(image, x, y, left, top, right - left, bottom - top);
    Page.pictures += 1;
  },

  page_slider_position: function(number) {
    var slider = Page.sliders[number];
    return slider ? Number(slider.value) : 0;
  },

  page_set_title: function(text) {
    var title = UTF8ToString(text);
    document.title = title;
    Page.announce(title);
  },

  page_escape_held: function() {
    return Page.escapeHeld ? 1 : 0;
  },

  page_sleep: function(milliseconds, due) {
    Asyncify.handleSleep(function(wakeUp) { Page.sleep(milliseconds, wakeUp, due !== 0); });
  },

  page_shut_down: function(ended) {
    if (Page.listening) Page.listen(false);
    if (Page.observer) Page.observer.disconnect();
    window.removeEventListener('resize', Page.measure);
    Page.observer = null;
    Page.canvas = null;
    Page.watchRatio();
    Page.disarm();
    Page.wake = null;
    if (Page.main) Page.main.remove();
    Page.main = Page.canvas = Page.context = Page.image = Page.status = Page.pause = null;
    Page.sliders = {};
    Page.dragging = 0;
    Page.keyHeld = Page.due = false;
    if (!ended) return;
    // The title no longer shows angles: there are none.
    document.title = Page.caption;
    var main = Page.element('main', 'ended');
    var restart = Page.element('button', '', 'Start again');
    restart.type = 'button';
    restart.addEventListener('click', function() { location.reload(); });
    var notice = Page.element('p', '', 'polyhedra has ended.');
    notice.id = 'ended-notice';
    restart.setAttribute('aria-describedby', notice.id);
    main.append(Page.element('h1', '', Page.caption), notice, restart);
    document.body.append(main);
    restart.focus({preventScroll: true});
  },
};

autoAddDeps(PageLibrary, '$Page');
mergeInto(LibraryManager.library, PageLibrary);
