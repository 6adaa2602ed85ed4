#include "common/lumo/prelude_sections.h"

#include <nlohmann/json.hpp>
#include <string>

#include "common/run/test_outcome.h"

namespace tolvo::common::lumo_prelude {

const std::string_view kState = R"JS(
var __state = {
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
function __own(o, k) { return o !== null && o !== undefined && Object.prototype.hasOwnProperty.call(o, k); }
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
)JS";

const std::string_view kConsole = R"JS(
// A program that shows console lines as they come defines __consoleSink; the lines a test
// writes about itself are recorded only.
function __console(level, message, fromTest) {
  __state.consoleOutput.push({ level: level, message: message, timestamp: new Date().toISOString() });
  if (!fromTest && typeof __consoleSink === 'function') __consoleSink(level, message);
}
globalThis.console = (function () {
  function recorder(level) {
    return function () { __console(level, __formatArgs(arguments), false); };
  }
  return { log: recorder('log'), info: recorder('info'), warn: recorder('warn'), error: recorder('error'),
           debug: recorder('debug') };
})();
)JS";

const std::string_view kLumo = R"JS(
var lumo = {};
)JS";

const std::string_view kVariables = R"JS(
(function () {
  var vars = __ctx.variables;
  var set = __state.modifiedVariables;
  lumo.variables = {
    get: function (key) {
      if (__own(set, key)) return set[key];
      if (__own(vars, key)) return vars[key];
      return undefined;
    },
    set: function (key, value) { var t = String(value); set[key] = t; vars[key] = t; },
    has: function (key) { return __own(set, key) || __own(vars, key); },
    unset: function (key) { delete set[key]; delete vars[key]; __state.unsetVariables.push(String(key)); },
    toObject: function () { return Object.assign({}, vars, set); }
  };
  lumo.variable = lumo.variables;
})();
)JS";

const std::string_view kScopedVariables = R"JS(
(function () {
  var pv = __state.persistedVariables;
  function read(map, key) {
    var v = map[key];
    if (__own(map, key) && typeof v === 'string' && v !== '') return v;
    return lumo.variables.get(key);
  }
  lumo.runtime = {
    get: function (key) { return read(pv.runtime, key); },
    set: function (key, value) { pv.runtime[key] = String(value); lumo.variables.set(key, value); },
    has: function (key) { return __own(pv.runtime, key) || lumo.variables.has(key); },
    unset: function (key) { delete pv.runtime[key]; lumo.variables.unset(key); }
  };
  function nodeScope(map, id, warning) {
    return {
      id: id,
      get: function (key) { return read(map, key); },
      set: function (key, value) {
        if (warning !== null && (id === null || id === undefined)) {
          console.warn(warning);
          lumo.runtime.set(key, value);
          return;
        }
        map[key] = String(value);
        lumo.variables.set(key, value);
      },
      has: function (key) { return __own(map, key) || lumo.variables.has(key); },
      unset: function (key) { delete map[key]; }
    };
  }
  lumo.collection = nodeScope(pv.collection, __ctx.collectionId,
                              'Cannot persist to collection: request is not in a collection');
  lumo.collectionVariables = lumo.collection;
  lumo.folder = nodeScope(pv.folder, __ctx.folderId, 'Cannot persist to folder: request is not in a folder');
  lumo.folderVariables = lumo.folder;
  lumo.requestVars = nodeScope(pv.request, __ctx.requestId, null);
  lumo.requestVariables = lumo.requestVars;
})();
)JS";

const std::string_view kParentAuth = R"JS(
(function () {
  function record(type, data) { return { authType: type, authData: data }; }
  function optional(v) { return v === undefined || v === null ? '' : String(v); }
  function parent(kind, id, key, stubMessage) {
    if (id === null || id === undefined) {
      var fail = function () { throw new Error(stubMessage); };
      return { setBearerToken: fail, setBasicAuth: fail, setApiKey: fail, setJwt: fail, clear: fail };
    }
    function put(type, data, line) { __state.parentAuthModifications[key] = record(type, data); console.log(line); }
    var self = {
      id: id,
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
    return self;
  }
  lumo.collectionAuth = parent('collection', __ctx.collectionId, 'collectionAuth',
    'This request is not part of a collection. lumo.collectionAuth is only available for requests inside a collection.');
  lumo.folderAuth = parent('folder', __ctx.folderId, 'folderAuth',
    'This request is not inside a folder. lumo.folderAuth is only available for requests inside a folder.');
})();
)JS";

