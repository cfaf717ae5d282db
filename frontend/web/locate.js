// The first lines of fistwave.js (emcc --extern-pre-js), before its file package asks for
// fistwave.data: under node the program's files are found beside fistwave.js, whatever the
// working folder; a page finds them beside itself as usual.
var Module = typeof Module != 'undefined' ? Module : {};
if (typeof window == 'undefined' && typeof __dirname != 'undefined') {
  Module['locateFile'] = function(path) { return require('path').join(__dirname, path); };
}
