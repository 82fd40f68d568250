// The web device's calls into JavaScript (see web_device.cpp). The program
// runs on a thread of its own; every call that concerns the page is carried
// over to the browser's main thread, where the page's object lives (given to
// the module as Module.klopfPage by klopf_page.js).
mergeInto(LibraryManager.library, {
  // The same clock on every thread: each thread's performance.now() counts
  // from its own origin, which is given in milliseconds since 1970.
  klopf_web_now: function() {
    return performance.timeOrigin + performance.now();
  },

  // Waits for the page to take the layout, so that the first frame finds it.
  klopf_web_attach__proxy: 'sync',
  klopf_web_attach__sig: 'iiiiiiiid',
  klopf_web_attach: function(link, wordCount, inputOffset, inputCapacity, pauseLogOffset, pauseLogCapacity,
                             pixelsOffset, startedAt) {
    var page = Module['klopfPage'];
    if (!page) return 0;
    page.attach({
      memory: HEAPU8.buffer,
      link: link,
      wordCount: wordCount,
      input: link + inputOffset,
      inputCapacity: inputCapacity,
      pauseLog: link + pauseLogOffset,
      pauseLogCapacity: pauseLogCapacity,
      pixels: link + pixelsOffset,
      startedAt: startedAt,
    });
    return 1;
  },

  klopf_web_frame__proxy: 'async',
  klopf_web_frame__sig: 'v',
  klopf_web_frame: function() {
    Module['klopfPage'].frame();
  },

  klopf_web_tone__proxy: 'async',
  klopf_web_tone__sig: 'vid',
  klopf_web_tone: function(frequency, at) {
    Module['klopfPage'].tone(frequency, at);
  },

  klopf_web_finished__proxy: 'async',
  klopf_web_finished__sig: 'vii',
  klopf_web_finished: function(exitCode, finalText) {
    Module['klopfPage'].finished(exitCode, UTF8ToString(finalText));
  },
});