const std::string_view kCrypto = R"JS(
lumo.crypto = {
  md5: function (t) { return __crypto_md5(String(t)); },
  sha1: function (t) { return __crypto_sha1(String(t)); },
  sha256: function (t) { return __crypto_sha256(String(t)); },
  sha512: function (t) { return __crypto_sha512(String(t)); },
  hmacSha256: function (t, k) { return __crypto_hmacSha256(String(t), String(k)); },
  hmacSha512: function (t, k) { return __crypto_hmacSha512(String(t), String(k)); },
  base64Encode: function (t) { return __crypto_base64Encode(String(t)); },
  base64Decode: function (t) { return __crypto_base64Decode(String(t)); }
};
)JS";

const std::string_view kPreRequest = R"JS(
(function () {
  var r = __ctx.request;
  // Only the parts a script changed are recorded, so that a later script of the hierarchy
  // does not undo an earlier one with the values it was shown, and an untouched body is
  // never rebuilt from its text form.
  function mark(part) {
    var m = __state.modifiedRequest || (__state.modifiedRequest = {});
    m[part] = r[part];
    return m;
  }
  // A removal is recorded by name, so that it also takes out the request's own row; a later
  // set of the same name takes it back.
  function removal(list, name, sameName) {
    var m = __state.modifiedRequest || (__state.modifiedRequest = {});
    var names = m[list] || (m[list] = []);
    if (!names.some(function (n) { return sameName(n, name); })) names.push(name);
  }
  function takeBack(list, name, sameName) {
    var m = __state.modifiedRequest;
    if (m && m[list]) m[list] = m[list].filter(function (n) { return !sameName(n, name); });
  }
  function sameHeader(a, b) { return a.toLowerCase() === b.toLowerCase(); }
  function sameParam(a, b) { return a === b; }
  function findHeader(name) {
    var lower = String(name).toLowerCase();
    var keys = Object.keys(r.headers);
    for (var i = 0; i < keys.length; i++) if (keys[i].toLowerCase() === lower) return keys[i];
    return null;
  }
  function setHeader(name, value) {
    name = String(name);
    r.headers[name] = String(value);
    takeBack('removedHeaders', name, sameHeader);
    mark('headers');
  }
  function removeHeader(name) {
    var k = findHeader(name);
    if (k === null) return;
    delete r.headers[k];
    mark('headers');
    removal('removedHeaders', k, sameHeader);
  }
  function setParam(name, value) {
    name = String(name);
    r.queryParams[name] = String(value);
    takeBack('removedParams', name, sameParam);
    mark('queryParams');
  }
  function removeParam(name) {
    name = String(name);
    var had = __own(r.queryParams, name);
    delete r.queryParams[name];
    mark('queryParams');
    if (had) removal('removedParams', name, sameParam);
  }
  // The headers as a copy, with add and remove as in the console tool's first form of this API.
  function headersCopy() {
    var copy = Object.assign({}, r.headers);
    Object.defineProperty(copy, 'add', { value: function (name, value) { setHeader(name, value); } });
    Object.defineProperty(copy, 'remove', { value: function (name) { removeHeader(name); } });
    return copy;
  }
  function chooseBody(kind, contentType) { __state.modifiedBodyConfig = { bodyType: kind, contentType: contentType }; }
  function setAuth(kind, data) { __state.modifiedAuth = { authType: kind, authData: data }; }
  function optional(v) { return v === undefined || v === null ? '' : String(v); }
  function normaliseContentType(type) {
    var t = type ? String(type).toLowerCase() : '';
    if (t.indexOf('application/json') >= 0 || t.indexOf('text/json') >= 0) return 'json';
    if (t.indexOf('xml') >= 0) return 'xml';
    if (t.indexOf('text/plain') >= 0) return 'text';
    if (t.indexOf('text/html') >= 0) return 'html';
    if (t.indexOf('javascript') >= 0) return 'javascript';
    if (t.indexOf('css') >= 0) return 'css';
    return t;
  }
  function currentAuth() { return __state.modifiedAuth; }
  var req = {
    get url() { return r.url; },
    set url(v) { r.url = String(v); mark('url'); },
    get method() { return r.method; },
    set method(v) { r.method = String(v).toUpperCase(); mark('method'); },
    get body() { return r.body; },
    set body(v) { r.body = String(v); mark('body'); },
    get headers() { return headersCopy(); },
    get queryParams() { return Object.assign({}, r.queryParams); },
    updateUrl: function (v) { req.url = v; },
    updateMethod: function (v) { req.method = v; },
    updateBody: function (v) { req.body = v; },
    getHeader: function (name) { var k = findHeader(name); return k === null ? null : r.headers[k]; },
    setHeader: function (name, value) { setHeader(name, value); },
    removeHeader: function (name) { removeHeader(name); },
    getHeaders: function () { return Object.assign({}, r.headers); },
    getParam: function (name) {
      var v = r.queryParams[name];
      return __own(r.queryParams, name) && v !== '' && v !== null && v !== undefined ? v : null;
    },
    setParam: function (name, value) { setParam(name, value); },
    removeParam: function (name) { removeParam(name); },
    getParams: function () { return Object.assign({}, r.queryParams); },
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
      if (fields === null || typeof fields !== 'object') return;
      r.body = JSON.stringify(Object.keys(fields).map(function (k) {
        return { key: k, value: String(fields[k]), enabled: true };
      }));
      chooseBody('formData', '');
      mark('body');
    },
    setUrlEncodedBody: function (fields) {
      if (fields === null || typeof fields !== 'object') return;
      r.body = Object.keys(fields).map(function (k) {
        return encodeURIComponent(k) + '=' + encodeURIComponent(String(fields[k]));
      }).join('&');
      setHeader('Content-Type', 'application/x-www-form-urlencoded');
      chooseBody('urlEncoded', '');
      mark('body');
    },
    setRawBody: function (content, contentType) {
      r.body = String(content);
      chooseBody('raw', normaliseContentType(contentType));
      if (contentType) setHeader('Content-Type', contentType);
      mark('body');
    },
    setGraphQLBody: function (query, variables, operationName) {
      var o = { query: String(query) };
      if (variables) o.variables = variables;
      if (operationName) o.operationName = String(operationName);
      r.body = JSON.stringify(o, null, 2);
      setHeader('Content-Type', 'application/json');
      chooseBody('graphql', 'json');
      mark('body');
    },
    clearBody: function () { r.body = ''; chooseBody('none', ''); mark('body'); },
    getBodyType: function () {
      var c = __state.modifiedBodyConfig;
      if (c && c.bodyType !== null && c.bodyType !== undefined) return c.bodyType;
      return r.bodyType !== null && r.bodyType !== undefined ? r.bodyType : 'raw';
    },
    getBodyContentType: function () {
      var c = __state.modifiedBodyConfig;
      if (c && c.contentType !== null && c.contentType !== undefined) return c.contentType;
      return r.bodyContentType !== null && r.bodyContentType !== undefined ? r.bodyContentType : '';
    },
    setBearerToken: function (token) {
      setHeader('Authorization', 'Bearer ' + token);
      setAuth('bearer', { token: String(token) });
    },
    setBasicAuth: function (username, password) {
      setHeader('Authorization', 'Basic ' + lumo.crypto.base64Encode(username + ':' + password));
      setAuth('basic', { username: String(username), password: String(password) });
    },
    setApiKey: function (key, value, location) {
      var where = String(location).toLowerCase() === 'query' ? 'query' : 'header';
      if (where === 'header') setHeader(key, value); else setParam(key, value);
      setAuth('api-key', { key: String(key), value: String(value), location: where });
    },
    setJwt: function () { setJwt(arguments, false); },
    setJWTAuth: function (payload, secret, algorithm) { setJwt([payload, secret, algorithm], true); },
    setOAuth2: function (token) {
      setHeader('Authorization', 'Bearer ' + token);
      setAuth('oauth2', { oauth2AccessToken: String(token) });
    },
    setDigestAuth: function (username, password) {
      setAuth('digest', { digestUsername: String(username), digestPassword: String(password) });
    },
    setAWSAuth: function (accessKey, secretKey, region, service) {
      setAuth('awsSigV4', { awsSigV4AccessKey: String(accessKey), awsSigV4SecretKey: String(secretKey),
                            awsSigV4Region: optional(region), awsSigV4Service: optional(service) });
    },
    setOAuth1: function (consumerKey, consumerSecret, token, tokenSecret) {
      setAuth('oauth1', { oauth1ConsumerKey: String(consumerKey), oauth1ConsumerSecret: String(consumerSecret),
                          oauth1Token: optional(token), oauth1TokenSecret: optional(tokenSecret) });
    },
    setHawkAuth: function (hawkId, hawkKey) { setAuth('hawk', { hawkId: String(hawkId), hawkKey: String(hawkKey) }); },
    setNTLMAuth: function (username, password, domain) {
      setAuth('ntlm', { ntlmUsername: String(username), ntlmPassword: String(password), ntlmDomain: optional(domain) });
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
      if (a && a.authType === 'jwt') a.authData.jwtSecret = String(secret);
      else console.warn('Cannot update JWT secret: JWT auth not set. Call setJwt() first.');
    },
    getAuthType: function () {
      var a = currentAuth();
      if (a && a.authType) return a.authType;
      return r.authType || 'none';
    },
    getAuthData: function () { var a = currentAuth(); return Object.assign({}, a ? a.authData : r.authData); },
    getAuthDataValue: function (key) {
      var a = currentAuth();
      if (a && __own(a.authData, key)) return a.authData[key];
      if (__own(r.authData, key)) return r.authData[key];
      return null;
    },
    setAuthDataValue: function (key, value) {
      if (!currentAuth()) setAuth(r.authType || 'none', Object.assign({}, r.authData));
      __state.modifiedAuth.authData[key] = String(value);
      r.authData[key] = String(value);
    },
    removeAuth: function () { req.removeHeader('Authorization'); setAuth('none', {}); },
    // The console tool's first form: setAuth('bearer', token), setAuth('basic', user, password),
    // or any other kind without fields.
    setAuth: function (type, first, second) {
      var kind = String(type);
      if (kind === 'bearer') req.setBearerToken(first);
      else if (kind === 'basic') req.setBasicAuth(first, arguments.length > 2 ? second : '');
      else setAuth(kind, {});
    },
    isAuthInherited: function () { var a = currentAuth(); return a && a.authType ? false : r.isAuthInherited; }
  };
  function setJwt(args, positional) {
    var c = __jwtConfig(args, positional);
    setAuth('jwt', { jwtPayload: c.payload, jwtSecret: c.secret, jwtAlgorithm: c.algorithm, jwtHeaderName: c.headerName,
                     jwtPrefix: c.prefix, jwtSecretBase64: c.secretIsBase64 });
    console.log('Set JWT token auth with algorithm ' + c.algorithm);
  }
  lumo.request = req;
})();
)JS";

