// The page's side of the game: the command line from the query string and the site's
// configuration (skydive-config.js, written by scripts/build-web.sh), the preference
// folder on IndexedDB, and the status line until the game runs.
(function () {
  "use strict";
  var config = window.SKYDIVE_CONFIG || {};
  var query = new URLSearchParams(window.location.search);
  var status = document.getElementById("status");

  // Only these reach the game from the address: flags, and options with a value.
  var flags = { autopilot: "--autopilot", "debug-log": "--debug-log", offline: "--offline",
                "print-layout": "--print-layout" };
  var options = { levels: "--levels", seconds: "--seconds" };

  function commandLine() {
    var args = ["--data-dir", "/prefs",
                "--tracker-url", config.trackerUrl || window.location.origin + "/tracker"];
    if (config.gameId) args.push("--game-id", String(config.gameId));
    if (config.secretKey) args.push("--secret-key-file", "/config/secret-key");
    query.forEach(function (value, name) {
      if (flags[name] && value !== "0" && value !== "false") args.push(flags[name]);
      if (options[name]) args.push(options[name], value);
    });
    return args;
  }

  // IndexedDB is asynchronous: the game starts once the stored preferences are read.
  function loadPreferences() {
    var FS = Module.FS;
    FS.mkdir("/prefs");
    FS.mount(FS.filesystems.IDBFS, {}, "/prefs");
    Module.addRunDependency("preferences");
    FS.syncfs(true, function (error) {
      if (error) console.error("Preferences: cannot read IndexedDB: " + error);
      Module.skydivePrefsReady = true;
      Module.removeRunDependency("preferences");
    });
    if (config.secretKey) {
      FS.mkdir("/config");
      FS.writeFile("/config/secret-key", config.secretKey + "\n");
    }
    Module.ENV.SKYDIVE_ASSETS_DIR = "/assets";
  }

  // A tab that goes away keeps what the game has written so far.
  function flushPreferences() {
    if (!Module.skydivePrefsReady || !Module.FS) return;
    Module.FS.syncfs(false, function (error) {
      if (error) console.error("Preferences: cannot write to IndexedDB: " + error);
    });
  }
  document.addEventListener("visibilitychange", function () {
    if (document.hidden) flushPreferences();
  });
  window.addEventListener("pagehide", flushPreferences);

  // Sound: the browser keeps the game's AudioContext suspended until a gesture. Chromium
  // counts a touch's end (not its start, which the sound library listens for) as one, so
  // the first tap or click resumes it here.
  function resumeSound() {
    var sdl = window.Module && Module.SDL2;
    var context = sdl && sdl.audioContext;
    if (context && context.state === "suspended") context.resume();
  }
  ["touchend", "pointerup", "click", "keydown"].forEach(function (name) {
    document.addEventListener(name, resumeSound, true);
  });

  // What the benchmark reads: when the first frame was done (ms since the page's
  // navigation began) and the frames' own time, without the browser's wait between them.
  // frameMs keeps each of the last 4096 frames' own time, for medians and percentiles, and
  // intervalMs the time from one frame's end to the next one's: WebGL draws in the GPU
  // process after the frame has returned, so only the interval shows what drawing costs.
  var stats = window.skydiveFrameStats =
    { firstFrameMs: 0, frames: 0, workMs: 0, frameMs: [], intervalMs: [] };
  var frameStart = 0;
  var lastFrameEnd = 0;

  window.Module = {
    preMainLoop: function () { frameStart = performance.now(); },
    postMainLoop: function () {
      var now = performance.now();
      if (stats.frames === 0) stats.firstFrameMs = now;
      stats.frames += 1;
      stats.workMs += now - frameStart;
      if (stats.frameMs.length === 4096) stats.frameMs.shift();
      stats.frameMs.push(now - frameStart);
      if (lastFrameEnd > 0) {
        if (stats.intervalMs.length === 4096) stats.intervalMs.shift();
        stats.intervalMs.push(now - lastFrameEnd);
      }
      lastFrameEnd = now;
    },
    canvas: document.getElementById("canvas"),
    arguments: commandLine(),
    preRun: [loadPreferences],
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    setStatus: function (text) { if (status) status.textContent = text; },
    onRuntimeInitialized: function () { if (status) status.remove(); },
  };
})();
