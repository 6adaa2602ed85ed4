/*
 * Holds the JavaScript source of the lumo object as one text per section, to be joined into a
 * single function whose variables the sections share. The sections define objects and helpers
 * once; the __install functions hang them on a lumo object when the first script of its kind
 * begins, and __begin points them at the current run. Shared members reach the run through __ctx,
 * __vars and __state, which __begin replaces before each script, so they must look these up when
 * called and not keep a copy. Afterwards __taken turns the state into the JSON text the program
 * reads.
 */
#include "common/lumo/prelude_sections.h"

#include <nlohmann/json.hpp>
#include <string>

#include "common/run/test_outcome.h"

namespace tolvo::common::lumo_prelude {

// Every section runs once, inside the function that makes the lumo objects (see prelude.h): what
// a section defines is shared by the scripts that program runs on one global object, and what a
// script sees of its own run (the state, the request, the response, the ids) is read from the
// variables below, which __begin sets before each script.
const std::string_view kState = R"JS(
var __ctx = null, __vars = null, __state = null, lumo = null;
var __toJson = JSON.stringify, __fromJson = JSON.parse, __isArray = Array.isArray;
var __keepConsole = !(__options && __options.consoleEntries === false);
function __newState() {
  return {
    consoleOutput: [],
    modifiedVariables: {},
    persistedVariables: { runtime: {}, environment: {}, collection: {}, folder: {}, request: {} },
    modifiedRequest: null,
    modifiedBodyConfig: null,
    modifiedAuth: null,
    parentAuthModifications: { collectionAuth: null, folderAuth: null },
    testResults: [],
    unsetVariables: [],
    error: null
  };
}
function __own(o, k) { return o !== null && o !== undefined && Object.prototype.hasOwnProperty.call(o, k); }
// A copy of rows (headers, parameters, fields), later ones over earlier ones. A row named
// "__proto__" is a row too, in its place: an assignment would set the copy's prototype instead.
function __copy(rows, more) {
  if (!__own(rows, '__proto__') && !__own(more, '__proto__')) return Object.assign({}, rows, more);
  var c = {};
  [rows, more].forEach(function (from) {
    if (from === null || from === undefined) return;
    Object.keys(from).forEach(function (k) {
      Object.defineProperty(c, k, { value: from[k], enumerable: true, writable: true, configurable: true });
    });
  });
  return c;
}
function __stringify(v) {
  if (v === undefined) return 'undefined';
  if (v === null) return 'null';
  if (typeof v === 'string') return v;
  if (typeof v === 'number' || typeof v === 'boolean') return String(v);
  try { var j = JSON.stringify(v, null, 2); return j === undefined ? '' : j; } catch (e) { return String(v); }
}
function __formatArgs(args) { return Array.prototype.map.call(args, __stringify).join(' '); }
function __jwtConfig(args, positional) {
  var a = args[0], payload, secret, algorithm, headerName, prefix, secretIsBase64;
  if (positional || typeof a === 'string' || args.length > 1) {
    payload = a; secret = args[1]; algorithm = args[2];
  } else {
    var c = a || {};
    payload = c.payload; secret = c.secret; algorithm = c.algorithm;
    headerName = c.headerName; prefix = c.prefix; secretIsBase64 = c.secretIsBase64;
  }
  payload = payload || '{}'; secret = secret || ''; algorithm = algorithm || 'HS256';
  headerName = headerName || 'Authorization'; prefix = prefix || 'Bearer'; secretIsBase64 = secretIsBase64 || false;
  if (algorithm !== 'HS256' && algorithm !== 'HS384' && algorithm !== 'HS512') {
    console.warn('Invalid JWT algorithm: ' + algorithm + '. Use HS256, HS384, or HS512. Defaulting to HS256.');
    algorithm = 'HS256';
  }
  if (typeof payload === 'object') payload = JSON.stringify(payload);
  return { payload: String(payload), secret: String(secret), algorithm: algorithm, headerName: String(headerName),
           prefix: String(prefix), secretIsBase64: !!secretIsBase64 };
}
// The text a member takes. Postman-style scripts pass objects where a text is meant; one whose
// text form would be the default "[object Object]" is refused with the member's name, so that it
// is never sent as such.
function __text(where, what, v, hint) {
  if (v === null || (typeof v !== 'object' && typeof v !== 'function') || __isArray(v)) return String(v);
  var t = null;
  try { t = String(v); } catch (e) { t = null; }
  if (typeof v === 'function' || t === null || t.indexOf('[object ') === 0)
    throw new TypeError(where + ': the ' + what + ' must be a text, not ' +
                        (typeof v === 'function' ? 'a function' : 'an object') + (hint ? ' (' + hint + ')' : ''));
  return t;
}
function __isRowObject(v) { return v !== null && typeof v === 'object' && !__isArray(v); }
// The name of a row a member looks up or removes: a text, or {key} as Postman-style scripts pass it.
function __nameOf(where, v) {
  if (__isRowObject(v)) {
    if (!('key' in v)) throw new TypeError(where + ' takes a name or {key}');
    return __text(where, 'key', v.key);
  }
  return __text(where, 'name', v);
}
// The name and value of a row a member sets: (name, value) or, as Postman-style scripts pass it,
// ({key, value}), which `disabled: true` leaves out (null).
function __rowOf(where, args) {
  var name = args[0], value = args[1];
  if (__isRowObject(name)) {
    if (!('key' in name)) throw new TypeError(where + ' takes a name and a value, or {key, value}');
    if (name.disabled === true) return null;
    value = args.length > 1 ? value : (name.value === undefined || name.value === null ? '' : name.value);
    name = name.key;
  } else if (args.length < 2) {
    throw new TypeError(where + ' takes a name and a value, or {key, value}');
  }
  name = __text(where, 'name', name);
  if (name === '' || name === 'undefined' || name === 'null') throw new TypeError(where + ': the name is empty');
  if (value === undefined || value === null)
    throw new TypeError(where + ': "' + name + '" has no value (' + value + ')');
  return { key: name, value: __text(where, 'value', value) };
}
// The fields of a form body: an object of names and values, or a list of {key, value} rows as
// Postman-style scripts pass them (a disabled row left out); null for anything else.
function __fieldsOf(where, fields) {
  if (fields === null || typeof fields !== 'object') return null;
  var out = [];
  if (__isArray(fields)) {
    fields.forEach(function (row) {
      if (!__isRowObject(row) || !('key' in row)) throw new TypeError(where + ' takes an object or a list of {key, value}');
      if (row.disabled === true) return;
      if (row.type === 'file') throw new TypeError(where + ': a file row cannot be set from a script');
      out.push([__text(where, 'key', row.key),
                __text(where, 'value', row.value === undefined || row.value === null ? '' : row.value)]);
    });
    return out;
  }
  Object.keys(fields).forEach(function (k) { out.push([k, __text(where, 'value of "' + k + '"', fields[k])]); });
  return out;
}
)JS";

// A console call can go two ways: into __state.consoleOutput, unless the options turned that off,
// and to __consoleSink. The typeof test lets a program leave the sink undefined without an error.
// The five recorders are made once and look up __state when called, so one held from an earlier
// script writes into the current script's list. __newConsole copies them into a fresh object, so a
// script that replaces console.log changes its own console and not the next script's. Arguments
// are joined by a space after __stringify: log('n', 1, undefined) records 'n 1 undefined'.
const std::string_view kConsole = R"JS(
// A program that shows console lines as they come defines __consoleSink; the lines a test
// writes about itself are recorded only. A program that reads no console entries from the state
// has none recorded.
function __console(level, message, fromTest) {
  if (__keepConsole) __state.consoleOutput.push({ level: level, message: message, timestamp: new Date().toISOString() });
  if (!fromTest && typeof __consoleSink === 'function') __consoleSink(level, message);
}
var __consoleLevels = (function () {
  function recorder(level) {
    return function () { __console(level, __formatArgs(arguments), false); };
  }
  return { log: recorder('log'), info: recorder('info'), warn: recorder('warn'), error: recorder('error'),
           debug: recorder('debug') };
})();
// Each script gets a console of its own.
function __newConsole() {
  var c = __consoleLevels;
  return { log: c.log, info: c.info, warn: c.warn, error: c.error, debug: c.debug };
}
)JS";