const std::string_view kPostRequest = R"JS(
(function () {
  var r = __ctx.request;
  var req = {
    url: r.url, method: r.method, headers: r.headers, body: r.body, queryParams: r.queryParams,
    getHeader: function (name) {
      var lower = String(name).toLowerCase();
      var keys = Object.keys(req.headers);
      for (var i = 0; i < keys.length; i++) if (keys[i].toLowerCase() === lower) return req.headers[keys[i]];
      return null;
    },
    getHeaders: function () { return Object.assign({}, req.headers); },
    getParam: function (name) {
      var v = req.queryParams[name];
      return __own(req.queryParams, name) && v !== '' && v !== null && v !== undefined ? v : null;
    },
    getParams: function () { return Object.assign({}, req.queryParams); }
  };
  lumo.request = req;
})();
)JS";

const std::string_view kRequestVariables = R"JS(
lumo.request.setVariable = function (key, value) { lumo.requestVars.set(key, value); };
lumo.request.getVariable = function (key) { return lumo.requestVars.get(key); };
)JS";

const std::string_view kResponse = R"JS(
(function () {
  var res = __ctx.response;
  var body = res.body, headers = res.headers, status = res.statusCode;
  var parsed = false, cached = null;
  function header(name) {
    var lower = String(name).toLowerCase();
    var keys = Object.keys(headers);
    for (var i = 0; i < keys.length; i++) if (keys[i].toLowerCase() === lower) return headers[keys[i]];
    return null;
  }
  // Integers beyond 2^53 - 1 are read as texts of their digits, so no digit is lost.
  function safeJson(text) {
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
  lumo.response = {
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
    json: function () { if (!parsed) { cached = safeJson(body); parsed = true; } return cached; },
    text: function () { return body; },
    getHeader: function (name) { return header(name); },
    getHeaders: function () { return Object.assign({}, headers); }
  };
})();
)JS";

