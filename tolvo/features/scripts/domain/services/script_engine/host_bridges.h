#pragma once

namespace tolvo {

class JsContext;

// Host functions for hashing, HMAC and Base64, each reached through a global script
// function of the same name (`__crypto_md5(text)` ...).
void injectCryptoBridges(JsContext& context);
// `__util_uuid()`.
void injectUtilityBridges(JsContext& context);

}  // namespace tolvo