// The two kinds need separate objects because their members differ: the parent auth objects exist
// only before a request, and response, test and expect only after it. Creation waits for the first
// script because __installEnvironment reads __ctx, which is null until __begin has set it.
// Afterwards the object is reused, so a member that a script adds to lumo is still there for later
// scripts of that kind in the same engine, while members such as request are set anew by __begin.
const std::string_view kLumo = R"JS(
// The lumo object of each kind of script, made when the first script of its kind runs.
var __lumoPre = null, __lumoPost = null;
)JS";

// A variable is kept in two places: __state.modifiedVariables holds what this script set, which
// __taken reports, and __vars is the run's live object, which the program handed in. get and has
// look at the script's own changes first. set writes the value's text to both, so after set('n',
// 5) get('n') answers the text '5'. unset deletes the key from both and also lists its name in
// unsetVariables, since a deletion alone would leave nothing to report. The __own tests keep
// inherited members out: get('toString') is undefined unless a variable of that name was set.
const std::string_view kVariables = R"JS(
var __variables = {
  get: function (key) {
    var set = __state.modifiedVariables;
    if (__own(set, key)) return set[key];
    if (__own(__vars, key)) return __vars[key];
    return undefined;
  },
  set: function (key, value) { var t = String(value); __state.modifiedVariables[key] = t; __vars[key] = t; },
  has: function (key) { return __own(__state.modifiedVariables, key) || __own(__vars, key); },
  unset: function (key) { delete __state.modifiedVariables[key]; delete __vars[key]; __state.unsetVariables.push(String(key)); },
  toObject: function () { return __copy(__vars, __state.modifiedVariables); }
};
function __installVariables(l) {
  l.variables = __variables;
  l.variable = __variables;
}
)JS";

// A set writes twice: the value's text goes under persistedVariables, for the program to keep, and
// through lumo.variables into the run. As __state is fresh for each script, it is the second write
// that lets a later script with the same live variables read the value. get prefers this script's
// persisted text but skips an empty one: after runtime.set('a', '') the answer comes from
// lumo.variables. Collection and folder need an id in __ctx; without one, set warns and writes to
// lumo.runtime instead. The request scope passes null as its warning, which turns that check off.
const std::string_view kScopedVariables = R"JS(
function __readScoped(map, key) {
  var v = map[key];
  if (__own(map, key) && typeof v === 'string' && v !== '') return v;
  return lumo.variables.get(key);
}
var __runtimeScope = {
  get: function (key) { return __readScoped(__state.persistedVariables.runtime, key); },
  set: function (key, value) { __state.persistedVariables.runtime[key] = String(value); lumo.variables.set(key, value); },
  has: function (key) { return __own(__state.persistedVariables.runtime, key) || lumo.variables.has(key); },
  unset: function (key) { delete __state.persistedVariables.runtime[key]; lumo.variables.unset(key); }
};
// A scope kept on a node of the request; its `id` is set for each script.
function __nodeScope(scope, idKey, warning) {
  return {
    id: null,
    get: function (key) { return __readScoped(__state.persistedVariables[scope], key); },
    set: function (key, value) {
      var id = __ctx[idKey];
      if (warning !== null && (id === null || id === undefined)) {
        console.warn(warning);
        lumo.runtime.set(key, value);
        return;
      }
      __state.persistedVariables[scope][key] = String(value);
      lumo.variables.set(key, value);
    },
    has: function (key) { return __own(__state.persistedVariables[scope], key) || lumo.variables.has(key); },
    unset: function (key) { delete __state.persistedVariables[scope][key]; }
  };
}
var __collectionScope = __nodeScope('collection', 'collectionId', 'Cannot persist to collection: request is not in a collection');
var __folderScope = __nodeScope('folder', 'folderId', 'Cannot persist to folder: request is not in a folder');
var __requestScope = __nodeScope('request', 'requestId', null);
function __installScopedVariables(l) {
  l.runtime = __runtimeScope;
  l.collection = __collectionScope;
  l.collectionVariables = __collectionScope;
  l.folder = __folderScope;
  l.folderVariables = __folderScope;
  l.requestVars = __requestScope;
  l.requestVariables = __requestScope;
}
function __beginScopedVariables() {
  __collectionScope.id = __ctx.collectionId;
  __folderScope.id = __ctx.folderId;
  __requestScope.id = __ctx.requestId;
}
)JS";

// Nothing is applied here: put records one authType with its data for the parent, so a later call
// replaces an earlier one, and logs a line that names the scheme but not the values.
// __beginParentAuth chooses the full object or the throwing stub before each script, because
// scripts with different contexts share one lumo object. Only a null or undefined id selects the
// stub, so an id of 0 counts as a parent. setJwt logs an error and records nothing if the payload
// is not JSON or the secret is empty. Optional texts left out become ''.
const std::string_view kParentAuth = R"JS(
var __parentAuth = (function () {
  function record(type, data) { return { authType: type, authData: data }; }
  function optional(v) { return v === undefined || v === null ? '' : String(v); }
  // The object of a parent with an id (`full`, whose id is set for each script) and without (`stub`).
  function parent(kind, key, stubMessage) {
    var fail = function () { throw new Error(stubMessage); };
    var stub = { setBearerToken: fail, setBasicAuth: fail, setApiKey: fail, setJwt: fail, clear: fail };
    function put(type, data, line) { __state.parentAuthModifications[key] = record(type, data); console.log(line); }
    var self = {
      id: null,
      setBearerToken: function (token) { put('bearer', { token: String(token) }, 'Set ' + kind + ' bearer token'); },
      setBasicAuth: function (username, password) {
        put('basic', { username: String(username), password: String(password) }, 'Set ' + kind + ' basic auth');
      },
      setApiKey: function (k, value, location) {
        var where = location === undefined || location === null ? 'header' : location;
        if (where !== 'header' && where !== 'query') {
          console.warn('Invalid API key location: ' + where + '. Use "header" or "query". Defaulting to "header".');
          where = 'header';
        }
        put('api-key', { key: String(k), value: String(value), location: where }, 'Set ' + kind + ' API key in ' + where);
      },
      setJwt: function () { setJwt(arguments, false); },
      setJWTAuth: function (payload, secret, algorithm) { setJwt([payload, secret, algorithm], true); },
      setOAuth2: function (token) {
        put('oauth2', { oauth2AccessToken: String(token) }, 'Set ' + kind + ' OAuth2 access token');
      },
      setDigestAuth: function (username, password) {
        put('digest', { digestUsername: String(username), digestPassword: String(password) },
            'Set ' + kind + ' digest auth');
      },
      setAWSAuth: function (accessKey, secretKey, region, service) {
        put('awsSigV4', { awsSigV4AccessKey: String(accessKey), awsSigV4SecretKey: String(secretKey),
                          awsSigV4Region: optional(region), awsSigV4Service: optional(service) },
            'Set ' + kind + ' AWS Signature v4');
      },
      setOAuth1: function (consumerKey, consumerSecret, token, tokenSecret) {
        put('oauth1', { oauth1ConsumerKey: String(consumerKey), oauth1ConsumerSecret: String(consumerSecret),
                        oauth1Token: optional(token), oauth1TokenSecret: optional(tokenSecret) },
            'Set ' + kind + ' OAuth 1.0');
      },
      setHawkAuth: function (hawkId, hawkKey) {
        put('hawk', { hawkId: String(hawkId), hawkKey: String(hawkKey) }, 'Set ' + kind + ' Hawk auth');
      },
      setNTLMAuth: function (username, password, domain) {
        put('ntlm', { ntlmUsername: String(username), ntlmPassword: String(password), ntlmDomain: optional(domain) },
            'Set ' + kind + ' NTLM auth');
      },
      clear: function () { put('none', {}, 'Cleared ' + kind + ' auth'); }
    };
    function setJwt(args, positional) {
      var c = __jwtConfig(args, positional);
      try { JSON.parse(c.payload); } catch (e) { console.error('Invalid JWT payload JSON: ' + e.message); return; }
      if (!c.secret) { console.error('JWT secret is required'); return; }
      put('jwt', { jwtPayload: c.payload, jwtSecret: c.secret, jwtAlgorithm: c.algorithm, jwtHeaderName: c.headerName,
                   jwtPrefix: c.prefix, jwtSecretBase64: c.secretIsBase64 },
          'Set ' + kind + ' JWT auth with ' + c.algorithm);
    }
    return { full: self, stub: stub };
  }
  return {
    collection: parent('collection', 'collectionAuth',
      'This request is not part of a collection. lumo.collectionAuth is only available for requests inside a collection.'),
    folder: parent('folder', 'folderAuth',
      'This request is not inside a folder. lumo.folderAuth is only available for requests inside a folder.')
  };
})();
function __installParentAuth(l) {
  l.collectionAuth = null;
  l.folderAuth = null;
}
function __beginParentAuth(l) {
  function choose(p, id) {
    if (id === null || id === undefined) return p.stub;
    p.full.id = id;
    return p.full;
  }
  l.collectionAuth = choose(__parentAuth.collection, __ctx.collectionId);
  l.folderAuth = choose(__parentAuth.folder, __ctx.folderId);
}
)JS";