namespace {

// The prelude's text with `$UNSETTLED` standing for the error of a test whose promise did not
// settle, which both programs give alike.
std::string withUnsettledTestError(std::string_view text) {
    std::string out(text);
    const std::string quoted = nlohmann::json(common::kUnsettledTestError).dump();
    for (auto at = out.find("$UNSETTLED"); at != std::string::npos; at = out.find("$UNSETTLED", at + quoted.size()))
        out.replace(at, std::string_view("$UNSETTLED").size(), quoted);
    return out;
}

const std::string kTestsText = withUnsettledTestError(R"JS(
(function () {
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
  function report(outcome) {
    if (outcome.passed) __console('log', '[PASS] ' + outcome.name, true);
    else __console('error', '[FAIL] ' + outcome.name + ': ' + outcome.error, true);
  }
  function isPromise(v) {
    return v !== null && (typeof v === 'object' || typeof v === 'function') && typeof v.then === 'function';
  }
  // An async test is judged by its promise once it settles; one still unsettled when the script
  // and its jobs have run has failed.
  var unsettled = [];
  function awaitPromise(outcome, promise, start) {
    outcome.passed = false;
    outcome.error = $UNSETTLED;
    unsettled.push(outcome);
    function settle(passed, error) {
      unsettled.splice(unsettled.indexOf(outcome), 1);
      outcome.passed = passed;
      outcome.error = passed ? null : error;
      outcome.durationMs = Date.now() - start;
      report(outcome);
    }
    promise.then(function () { settle(true, null); }, function (e) {
      settle(false, e !== null && e !== undefined && e.message ? e.message : String(e));
    });
  }
  globalThis.__reportUnsettledTests = function () {
    unsettled.splice(0).forEach(report);
  };
  lumo.test = function (name, callback) {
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
    else report(outcome);
  };
  function Expectation(actual, negated) { this.actual = actual; this.negated = negated; }
  Object.defineProperty(Expectation.prototype, 'not', {
    get: function () { return new Expectation(this.actual, !this.negated); }
  });
  function not(x) { return x.negated ? 'not ' : ''; }
  function check(x, condition, message) {
    if (x.negated) condition = !condition;
    if (condition) return true;
    throw new Error(message);
  }
  var p = Expectation.prototype;
  p.toBe = function (e) { return check(this, deepEqual(this.actual, e), 'Expected ' + show(this.actual) + ' ' + not(this) + 'to be ' + show(e)); };
  p.toEqual = function (e) { return check(this, deepEqual(this.actual, e), 'Expected ' + show(this.actual) + ' ' + not(this) + 'to equal ' + show(e)); };
  p.toBeDefined = function () { return check(this, this.actual !== undefined, 'Expected value ' + not(this) + 'to be defined'); };
  p.toBeUndefined = function () { return check(this, this.actual === undefined, 'Expected value ' + not(this) + 'to be undefined'); };
  p.toBeNull = function () { return check(this, this.actual === null, 'Expected value ' + not(this) + 'to be null'); };
  p.toBeNotNull = function () { return check(this, this.actual !== null && this.actual !== undefined, 'Expected value ' + not(this) + 'to be not null'); };
  p.toBeTruthy = function () { return check(this, !!this.actual, 'Expected ' + show(this.actual) + ' ' + not(this) + 'to be truthy'); };
  p.toBeFalsy = function () { return check(this, !this.actual, 'Expected ' + show(this.actual) + ' ' + not(this) + 'to be falsy'); };
  p.toContain = function (item) {
    var a = this.actual;
    var condition = typeof a === 'string' ? a.indexOf(String(item)) >= 0 : Array.isArray(a) ? a.indexOf(item) >= 0 : false;
    return check(this, condition, 'Expected ' + show(a) + ' ' + not(this) + 'to contain ' + show(item));
  };
  p.toHaveLength = function (length) {
    var compared = this.actual ? this.actual.length : this.actual;
    return check(this, compared === length, 'Expected length ' + not(this) + 'to be ' + length + ' but got ' + compared);
  };
  p.toBeGreaterThan = function (n) { return check(this, this.actual > n, 'Expected ' + this.actual + ' ' + not(this) + 'to be greater than ' + n); };
  p.toBeLessThan = function (n) { return check(this, this.actual < n, 'Expected ' + this.actual + ' ' + not(this) + 'to be less than ' + n); };
  p.toBeGreaterThanOrEqual = function (n) { return check(this, this.actual >= n, 'Expected ' + this.actual + ' ' + not(this) + 'to be greater than or equal to ' + n); };
  p.toBeLessThanOrEqual = function (n) { return check(this, this.actual <= n, 'Expected ' + this.actual + ' ' + not(this) + 'to be less than or equal to ' + n); };
  p.toMatch = function (pattern) {
    var re = pattern instanceof RegExp ? pattern : new RegExp(pattern);
    return check(this, re.test(String(this.actual)), 'Expected "' + this.actual + '" ' + not(this) + 'to match ' + pattern);
  };
  p.toHaveProperty = function (prop, value) {
    var a = this.actual;
    var condition = !!a && typeof a === 'object' && (prop in a);
    if (arguments.length > 1) condition = condition && a[prop] === value;
    return check(this, condition, 'Expected object ' + not(this) + 'to have property "' + prop + '"' +
                                  (arguments.length > 1 ? ' with value ' + show(value) : ''));
  };
  p.toThrow = function (expected) {
    var threw = false, error;
    try { this.actual(); } catch (e) { threw = true; error = e; }
    var condition = threw;
    var message = String(error && error.message);
    if (threw && typeof expected === 'string') condition = message.indexOf(expected) >= 0;
    else if (threw && expected instanceof RegExp) condition = expected.test(message);
    return check(this, condition, 'Expected function ' + not(this) + 'to throw');
  };
  lumo.expect = function (actual) { return new Expectation(actual, false); };
})();
)JS");

}  // namespace

