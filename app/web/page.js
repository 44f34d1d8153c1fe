// The page's side of the web toolkit (an emscripten JavaScript library): the window's
// elements, their events, the keyboard's Escape state and the pictures.
//
// The window is a <main> element: its caption as the heading, then a client area of the
// window's size in which each control sits at the place the shell gives it. One picture pixel
// is a whole number of device pixels, so pictures are shown without blending.

var PageLibrary = {
  $Page: {
    main: null,
    client: null,
    context: null,
    image: null,
    sliders: {},
    status: null,
    escapeHeld: false,
    listening: false,

    // Steps of the slider keys, as a desktop slider takes them: a single step of 1, a page
    // of 10; Home and End go to the ends.
    keySteps: {ArrowRight: 1, ArrowUp: 1, ArrowLeft: -1, ArrowDown: -1, PageUp: 10, PageDown: -10},
    isSliderKey: function(key) {
      return key in Page.keySteps || key === 'Home' || key === 'End';
    },

    raise: function(control) {
      _polyhedra_raise(control);
    },

    // The size of one picture pixel in CSS pixels: a whole number of device pixels.
    fitToDevice: function() {
      if (!Page.main) return;
      var ratio = window.devicePixelRatio || 1;
      Page.main.style.setProperty('--unit', Math.max(1, Math.floor(ratio)) / ratio + 'px');
    },
    place: function(element, x, y, width, height) {
      element.style.left = 'calc(var(--unit) * ' + x + ')';
      element.style.top = 'calc(var(--unit) * ' + y + ')';
      element.style.width = 'calc(var(--unit) * ' + width + ')';
      element.style.height = 'calc(var(--unit) * ' + height + ')';
    },

    // Escape's state, as far as the page can know it: held from its key going down to its key
    // coming up, and never while the page does not have the keyboard.
    onKey: function(event) {
      if (event.key === 'Escape') Page.escapeHeld = event.type === 'keydown';
    },
    onBlur: function() {
      Page.escapeHeld = false;
    },
    listen: function(on) {
      var method = on ? 'addEventListener' : 'removeEventListener';
      window[method]('keydown', Page.onKey, true);
      window[method]('keyup', Page.onKey, true);
      window[method]('blur', Page.onBlur);
      window[method]('resize', Page.fitToDevice);
      Page.listening = on;
    },

    onSliderKey: function(event, slider, number) {
      if (!Page.isSliderKey(event.key) || event.altKey || event.ctrlKey || event.metaKey) return;
      event.preventDefault();  // the browser's own steps differ: its page is a tenth of the range
      var minimum = Number(slider.min), maximum = Number(slider.max), value = Number(slider.value);
      var to = event.key === 'Home' ? minimum : event.key === 'End' ? maximum
             : Math.min(maximum, Math.max(minimum, value + Page.keySteps[event.key]));
      if (to === value) return;
      slider.value = String(to);
      Page.raise(number);
    },
  },

  page_check_canvas: function() {
    return document.createElement('canvas').getContext('2d') ? 1 : 0;
  },

  page_open_window: function(width, height, caption) {
    if (!document.body) return 0;
    var main = document.createElement('main');
    var heading = document.createElement('h1');
    heading.textContent = UTF8ToString(caption);
    var client = document.createElement('div');
    client.className = 'client';
    var status = document.createElement('output');
    status.setAttribute('aria-live', 'polite');
    main.append(heading, client, status);
    Page.main = main;
    Page.client = client;
    Page.status = status;
    Page.fitToDevice();
    Page.place(client, 0, 0, width, height);
    client.style.position = 'relative';
    document.title = heading.textContent;
    document.body.append(main);
    Page.listen(true);
    return 1;
  },

  page_create_canvas: function(x, y, width, height) {
    var canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    var context = canvas.getContext('2d', {alpha: false});
    if (!context) return 0;
    context.fillStyle = '#fff';  // white until the first picture
    context.fillRect(0, 0, width, height);
    Page.place(canvas, x, y, width, height);
    ['mouseenter', 'mousemove', 'mouseleave', 'mousedown'].forEach(function(type) {
      canvas.addEventListener(type, function() { Page.raise(0); });
    });
    Page.client.append(canvas);
    Page.context = context;
    return 1;
  },

  page_create_slider: function(number, x, y, width, height, minimum, maximum) {
    var slider = document.createElement('input');
    slider.type = 'range';
    slider.min = String(minimum);
    slider.max = String(maximum);
    slider.step = '1';
    slider.value = String(minimum);
    slider.id = 'slider-' + number;
    var label = document.createElement('label');
    label.htmlFor = slider.id;
    label.className = 'visually-hidden';
    label.textContent = 'Rotation about ' + ('xyz'[number - 1] || number) + ', degrees';
    Page.place(slider, x, y, width, height);
    slider.addEventListener('input', function() { Page.raise(number); });
    slider.addEventListener('keydown', function(event) {
      Page.onSliderKey(event, slider, number);
    });
    // The end of a key press or of a drag is reported too, moved or not.
    slider.addEventListener('keyup', function(event) {
      if (Page.isSliderKey(event.key)) Page.raise(number);
    });
    slider.addEventListener('pointerup', function(event) {
      if (event.button === 0) Page.raise(number);
    });
    Page.client.append(label, slider);
    Page.sliders[number] = slider;
    if (number === 1) slider.focus();
    return 1;
  },

  page_put_picture: function(rgba, width, height) {
    if (!Page.context) return;
    // A view of the program's buffer, made again only if the memory behind it has moved.
    var image = Page.image;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== rgba) {
      var bytes = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
      image = Page.image = new ImageData(bytes, width, height);
    }
    Page.context.putImageData(image, 0, 0);
  },

  page_slider_position: function(number) {
    var slider = Page.sliders[number];
    return slider ? Number(slider.value) : 0;
  },

  page_set_title: function(text) {
    var title = UTF8ToString(text);
    document.title = title;
    if (Page.status) Page.status.textContent = title;
  },

  page_escape_held: function() {
    return Page.escapeHeld ? 1 : 0;
  },

  page_shut_down: function(ended) {
    if (Page.listening) Page.listen(false);
    if (Page.main) Page.main.remove();
    Page.main = Page.client = Page.context = Page.image = Page.status = null;
    Page.sliders = {};
    if (!ended) return;
    var main = document.createElement('main');
    var said = document.createElement('p');
    said.textContent = 'polyhedra has ended.';
    var restart = document.createElement('button');
    restart.type = 'button';
    restart.textContent = 'Start again';
    restart.addEventListener('click', function() { location.reload(); });
    main.className = 'ended';
    main.append(said, restart);
    document.body.append(main);
    restart.focus();
  },
};

autoAddDeps(PageLibrary, '$Page');
mergeInto(LibraryManager.library, PageLibrary);