// The host functions take texts, so each argument goes through String first: sha256(12) hashes the
// text '12'. The message comes first and the key second in the HMAC functions, the order the host
// side expects. The __crypto_ names are globals that the program must have installed by the time
// one of these is called; making the object does not touch them. base64Encode works on the UTF-8
// form of the text, unlike btoa, and base64Decode gives '' when the input is not Base64 or its
// bytes are not UTF-8.
const std::string_view kCrypto = R"JS(
var __crypto = {
  md5: function (t) { return __crypto_md5(String(t)); },
  sha1: function (t) { return __crypto_sha1(String(t)); },
  sha256: function (t) { return __crypto_sha256(String(t)); },
  sha512: function (t) { return __crypto_sha512(String(t)); },
  hmacSha256: function (t, k) { return __crypto_hmacSha256(String(t), String(k)); },
  hmacSha512: function (t, k) { return __crypto_hmacSha512(String(t), String(k)); },
  base64Encode: function (t) { return __crypto_base64Encode(String(t)); },
  base64Decode: function (t) { return __crypto_base64Decode(String(t)); }
};
function __installCrypto(l) { l.crypto = __crypto; }
)JS";

// A setter changes r, which the script reads back, and records the part in state.modifiedRequest
// through mark. A text part must be marked again after each change, since mark stores its current
// value. Removing 'X-A' deletes the row and lists the name in removedHeaders; setting 'x-a' later
// takes it off that list, as header names compare without case and parameters exactly. The headers
// getter gives a copy, so assigning to it changes nothing, but its add and remove write through.
// resolvedUrl passes a flat list: for one parameter and one variable, [url, '1', key, value, name,
// value].
const std::string_view kPreRequest = R"JS(
function __sameHeader(a, b) { return a.toLowerCase() === b.toLowerCase(); }
function __sameParam(a, b) { return a === b; }
// An argument that may be left out: the empty text when it is.
function __optionalText(where, what, v) { return v === undefined || v === null ? '' : __text(where, what, v); }
function __normaliseContentType(type) {
  var t = type ? String(type).toLowerCase() : '';
  if (t.indexOf('application/json') >= 0 || t.indexOf('text/json') >= 0) return 'json';
  if (t.indexOf('xml') >= 0) return 'xml';
  if (t.indexOf('text/plain') >= 0) return 'text';
  if (t.indexOf('text/html') >= 0) return 'html';
  if (t.indexOf('javascript') >= 0) return 'javascript';
  if (t.indexOf('css') >= 0) return 'css';
  return t;
}
// A Postman-style auth ({type: 'bearer', bearer: [{key: 'token', value: ...}]}) as the fields of
// its kind, by key.
function __postmanAuthFields(auth) {
  var fields = {}, list = auth[auth.type];
  if (__isArray(list)) list.forEach(function (f) { if (__isRowObject(f) && 'key' in f) fields[String(f.key)] = f.value; });
  else if (__isRowObject(list)) Object.keys(list).forEach(function (k) { fields[k] = list[k]; });
  return fields;
}
// The mutable request of one pre-request script, made from its copy `r` of the request; what it
// changes is recorded in `state`, the script's own, so that an object a script kept from an
// earlier one changes nothing now.
function __makePreRequest(r, state) {
  // Only the parts a script changed are recorded, so that a later script of the hierarchy
  // does not undo an earlier one with the values it was shown, and an untouched body is
  // never rebuilt from its text form.
  function mark(part) {
    var m = state.modifiedRequest || (state.modifiedRequest = {});
    m[part] = r[part];
    return m;
  }
  // A removal is recorded by name, so that it also takes out the request's own row; a later
  // set of the same name takes it back.
  function removal(list, name, sameName) {
    var m = state.modifiedRequest || (state.modifiedRequest = {});
    var names = m[list] || (m[list] = []);
    if (!names.some(function (n) { return sameName(n, name); })) names.push(name);
  }
  function takeBack(list, name, sameName) {
    var m = state.modifiedRequest;
    if (m && m[list]) m[list] = m[list].filter(function (n) { return !sameName(n, name); });
  }
  function findHeader(name) {
    var lower = String(name).toLowerCase();
    var keys = Object.keys(r.headers);
    for (var i = 0; i < keys.length; i++) if (keys[i].toLowerCase() === lower) return keys[i];
    return null;
  }
  function setHeader(name, value) {
    r.headers[name] = value;
    takeBack('removedHeaders', name, __sameHeader);
    mark('headers');
  }
  function setHeaderRow(where, args) {
    var row = __rowOf(where, args);
    if (row !== null) setHeader(row.key, row.value);
  }
  function removeHeader(name) {
    var k = findHeader(name);
    if (k === null) return;
    delete r.headers[k];
    mark('headers');
    removal('removedHeaders', k, __sameHeader);
  }
  function setParam(name, value) {
    r.queryParams[name] = value;
    takeBack('removedParams', name, __sameParam);
    mark('queryParams');
  }
  function removeParam(name) {
    var had = __own(r.queryParams, name);
    delete r.queryParams[name];
    mark('queryParams');
    if (had) removal('removedParams', name, __sameParam);
  }
  // The headers as a copy, with add and remove as in the console tool's first form of this API.
  function headersCopy() {
    var copy = __copy(r.headers);
    Object.defineProperty(copy, 'add', { value: function () { setHeaderRow('lumo.request.headers.add', arguments); } });
    Object.defineProperty(copy, 'remove', {
      value: function (name) { removeHeader(__nameOf('lumo.request.headers.remove', name)); }
    });
    return copy;
  }
  function chooseBody(kind, contentType) { state.modifiedBodyConfig = { bodyType: kind, contentType: contentType }; }
  function setAuth(kind, data) { state.modifiedAuth = { authType: kind, authData: data }; }
  function currentAuth() { return state.modifiedAuth; }
  function setJwt(args, positional) {
    var c = __jwtConfig(args, positional);
    setAuth('jwt', { jwtPayload: c.payload, jwtSecret: c.secret, jwtAlgorithm: c.algorithm, jwtHeaderName: c.headerName,
                     jwtPrefix: c.prefix, jwtSecretBase64: c.secretIsBase64 });
    console.log('Set JWT token auth with algorithm ' + c.algorithm);
  }
  var req = {
    get url() { return r.url; },
    set url(v) { r.url = __text('lumo.request.url', 'URL', v); mark('url'); },
    get method() { return r.method; },
    set method(v) { r.method = __text('lumo.request.method', 'method', v).toUpperCase(); mark('method'); },
    get body() { return r.body; },
    set body(v) { r.body = __text('lumo.request.body', 'body', v, 'setJsonBody takes an object'); mark('body'); },
    get headers() { return headersCopy(); },
    get queryParams() { return __copy(r.queryParams); },
    updateUrl: function (v) { req.url = v; },
    updateMethod: function (v) { req.method = v; },
    updateBody: function (v) { req.body = v; },
    getHeader: function (name) {
      var k = findHeader(__nameOf('lumo.request.getHeader', name));
      return k === null ? null : r.headers[k];
    },
    setHeader: function () { setHeaderRow('lumo.request.setHeader', arguments); },
    removeHeader: function (name) { removeHeader(__nameOf('lumo.request.removeHeader', name)); },
    getHeaders: function () { return __copy(r.headers); },
    getParam: function (name) {
      name = __nameOf('lumo.request.getParam', name);
      var v = r.queryParams[name];
      return __own(r.queryParams, name) && v !== '' && v !== null && v !== undefined ? v : null;
    },
    setParam: function () {
      var row = __rowOf('lumo.request.setParam', arguments);
      if (row !== null) setParam(row.key, row.value);
    },
    removeParam: function (name) { removeParam(__nameOf('lumo.request.removeParam', name)); },
    getParams: function () { return __copy(r.queryParams); },
    // The URL as it will be sent: the variables put in and the query parameters joined, escaped as
    // on the wire (an API key that the auth puts in the query is added after the scripts).
    resolvedUrl: function () {
      var args = [r.url], keys = Object.keys(r.queryParams), vars = __variables.toObject();
      args.push(String(keys.length));
      keys.forEach(function (k) { var v = r.queryParams[k]; args.push(k, v === null || v === undefined ? '' : String(v)); });
      Object.keys(vars).forEach(function (k) { args.push(k, String(vars[k])); });
      return __util_sentUrl.apply(null, args);
    },
    setJsonBody: function (data) {
      var text;
      try { text = JSON.stringify(data); } catch (e) { return false; }
      if (text === undefined) return false;
      r.body = text;
      setHeader('Content-Type', 'application/json');
      chooseBody('raw', 'json');
      mark('body');
      return true;
    },
    setFormBody: function (fields) {
      var rows = __fieldsOf('lumo.request.setFormBody', fields);
      if (rows === null) return;
      r.body = JSON.stringify(rows.map(function (f) { return { key: f[0], value: f[1], enabled: true }; }));
      chooseBody('formData', '');
      mark('body');
    },
    setUrlEncodedBody: function (fields) {
      var rows = __fieldsOf('lumo.request.setUrlEncodedBody', fields);
      if (rows === null) return;
      r.body = rows.map(function (f) { return encodeURIComponent(f[0]) + '=' + encodeURIComponent(f[1]); }).join('&');
      setHeader('Content-Type', 'application/x-www-form-urlencoded');
      chooseBody('urlEncoded', '');
      mark('body');
    },
    setRawBody: function (content, contentType) {
      r.body = __text('lumo.request.setRawBody', 'content', content, 'setJsonBody takes an object');
      chooseBody('raw', __normaliseContentType(contentType));
      if (contentType) setHeader('Content-Type', __text('lumo.request.setRawBody', 'content type', contentType));
      mark('body');
    },
    setGraphQLBody: function (query, variables, operationName) {
      // Postman-style: one {query, variables, operationName}, its variables possibly as JSON text.
      if (__isRowObject(query) && 'query' in query && arguments.length === 1) {
        variables = query.variables; operationName = query.operationName; query = query.query;
      }
      if (typeof variables === 'string' && variables.trim() !== '') {
        try { variables = JSON.parse(variables); } catch (e) {
          throw new TypeError('lumo.request.setGraphQLBody: the variables are not JSON: ' + e.message);
        }
      }
      var o = { query: __text('lumo.request.setGraphQLBody', 'query', query) };
      if (variables) o.variables = variables;
      if (operationName) o.operationName = __text('lumo.request.setGraphQLBody', 'operation name', operationName);
      r.body = JSON.stringify(o, null, 2);
      setHeader('Content-Type', 'application/json');
      chooseBody('graphql', 'json');
      mark('body');
    },
    clearBody: function () { r.body = ''; chooseBody('none', ''); mark('body'); },
    getBodyType: function () {
      var c = state.modifiedBodyConfig;
      if (c && c.bodyType !== null && c.bodyType !== undefined) return c.bodyType;
      return r.bodyType !== null && r.bodyType !== undefined ? r.bodyType : 'raw';
    },
    getBodyContentType: function () {
      var c = state.modifiedBodyConfig;
      if (c && c.contentType !== null && c.contentType !== undefined) return c.contentType;
      return r.bodyContentType !== null && r.bodyContentType !== undefined ? r.bodyContentType : '';
    },
    setBearerToken: function (token) {
      token = __text('lumo.request.setBearerToken', 'token', token);
      setHeader('Authorization', 'Bearer ' + token);
      setAuth('bearer', { token: token });
    },
    setBasicAuth: function (username, password) {
      username = __text('lumo.request.setBasicAuth', 'username', username);
      password = __text('lumo.request.setBasicAuth', 'password', password);
      setHeader('Authorization', 'Basic ' + lumo.crypto.base64Encode(username + ':' + password));
      setAuth('basic', { username: username, password: password });
    },
    setApiKey: function (key, value, location) {
      // Postman-style: one {key, value, in}.
      if (__isRowObject(key) && arguments.length === 1) {
        value = key.value; location = 'in' in key ? key.in : key.location; key = key.key;
      }
      key = __text('lumo.request.setApiKey', 'key', key);
      value = __text('lumo.request.setApiKey', 'value', value);
      var where = String(location).toLowerCase() === 'query' ? 'query' : 'header';
      if (where === 'header') setHeader(key, value); else setParam(key, value);
      setAuth('api-key', { key: key, value: value, location: where });
    },
    setJwt: function () { setJwt(arguments, false); },
    setJWTAuth: function (payload, secret, algorithm) { setJwt([payload, secret, algorithm], true); },
    setOAuth2: function (token) {
      token = __text('lumo.request.setOAuth2', 'token', token);
      setHeader('Authorization', 'Bearer ' + token);
      setAuth('oauth2', { oauth2AccessToken: token });
    },
    setDigestAuth: function (username, password) {
      setAuth('digest', { digestUsername: __text('lumo.request.setDigestAuth', 'username', username),
                          digestPassword: __text('lumo.request.setDigestAuth', 'password', password) });
    },
    setAWSAuth: function (accessKey, secretKey, region, service) {
      var w = 'lumo.request.setAWSAuth';
      setAuth('awsSigV4', { awsSigV4AccessKey: __text(w, 'access key', accessKey),
                            awsSigV4SecretKey: __text(w, 'secret key', secretKey),
                            awsSigV4Region: __optionalText(w, 'region', region),
                            awsSigV4Service: __optionalText(w, 'service', service) });
    },
    setOAuth1: function (consumerKey, consumerSecret, token, tokenSecret) {
      var w = 'lumo.request.setOAuth1';
      setAuth('oauth1', { oauth1ConsumerKey: __text(w, 'consumer key', consumerKey),
                          oauth1ConsumerSecret: __text(w, 'consumer secret', consumerSecret),
                          oauth1Token: __optionalText(w, 'token', token),
                          oauth1TokenSecret: __optionalText(w, 'token secret', tokenSecret) });
    },
    setHawkAuth: function (hawkId, hawkKey) {
      setAuth('hawk', { hawkId: __text('lumo.request.setHawkAuth', 'id', hawkId),
                        hawkKey: __text('lumo.request.setHawkAuth', 'key', hawkKey) });
    },
    setNTLMAuth: function (username, password, domain) {
      var w = 'lumo.request.setNTLMAuth';
      setAuth('ntlm', { ntlmUsername: __text(w, 'username', username), ntlmPassword: __text(w, 'password', password),
                        ntlmDomain: __optionalText(w, 'domain', domain) });
    },
    updateJwtPayload: function (payload) {
      var a = currentAuth();
      if (a && a.authType === 'jwt') {
        a.authData.jwtPayload = payload !== null && typeof payload === 'object' ? JSON.stringify(payload) : String(payload);
      } else {
        console.warn('Cannot update JWT payload: JWT auth not set. Call setJwt() first.');
      }
    },
    updateJwtSecret: function (secret) {
      var a = currentAuth();
      if (a && a.authType === 'jwt') a.authData.jwtSecret = __text('lumo.request.updateJwtSecret', 'secret', secret);
      else console.warn('Cannot update JWT secret: JWT auth not set. Call setJwt() first.');
    },
    getAuthType: function () {
      var a = currentAuth();
      if (a && a.authType) return a.authType;
      return r.authType || 'none';
    },
    getAuthData: function () { var a = currentAuth(); return __copy(a ? a.authData : r.authData); },
    getAuthDataValue: function (key) {
      var a = currentAuth();
      if (a && __own(a.authData, key)) return a.authData[key];
      if (__own(r.authData, key)) return r.authData[key];
      return null;
    },
    setAuthDataValue: function (key, value) {
      key = __text('lumo.request.setAuthDataValue', 'key', key);
      value = __text('lumo.request.setAuthDataValue', 'value', value);
      if (!currentAuth()) setAuth(r.authType || 'none', __copy(r.authData));
      state.modifiedAuth.authData[key] = value;
      r.authData[key] = value;
    },
    removeAuth: function () { req.removeHeader('Authorization'); setAuth('none', {}); },
    // The console tool's first form: setAuth('bearer', token), setAuth('basic', user, password),
    // or any other kind without fields; and the Postman-style {type, bearer: [{key, value}], ...}.
    setAuth: function (type, first, second) {
      if (__isRowObject(type)) {
        var kind = String(type.type), f = __postmanAuthFields(type);
        if (kind === 'bearer') req.setBearerToken(f.token);
        else if (kind === 'basic') req.setBasicAuth(f.username, f.password === undefined ? '' : f.password);
        else if (kind === 'apikey') req.setApiKey(f.key, f.value, f.in);
        else if (kind === 'oauth2') req.setOAuth2(f.accessToken);
        else if (kind === 'digest') req.setDigestAuth(f.username, f.password === undefined ? '' : f.password);
        else if (kind === 'noauth') req.removeAuth();
        else throw new TypeError('lumo.request.setAuth: the kind "' + kind + '" is not one a script can set ' +
                                 '(bearer, basic, apikey, oauth2, digest, noauth)');
        return;
      }
      var text = String(type);
      if (text === 'bearer') req.setBearerToken(first);
      else if (text === 'basic') req.setBasicAuth(first, arguments.length > 2 ? second : '');
      else setAuth(text, {});
    },
    isAuthInherited: function () { var a = currentAuth(); return a && a.authType ? false : r.isAuthInherited; }
  };
  return req;
}
)JS";