const std::string_view kTests = kTestsText;

const std::string_view kEnvironment = R"JS(
(function () {
  if (__ctx.environmentId === null || __ctx.environmentId === undefined) {
    var none = function () { throw new Error('No environment selected. Please select an environment from the dropdown.'); };
    lumo.environment = { get: none, set: none };
    return;
  }
  var em = __state.persistedVariables.environment;
  lumo.environment = {
    get: function (key) { return __own(em, key) ? em[key] : lumo.variables.get(key); },
    set: function (key, value) { em[key] = String(value); lumo.variables.set(key, value); },
    has: function (key) { return __own(em, key) || lumo.variables.has(key); },
    unset: function (key) { delete em[key]; }
  };
  lumo.env = lumo.environment;
})();
)JS";

const std::string_view kUtilities = R"JS(
lumo.uuid = function () { return __util_uuid(); };
lumo.guid = lumo.uuid;
lumo.timestamp = function () { return Math.floor(Date.now() / 1000); };
lumo.timestampMs = function () { return Date.now(); };
lumo.isoDate = function () { return new Date().toISOString(); };
lumo.isoTimestamp = lumo.isoDate;
lumo.randomInt = function (min, max) {
  if (arguments.length === 0) { min = 0; max = 1000; } else if (arguments.length === 1) { max = min; min = 0; }
  min = Math.ceil(min);
  max = Math.floor(max);
  return Math.floor(Math.random() * (max - min + 1)) + min;
};
)JS";

