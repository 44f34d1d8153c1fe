"use strict";
// The page's start: the program (polyhedra.js) and its WebAssembly are asked for at once, and
// the WebAssembly is compiled while it arrives, its progress shown in the text that the page
// shows while it loads. The page's files are kept for visits without the network by the
// service worker (polyhedra-worker.js).

// A failure is the caption and one line, and nothing else; later lines go to the console.
const caption = document.title;
function polyhedraSays(line) {
  if (document.querySelector("p.failure")) { console.error(line); return; }
  const main = document.createElement("main");
  main.className = "failed";
  const heading = document.createElement("h1");
  heading.textContent = caption;
  const said = document.createElement("p");
  said.className = "failure";
  said.textContent = line;
  main.append(heading, said);
  // All of the body goes but the style sheet, which comes last in it (polyhedra.html).
  for (const node of [...document.body.childNodes]) {
    if (node.nodeName !== "LINK") node.remove();
  }
  document.body.prepend(main);
}

// "Loading…", with the share of the WebAssembly arrived once its size is known.
let shownShare = -1;
function showProgress(arrived, size) {
  const share = Math.min(99, Math.floor((100 * arrived) / size));
  const progress = document.querySelector("main.loading .progress");
  if (!progress || share === shownShare) return;
  shownShare = share;
  progress.textContent = `Loading\u2026 ${share} %`;
}

// The response with its bytes counted as they arrive, where its size is known.
function counted(response) {
  const size = Number(response.headers.get("Content-Length"));
  const encoding = response.headers.get("Content-Encoding");
  if (!response.body || !(size > 0) || (encoding && encoding !== "identity")) return response;
  let arrived = 0;
  showProgress(0, size);
  const counter = new TransformStream({
    transform(chunk, controller) {
      arrived += chunk.byteLength;
      showProgress(arrived, size);
      controller.enqueue(chunk);
    },
  });
  return new Response(response.body.pipeThrough(counter), {
    status: response.status, statusText: response.statusText, headers: response.headers });
}

var Module = {
  print: function (text) { console.log(text); },
  printErr: function (text) {
    if (text.startsWith("polyhedra: ")) polyhedraSays(text); else console.error(text);
  },
  onAbort: function (what) { polyhedraSays("polyhedra: the program stopped (" + what + ")"); },
};
// Whatever stops the program unforeseen is the line too.
window.addEventListener("error", function (event) {
  polyhedraSays("polyhedra: the program stopped (" + event.message + ")");
});
window.addEventListener("unhandledrejection", function (event) {
  polyhedraSays("polyhedra: the program stopped (" + event.reason + ")");
});
if (location.protocol === "file:") {
  // Browsers do not let a file: page fetch its WebAssembly.
  polyhedraSays("polyhedra: open this page through a web server, not as a file");
} else if (typeof WebAssembly !== "object") {
  polyhedraSays("polyhedra: this browser has no WebAssembly");
} else {
  // The program first: a script element's fetch may be scheduled a little later than a
  // fetch(), and the two are to be under way together.
  const program = document.createElement("script");
  program.src = "polyhedra.js";
  program.onerror = function () { polyhedraSays("polyhedra: cannot load polyhedra.js"); };
  document.body.append(program);
  // A server that does not call it application/wasm costs a second fetch.
  const fetchWasm = () => fetch("polyhedra.wasm", { credentials: "same-origin" }).then((r) => {
    if (!r.ok) throw new Error("HTTP " + r.status);
    return counted(r);
  });
  const compiled = WebAssembly.compileStreaming(fetchWasm()).catch(
    () => fetchWasm().then((r) => r.arrayBuffer()).then((bytes) => WebAssembly.compile(bytes)));
  // A WebAssembly that cannot be had is said as soon as that is known: the program may not
  // have asked for it yet, and a rejection nobody handles would say something else first.
  compiled.catch(() => polyhedraSays("polyhedra: cannot load polyhedra.wasm"));
  Module.instantiateWasm = function (imports, receive) {
    compiled.then((module) => WebAssembly.instantiate(module, imports).then(
      (instance) => receive(instance, module)),
      () => {});  // said above
    return {};
  };
  if ("serviceWorker" in navigator) {
    // Once the page has its own files, which the worker then keeps.
    window.addEventListener("load", function () {
      navigator.serviceWorker.register("polyhedra-worker.js").catch(function (why) {
        console.warn("polyhedra: the page is not kept for use offline (" + why + ")");
      });
    });
  }
}