// No change to this object is recorded, as the function is given no state and __taken reports no
// request changes for a post-response script. The look-ups read req and not r, so they follow a
// script that assigns a new headers object. getHeader compares names without case and gives the
// first match in member order, or null. getParam compares exactly and treats an empty value like
// an absent one: with the parameters a='' and b='2', getParam('a') is null and getParam('b') is
// '2', while getParams still shows a.
const std::string_view kPostRequest = R"JS(
// The read-only request of one post-response script, from its copy `r` of the request as sent.
function __makePostRequest(r) {
  var req = {
    url: r.url, method: r.method, headers: r.headers, body: r.body, queryParams: r.queryParams,
    getHeader: function (name) {
      var lower = __nameOf('lumo.request.getHeader', name).toLowerCase();
      var keys = Object.keys(req.headers);
      for (var i = 0; i < keys.length; i++) if (keys[i].toLowerCase() === lower) return req.headers[keys[i]];
      return null;
    },
    getHeaders: function () { return __copy(req.headers); },
    getParam: function (name) {
      name = __nameOf('lumo.request.getParam', name);
      var v = req.queryParams[name];
      return __own(req.queryParams, name) && v !== '' && v !== null && v !== undefined ? v : null;
    },
    getParams: function () { return __copy(req.queryParams); }
  };
  return req;
}
)JS";