const std::string_view kAliases = R"JS(
(function () {
  ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
    lumo[level] = function () { console[level].apply(console, arguments); };
  });
  lumo.console = { log: lumo.log, info: lumo.info, warn: lumo.warn, error: lumo.error, debug: lumo.debug };
  lumo.setVar = function (key, value) { lumo.variables.set(key, value); };
  lumo.getVar = function (key) { return lumo.variables.get(key); };
  lumo.hasVar = function (key) { return lumo.variables.has(key); };
  lumo.unsetVar = function (key) { lumo.variables.unset(key); };
  lumo.md5 = lumo.crypto.md5;
  lumo.sha256 = lumo.crypto.sha256;
  lumo.sha512 = lumo.crypto.sha512;
  lumo.hmacSha256 = lumo.hmacSHA256 = lumo.crypto.hmacSha256;
  lumo.hmacSha512 = lumo.hmacSHA512 = lumo.crypto.hmacSha512;
  lumo.base64Encode = lumo.crypto.base64Encode;
  lumo.base64Decode = lumo.crypto.base64Decode;
})();
)JS";

const std::string_view kBase64Globals = R"JS(
function btoa(s) { return lumo.crypto.base64Encode(String(s)); }
function atob(s) { return lumo.crypto.base64Decode(String(s)); }
globalThis.btoa = btoa;
globalThis.atob = atob;
)JS";

}  // namespace tolvo::common::lumo_prelude
