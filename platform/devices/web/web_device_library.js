// The web device's calls into JavaScript (see web_device.cpp). The program
// runs on a thread of its own; the calls that concern the page are carried
// over to the browser's main thread, where the page's object lives (given to
// the module as Module.klopfPage by klopf_page.js). Frames and tones do not
// come this way: they are handed over in shared memory (web_link.h).
mergeInto(LibraryManager.library, {
  // The same clock on every thread: each thread's performance.now() counts
  // from its own origin, which is given in milliseconds since 1970.
  klopf_web_now: function() {
    return performance.timeOrigin + performance.now();
  },

  // Waits for the page to take the link, so that the first frame finds it.
  klopf_web_attach__proxy: 'sync',
  klopf_web_attach__sig: 'iiid',
  klopf_web_attach: function(link, layout, startedAt) {
    var page = Module['klopfPage'];
    if (!page) return 0;
    var field = function(index) { return HEAP32[(layout >> 2) + index]; };
    page.attach({
      memory: HEAPU8.buffer,
      link: link,
      wordCount: field(0),
      input: link + field(1),
      inputCapacity: field(2),
      tones: link + field(3),
      toneCapacity: field(4),
      pauseLog: link + field(5),
      pauseLogCapacity: field(6),
      pixels: link + field(7),
      startedAt: startedAt,
    });
    return 1;
  },

  klopf_web_news__proxy: 'async',
  klopf_web_news__sig: 'v',
  klopf_web_news: function() {
    Module['klopfPage'].news();
  },

  // The page's text view and live region (klopf_texts.js); the strings were
  // copied for this call and are freed here.
  klopf_web_texts__proxy: 'async',
  klopf_web_texts__sig: 'vii',
  klopf_web_texts__deps: ['free'],
  klopf_web_texts: function(announcement, texts) {
    var view = window['klopfTexts'];
    if (view) view.update(UTF8ToString(announcement), UTF8ToString(texts));
    _free(announcement);
    _free(texts);
  },

  // Ends the process from the program's thread: the runtime's exit there
  // hands the end to the page's thread and unwinds this thread at once (the
  // C library's _exit would wait for the page to end the runtime and then run
  // on past its own end).
  klopf_web_exit__sig: 'vi',
  klopf_web_exit: function(code) {
    exit(code);
  },

  klopf_web_finished__proxy: 'async',
  klopf_web_finished__sig: 'vii',
  klopf_web_finished: function(exitCode, finalText) {
    Module['klopfPage'].finished(exitCode, UTF8ToString(finalText));
  },
});