// __begin makes a new request object for each script and then puts these two shared functions on
// it, before or after the request alike. They work through lumo.requestVars, so
// request.setVariable('id', 7) stores '7' both in the request scope and in the run's variables,
// and getVariable falls back to lumo.variables when the script has not set the key itself. They
// look up lumo when called, so they follow the kind of script that is running.
const std::string_view kRequestVariables = R"JS(
function __setRequestVariable(key, value) { lumo.requestVars.set(key, value); }
function __getRequestVariable(key) { return lumo.requestVars.get(key); }
function __installRequestVariables(req) {
  req.setVariable = __setRequestVariable;
  req.getVariable = __getRequestVariable;
}
)JS";

// __safeJson puts quotes around long integers before parsing: {"id":9007199254740993,"n":12} is
// read with id as the text "9007199254740993" and n as a number. Sixteen digits can be compared as
// texts because equal lengths sort as numbers do. Strings are stepped over whole, a backslash
// taking the next character with it, so digits inside them stay untouched; a number with a point
// or an exponent stays a number. If the changed text does not parse, the original is tried, then
// null is given. json() parses once and returns the same object each time, so a script's changes
// to it remain visible.
const std::string_view kResponse = R"JS(
// Integers beyond 2^53 - 1 are read as texts of their digits, so no digit is lost.
function __safeJson(text) {
  if (typeof text !== 'string' || text.length === 0) return null;
  var out = '', last = 0, i = 0, n = text.length;
  while (i < n) {
    var c = text.charCodeAt(i);
    if (c === 34) {
      i++;
      while (i < n) { var d = text.charCodeAt(i); if (d === 92) { i += 2; continue; } i++; if (d === 34) break; }
      continue;
    }
    if (c === 45 || (c >= 48 && c <= 57)) {
      var start = i, fraction = false;
      if (c === 45) i++;
      while (i < n) {
        var e = text.charCodeAt(i);
        if (e >= 48 && e <= 57) i++;
        else if (e === 46 || e === 101 || e === 69) { fraction = true; i++; }
        else if (fraction && (e === 43 || e === 45)) i++;
        else break;
      }
      if (!fraction) {
        var token = text.slice(start, i);
        var digits = token.charCodeAt(0) === 45 ? token.slice(1) : token;
        if (digits.length > 16 || (digits.length === 16 && digits > '9007199254740991')) {
          out += text.slice(last, start) + '"' + token + '"';
          last = i;
        }
      }
      continue;
    }
    i++;
  }
  out += text.slice(last);
  try { return JSON.parse(out); } catch (e) { try { return JSON.parse(text); } catch (e2) { return null; } }
}
// A body in which the program found no run of 16 digits (`longDigits` false) holds no integer
// past 2^53 - 1 and is parsed as it is.
function __bodyJson(body, longDigits) {
  if (longDigits !== false) return __safeJson(body);
  if (typeof body !== 'string' || body.length === 0) return null;
  try { return JSON.parse(body); } catch (e) { return null; }
}
// The response of one post-response script.
function __makeResponse(res) {
  var body = res.body, headers = res.headers, status = res.statusCode;
  var parsed = false, cached = null;
  function header(name) {
    var lower = String(name).toLowerCase();
    var keys = Object.keys(headers);
    for (var i = 0; i < keys.length; i++) if (keys[i].toLowerCase() === lower) return headers[keys[i]];
    return null;
  }
  return {
    status: status, code: status, statusText: res.statusText, headers: headers, body: body,
    responseTime: res.responseTimeMs, size: res.size,
    get isSuccess() { return status >= 200 && status < 300; },
    get isJSON() {
      var type = header('content-type');
      if (type === null) return false;
      type = String(type).toLowerCase();
      return type.indexOf('application/json') >= 0 || type.indexOf('text/json') >= 0 || type.indexOf('+json') >= 0;
    },
    get contentType() { var type = header('content-type'); return type === null ? '' : type; },
    json: function () { if (!parsed) { cached = __bodyJson(body, res.longDigits); parsed = true; } return cached; },
    text: function () { return body; },
    getHeader: function (name) { return header(name); },
    getHeaders: function () { return __copy(headers); }
  };
}
)JS";

