// Under node the game sees the machine's environment and its languages (LANG, then LANGUAGE), as
// the desktop build does; node 20 has no navigator for SDL to ask.
Module['preRun'] = [].concat(Module['preRun'] || [], () => Object.assign(ENV, process.env));
if (typeof navigator == 'undefined') {
  const languages = [process.env.LANG, process.env.LANGUAGE]
    .filter(Boolean)
    .join(':')
    .split(':')
    .map((l) => l.replace(/[.@].*$/, '').replace(/_/g, '-'))
    .filter(Boolean);
  globalThis.navigator = { language: languages[0] || '', languages };
}