namespace {

// The prelude's text with `$UNSETTLED` standing for the error of a test whose promise did not
// settle, which both programs give alike.
std::string withUnsettledTestError(std::string_view text) {
    // The replacement needs a text of its own to change, since the section arrives as a view.
    std::string out(text);
    // dump writes the message as a JSON string with its quotes and escapes, which JavaScript also
    // reads as a string literal. The marker can therefore stand where an expression belongs, as in
    // outcome.error = $UNSETTLED, and a quote or line break in the message does not end the
    // literal early.
    const std::string quoted = nlohmann::json(common::kUnsettledTestError).dump();
    // The search goes on behind the inserted text, so the loop ends even if the message itself
    // holds the marker.
    for (auto at = out.find("$UNSETTLED"); at != std::string::npos; at = out.find("$UNSETTLED", at + quoted.size()))
        out.replace(at, std::string_view("$UNSETTLED").size(), quoted);
    return out;
}

// test pushes its outcome at once. If the callback returned a promise, the outcome is marked
// failed with the unsettled error, and settle overwrites that same object later. awaitPromise
// keeps the list it started with; once __reportUnsettledTests has emptied it, a late promise no
// longer finds its outcome there and changes nothing. Matchers return true or throw, and test
// turns the throw into the error. check applies the negation: for expect(2).not.toBe(2) the
// condition is true, becomes false, and the message is 'Expected 2 not to be 2'. toBe compares by
// content, just as toEqual does.
const std::string kTestsText = withUnsettledTestError(R"JS(
// The tests whose promise has not settled yet: a script's own list, begun afresh for each script.
var __unsettled = [];
function __reportUnsettledTests() {
  __unsettled.splice(0).forEach(__reportTest);
}
// The line a test writes about itself is only recorded, so a program that records no console
// entries has nothing to write.
function __reportTest(outcome) {
  if (!__keepConsole) return;
  if (outcome.passed) __console('log', '[PASS] ' + outcome.name, true);
  else __console('error', '[FAIL] ' + outcome.name + ': ' + outcome.error, true);
}
var __tests = (function () {
  function show(v) {
    if (v === undefined) return 'undefined';
    if (v === null) return 'null';
    if (typeof v === 'string') return '"' + v + '"';
    try { var j = JSON.stringify(v); return j === undefined ? 'undefined' : j; } catch (e) { return String(v); }
  }
  function deepEqual(a, b) {
    if (a === b) return true;
    if (a === null || b === null || typeof a !== typeof b || typeof a !== 'object') return false;
    if (Array.isArray(a) !== Array.isArray(b)) return false;
    if (Array.isArray(a)) {
      if (a.length !== b.length) return false;
      for (var i = 0; i < a.length; i++) if (!deepEqual(a[i], b[i])) return false;
      return true;
    }
    var keys = Object.keys(a);
    if (keys.length !== Object.keys(b).length) return false;
    for (var k = 0; k < keys.length; k++) {
      if (!__own(b, keys[k]) || !deepEqual(a[keys[k]], b[keys[k]])) return false;
    }
    return true;
  }
  function isPromise(v) {
    return v !== null && (typeof v === 'object' || typeof v === 'function') && typeof v.then === 'function';
  }
  // An async test is judged by its promise once it settles; one still unsettled when the script
  // and its jobs have run has failed.
  function awaitPromise(outcome, promise, start) {
    var unsettled = __unsettled;
    outcome.passed = false;
    outcome.error = $UNSETTLED;
    unsettled.push(outcome);
    function settle(passed, error) {
      var at = unsettled.indexOf(outcome);
      if (at < 0) return;  // reported as unsettled when its script ended
      unsettled.splice(at, 1);
      outcome.passed = passed;
      outcome.error = passed ? null : error;
      outcome.durationMs = Date.now() - start;
      __reportTest(outcome);
    }
    promise.then(function () { settle(true, null); }, function (e) {
      settle(false, e !== null && e !== undefined && e.message ? e.message : String(e));
    });
  }
  var test = function (name, callback) {
    var start = Date.now(), passed = true, error = null, returned;
    if (typeof callback === 'function') {
      try { returned = callback(); } catch (e) { passed = false; error = e.message ? e.message : String(e); }
    } else if (!callback) {
      passed = false;
      error = 'Expected truthy value but got ' +
              (callback === undefined ? 'undefined' : callback === null ? 'null' : String(callback));
    }
    var outcome = { name: String(name), passed: passed, error: passed ? null : error, durationMs: Date.now() - start };
    __state.testResults.push(outcome);
    if (passed && isPromise(returned)) awaitPromise(outcome, returned, start);
    else __reportTest(outcome);
  };
  function Expectation(actual, negated) { this.actual = actual; this.negated = negated; }
  Object.defineProperty(Expectation.prototype, 'not', {
    get: function () { return new Expectation(this.actual, !this.negated); }
  });
  function not(x) { return x.negated ? 'not ' : ''; }
  // Whether an expectation holds; the message of one that does not is made only then (a
  // message shows both values, which costs a passing test as much as the test itself).
  function check(x, condition) { return x.negated ? !condition : !!condition; }
  function fail(message) { throw new Error(message); }
  var p = Expectation.prototype;
  p.toBe = function (e) { return check(this, deepEqual(this.actual, e)) || fail('Expected ' + show(this.actual) + ' ' + not(this) + 'to be ' + show(e)); };
  p.toEqual = function (e) { return check(this, deepEqual(this.actual, e)) || fail('Expected ' + show(this.actual) + ' ' + not(this) + 'to equal ' + show(e)); };
  p.toBeDefined = function () { return check(this, this.actual !== undefined) || fail('Expected value ' + not(this) + 'to be defined'); };
  p.toBeUndefined = function () { return check(this, this.actual === undefined) || fail('Expected value ' + not(this) + 'to be undefined'); };
  p.toBeNull = function () { return check(this, this.actual === null) || fail('Expected value ' + not(this) + 'to be null'); };
  p.toBeNotNull = function () { return check(this, this.actual !== null && this.actual !== undefined) || fail('Expected value ' + not(this) + 'to be not null'); };
  p.toBeTruthy = function () { return check(this, !!this.actual) || fail('Expected ' + show(this.actual) + ' ' + not(this) + 'to be truthy'); };
  p.toBeFalsy = function () { return check(this, !this.actual) || fail('Expected ' + show(this.actual) + ' ' + not(this) + 'to be falsy'); };
  p.toContain = function (item) {
    var a = this.actual;
    var condition = typeof a === 'string' ? a.indexOf(String(item)) >= 0 : Array.isArray(a) ? a.indexOf(item) >= 0 : false;
    return check(this, condition) || fail('Expected ' + show(a) + ' ' + not(this) + 'to contain ' + show(item));
  };
  p.toHaveLength = function (length) {
    var compared = this.actual ? this.actual.length : this.actual;
    return check(this, compared === length) || fail('Expected length ' + not(this) + 'to be ' + length + ' but got ' + compared);
  };
  p.toBeGreaterThan = function (n) { return check(this, this.actual > n) || fail('Expected ' + this.actual + ' ' + not(this) + 'to be greater than ' + n); };
  p.toBeLessThan = function (n) { return check(this, this.actual < n) || fail('Expected ' + this.actual + ' ' + not(this) + 'to be less than ' + n); };
  p.toBeGreaterThanOrEqual = function (n) { return check(this, this.actual >= n) || fail('Expected ' + this.actual + ' ' + not(this) + 'to be greater than or equal to ' + n); };
  p.toBeLessThanOrEqual = function (n) { return check(this, this.actual <= n) || fail('Expected ' + this.actual + ' ' + not(this) + 'to be less than or equal to ' + n); };
  p.toMatch = function (pattern) {
    var re = pattern instanceof RegExp ? pattern : new RegExp(pattern);
    return check(this, re.test(String(this.actual))) || fail('Expected "' + this.actual + '" ' + not(this) + 'to match ' + pattern);
  };
  p.toHaveProperty = function (prop, value) {
    var a = this.actual;
    var condition = !!a && typeof a === 'object' && (prop in a);
    if (arguments.length > 1) condition = condition && a[prop] === value;
    return check(this, condition) || fail('Expected object ' + not(this) + 'to have property "' + prop + '"' +
                                          (arguments.length > 1 ? ' with value ' + show(value) : ''));
  };
  p.toThrow = function (expected) {
    var threw = false, error;
    try { this.actual(); } catch (e) { threw = true; error = e; }
    var condition = threw;
    var message = String(error && error.message);
    if (threw && typeof expected === 'string') condition = message.indexOf(expected) >= 0;
    else if (threw && expected instanceof RegExp) condition = expected.test(message);
    return check(this, condition) || fail('Expected function ' + not(this) + 'to throw');
  };
  return { test: test, expect: function (actual) { return new Expectation(actual, false); } };
})();
function __installTests(l) {
  l.test = __tests.test;
  l.expect = __tests.expect;
}
)JS");

}  // namespace

// This view must be defined after kTestsText, because variables within one source file are
// initialised in the order of their definitions. The other sections are views of literals, whereas
// this text is put together while the program starts, so lumoMakerText may first be called once
// that is done. It copies the text, and later changes to kTestsText would not reach it.
const std::string_view kTests = kTestsText;

// __installEnvironment runs once, when the lumo object is made, and __beginEnvironment before each
// script, changing the members only when the need differs: with an environment id present and
// __environment already in place, both sides are true and it returns. Going from an environment to
// none deletes env, so the object looks like one made without an environment. An id of 0 counts as
// present, which is what __contextOf puts in, so a context made from values has the working
// object. Unlike the other scopes, get returns a persisted empty text as ''.
const std::string_view kEnvironment = R"JS(
var __environmentStub = (function () {
  var none = function () { throw new Error('No environment selected. Please select an environment from the dropdown.'); };
  return { get: none, set: none };
})();
var __environment = {
  get: function (key) { var em = __state.persistedVariables.environment; return __own(em, key) ? em[key] : lumo.variables.get(key); },
  set: function (key, value) { __state.persistedVariables.environment[key] = String(value); lumo.variables.set(key, value); },
  has: function (key) { return __own(__state.persistedVariables.environment, key) || lumo.variables.has(key); },
  unset: function (key) { delete __state.persistedVariables.environment[key]; }
};
function __hasEnvironment() { return __ctx.environmentId !== null && __ctx.environmentId !== undefined; }
function __installEnvironment(l) {
  if (!__hasEnvironment()) {
    l.environment = __environmentStub;
    return;
  }
  l.environment = __environment;
  l.env = __environment;
}
// A program whose scripts share the lumo object may run them with and without an environment.
function __beginEnvironment(l) {
  var has = __hasEnvironment();
  if (has === (l.environment === __environment)) return;
  if (has) {
    l.environment = __environment;
    l.env = __environment;
  } else {
    l.environment = __environmentStub;
    delete l.env;
  }
}
)JS";

// randomInt includes both ends: for (2, 4) the random part is 0, 1 or 2 after rounding down, and
// adding 2 gives 2 to 4. With no argument the range is 0 to 1000, with one it is 0 to that number.
// Fractional bounds are rounded inwards, so (1.2, 3.9) gives 2 or 3. timestamp drops the part of a
// second: 1999 ms gives 1. None of the functions uses this, so they can be hung straight on the
// lumo object, where guid and isoTimestamp are second names for the same functions.
const std::string_view kUtilities = R"JS(
var __utilities = {
  uuid: function () { return __util_uuid(); },
  timestamp: function () { return Math.floor(Date.now() / 1000); },
  timestampMs: function () { return Date.now(); },
  isoDate: function () { return new Date().toISOString(); },
  randomInt: function (min, max) {
    if (arguments.length === 0) { min = 0; max = 1000; } else if (arguments.length === 1) { max = min; min = 0; }
    min = Math.ceil(min);
    max = Math.floor(max);
    return Math.floor(Math.random() * (max - min + 1)) + min;
  }
};
function __installUtilities(l) {
  var u = __utilities;
  l.uuid = u.uuid;
  l.guid = u.uuid;
  l.timestamp = u.timestamp;
  l.timestampMs = u.timestampMs;
  l.isoDate = u.isoDate;
  l.isoTimestamp = u.isoDate;
  l.randomInt = u.randomInt;
}
)JS";

// The log and variable shortcuts look up console and lumo when called, because __begin sets both
// anew for each script; if a script replaces console.log, lumo.log calls the replacement. The
// crypto shortcuts are the functions themselves, copied from l.crypto, which works because they
// hold no state and do not use this. __makeLumo must therefore call __installCrypto before
// __installAliases, or reading l.crypto.md5 would throw. The differently spelled hmacSHA256 and
// hmacSHA512 are the same functions as hmacSha256 and hmacSha512.
const std::string_view kAliases = R"JS(
var __aliases = (function () {
  var out = {};
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    out[level] = function () { console[level].apply(console, arguments); };
  });
  out.console = { log: out.log, info: out.info, warn: out.warn, error: out.error, debug: out.debug };
  out.setVar = function (key, value) { lumo.variables.set(key, value); };
  out.getVar = function (key) { return lumo.variables.get(key); };
  out.hasVar = function (key) { return lumo.variables.has(key); };
  out.unsetVar = function (key) { lumo.variables.unset(key); };
  return out;
})();
function __installAliases(l) {
  var a = __aliases;
  l.log = a.log; l.info = a.info; l.warn = a.warn; l.error = a.error; l.debug = a.debug;
  l.console = a.console;
  l.setVar = a.setVar; l.getVar = a.getVar; l.hasVar = a.hasVar; l.unsetVar = a.unsetVar;
  l.md5 = l.crypto.md5;
  l.sha256 = l.crypto.sha256;
  l.sha512 = l.crypto.sha512;
  l.hmacSha256 = l.hmacSHA256 = l.crypto.hmacSha256;
  l.hmacSha512 = l.hmacSHA512 = l.crypto.hmacSha512;
  l.base64Encode = l.crypto.base64Encode;
  l.base64Decode = l.crypto.base64Decode;
}
)JS";

// __btoa checks all characters before it encodes one. Three bytes form 24 bits, cut into four
// indexes of six: 'Man' is 4D 61 6E, giving 19, 22, 5 and 46, hence 'TWFu'. One byte left over
// gives two characters and '==', two give three and '='. __atob strips padding only from a length
// that is a multiple of four, so 'QQ==' and 'QQ' both give 'A' while 'QQ=' is an error. A
// remainder of one character fails, as six bits make no byte. Old bits stay in bits, but the mask
// with 255 picks out the current byte.
const std::string_view kBase64Globals = R"JS(
// btoa and atob as the web has them: each code unit of the text is one byte, so that
// btoa(String.fromCharCode.apply(null, bytes)) is the base64 of those bytes, and atob gives each
// decoded byte back as one code unit. lumo.crypto.base64Encode is the one that encodes UTF-8.
var __b64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
function __b64Error(message) {
  var e = new Error(message);
  e.name = 'InvalidCharacterError';
  return e;
}
function __btoa(s) {
  if (arguments.length === 0) throw new TypeError('btoa: 1 argument required, but only 0 present');
  s = String(s);
  var n = s.length, out = '', i, c;
  for (i = 0; i < n; i++) {
    c = s.charCodeAt(i);
    if (c > 255) {
      var hex = c.toString(16).toUpperCase();
      while (hex.length < 4) hex = '0' + hex;
      throw __b64Error('btoa: the character at index ' + i + ' (U+' + hex + ') is outside Latin-1 (above ' +
                       'U+00FF); btoa takes one byte per character: encode text as UTF-8 bytes first, or use ' +
                       'lumo.crypto.base64Encode');
    }
  }
  for (i = 0; i + 2 < n; i += 3) {
    c = (s.charCodeAt(i) << 16) | (s.charCodeAt(i + 1) << 8) | s.charCodeAt(i + 2);
    out += __b64.charAt(c >> 18) + __b64.charAt((c >> 12) & 63) + __b64.charAt((c >> 6) & 63) + __b64.charAt(c & 63);
  }
  if (n - i === 1) {
    c = s.charCodeAt(i) << 16;
    out += __b64.charAt(c >> 18) + __b64.charAt((c >> 12) & 63) + '==';
  } else if (n - i === 2) {
    c = (s.charCodeAt(i) << 16) | (s.charCodeAt(i + 1) << 8);
    out += __b64.charAt(c >> 18) + __b64.charAt((c >> 12) & 63) + __b64.charAt((c >> 6) & 63) + '=';
  }
  return out;
}
// The web's forgiving decode: ASCII blanks are left out, the padding may be missing, and any
// other text that is not base64 is an error.
function __atob(s) {
  if (arguments.length === 0) throw new TypeError('atob: 1 argument required, but only 0 present');
  s = String(s).replace(/[\t\n\f\r ]+/g, '');
  if (s.length % 4 === 0) s = s.replace(/==?$/, '');
  if (s.length % 4 === 1 || /[^A-Za-z0-9+\/]/.test(s))
    throw __b64Error('atob: the text is not correctly encoded base64');
  var out = '', bits = 0, count = 0;
  for (var i = 0; i < s.length; i++) {
    bits = (bits << 6) | __b64.indexOf(s.charAt(i));
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += String.fromCharCode((bits >> count) & 255);
    }
  }
  return out;
}
)JS";

const std::string_view kBegin = R"JS(
// The lumo object of a kind of script, its members in the order of the sections above.
function __makeLumo(pre) {
  var l = {};
  __installVariables(l);
  __installScopedVariables(l);
  if (pre) __installParentAuth(l);
  __installCrypto(l);
  l.request = null;
  if (!pre) {
    l.response = null;
    __installTests(l);
  }
  __installEnvironment(l);
  __installUtilities(l);
  __installAliases(l);
  return l;
}
// The context as a program may hand it when its texts are all UTF-8: a list of its values, the
// members in the order of the context's JSON (an id or a number as a number, the folder's id as
// null when there is none, a flag as a boolean, the rows of an object as their count and then
// each name and value). Reading the list costs a fraction of what JSON.parse of the same context
// costs, and a program may hand the same text value for every request that has that text.
var __parts = null, __at = 0;
function __rows() {
  var o = {}, n = __parts[__at++];
  for (var k = 0; k < n; k++) {
    var name = __parts[__at++], value = __parts[__at++];
    if (name === '__proto__')
      Object.defineProperty(o, name, { value: value, enumerable: true, writable: true, configurable: true });
    else o[name] = value;
  }
  return o;
}
function __contextOf(post, withResponse, values) {
  __parts = values;
  __at = 0;
  var ctx = { requestId: __parts[__at++], collectionId: 0, folderId: __parts[__at++], environmentId: 0, request: null };
  var r = { url: __parts[__at++], method: __parts[__at++], headers: __rows(), body: __parts[__at++], queryParams: __rows() };
  if (!post) {
    r.bodyType = __parts[__at++];
    r.bodyContentType = __parts[__at++];
    r.authType = __parts[__at++];
    r.authData = __rows();
    r.isAuthInherited = __parts[__at++];
  }
  ctx.request = r;
  if (post && withResponse)
    ctx.response = { statusCode: __parts[__at++], statusText: __parts[__at++], headers: __rows(), body: __parts[__at++],
                     responseTimeMs: __parts[__at++], size: __parts[__at++], longDigits: __parts[__at++] };
  __parts = null;
  return ctx;
}
function __beginWithValues(post, values, variables, withResponse) {
  __begin(post, __contextOf(post, withResponse, values), variables, withResponse);
}
// Before each script: its context (the ids, the request and, after a response, the response; an
// object or its JSON text), the run's live variables, a fresh state, and the globals it finds.
function __begin(post, ctx, variables, withResponse) {
  if (typeof ctx === 'string') ctx = __fromJson(ctx);
  __ctx = ctx;
  __vars = variables;
  __state = __newState();
  __unsettled = [];
  var l;
  if (post) {
    l = __lumoPost || (__lumoPost = __makeLumo(false));
    lumo = l;
    l.request = __makePostRequest(ctx.request);
    if (withResponse) l.response = __makeResponse(ctx.response);
    else delete l.response;
  } else {
    l = __lumoPre || (__lumoPre = __makeLumo(true));
    lumo = l;
    __beginParentAuth(l);
    l.request = __makePreRequest(ctx.request, __state);
  }
  __installRequestVariables(l.request);
  __beginScopedVariables();
  __beginEnvironment(l);
  var g = globalThis;
  g.__ctx = ctx;
  g.__state = __state;
  g.lumo = l;
  g.console = __newConsole();
  g.btoa = __btoa;
  g.atob = __atob;
  g.__stringify = __stringify;
  g.__formatArgs = __formatArgs;
  g.__reportUnsettledTests = __reportUnsettledTests;
}
// Whether JSON.stringify may write more than [] or {} for a part of the state. What it is not
// sure of holds something: the program reads that part as JSON.stringify writes it, and reads an
// empty one as one left out. The usual part, a list or object the script did not touch, is told
// without a call to the engine's own functions, which cost more than the rest of the look.
function __holdsSome(v) {
  if (v === null || typeof v !== 'object' || typeof v.toJSON === 'function' || v.length !== undefined) return true;
  for (var k in v) return true;
  return false;
}
function __keepsSome(kept) {
  if (kept === null || typeof kept !== 'object' || typeof kept.toJSON === 'function' || kept.length !== undefined)
    return true;
  for (var scope in kept)
    if (__holdsSome(kept[scope])) return true;
  return false;
}
function __noneSet(v) { return v === null || v === undefined; }
// After a script and its promise jobs: the tests whose promise did not settle fail, and the JSON
// text of what the program takes from the state the script left (the global `__state`): the
// variables it set, unset and kept, and the tests of a post-response script or the changes of a
// pre-request one. A member that holds nothing (an empty list or object, a null) is left out,
// which the program reads as it would read the member.
function __taken(post) {
  if (__unsettled.length > 0) __reportUnsettledTests();
  var s = globalThis.__state;
  if (s === null || typeof s !== 'object' || __isArray(s)) return 'null';
  var t = {};
  var unset = s.unsetVariables;
  if (!(unset !== null && typeof unset === 'object' && unset.length === 0 && typeof unset.toJSON !== 'function' &&
        __isArray(unset)))
    t.unsetVariables = unset;
  if (__holdsSome(s.modifiedVariables)) t.modifiedVariables = s.modifiedVariables;
  if (__keepsSome(s.persistedVariables)) t.persistedVariables = s.persistedVariables;
  if (post) {
    t.testResults = s.testResults;
    return __toJson(t);
  }
  if (!__noneSet(s.modifiedRequest)) t.modifiedRequest = s.modifiedRequest;
  if (!__noneSet(s.modifiedBodyConfig)) t.modifiedBodyConfig = s.modifiedBodyConfig;
  if (!__noneSet(s.modifiedAuth)) t.modifiedAuth = s.modifiedAuth;
  var parents = s.parentAuthModifications;
  if (!(parents !== null && typeof parents === 'object' && Object.getPrototypeOf(parents) === Object.prototype &&
        typeof parents.toJSON !== 'function' && Object.keys(parents).length === 2 &&
        __noneSet(parents.collectionAuth) && __noneSet(parents.folderAuth)))
    t.parentAuthModifications = parents;
  return __toJson(t);
}
)JS";

}  // namespace tolvo::common::lumo_prelude
