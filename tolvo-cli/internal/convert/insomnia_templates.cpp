/*
 * Converts Insomnia's variable references to the form the application reads, in a parsed result
 * that is already complete. A set of visitors walks the texts of requests, authentication and
 * variables and hands each one to a callback by reference, so the rewriting happens in place. The
 * same walk over requests finds template tags, which are counted for a single warning.
 */
#include "internal/convert/insomnia_templates.h"

#include <cctype>
#include <functional>

#include "internal/convert/text_util.h"

namespace tolvo::cli::convert {

namespace {

using Visit = std::function<void(std::string&)>;

// Accepts ASCII letters and digits, "_", "-", "." and any byte from 0x80 up, so names in UTF-8
// pass. "user-id.2" is a name; "a | b" is not, because of the blanks and the bar.
bool isReferenceName(std::string_view name) {
    if (name.empty()) return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '_' && c != '-' && c != '.' && u < 0x80) return false;
    }
    return true;
}

// Visits the free texts of whichever schemes are set. Choices such as the OAuth2 grant type or the
// Digest algorithm are left alone, since they are not places for a reference.
void visitAuth(IntermediateAuth& a, const Visit& v) {
    if (a.Bearer) v(a.Bearer->Token);
    if (a.Basic) v(a.Basic->Username), v(a.Basic->Password);
    if (a.APIKey) v(a.APIKey->Key), v(a.APIKey->Value);
    if (a.OAuth2) {
        for (std::string* s : {&a.OAuth2->AuthURL, &a.OAuth2->TokenURL, &a.OAuth2->ClientID, &a.OAuth2->ClientSecret,
                               &a.OAuth2->Scope, &a.OAuth2->AccessToken, &a.OAuth2->RefreshToken,
                               &a.OAuth2->RedirectURI, &a.OAuth2->Username, &a.OAuth2->Password})
            v(*s);
    }
    if (a.JWT) v(a.JWT->Secret), v(a.JWT->Payload);
    if (a.Digest) v(a.Digest->Username), v(a.Digest->Password), v(a.Digest->Realm);
    if (a.AWSSigV4) {
        for (std::string* s : {&a.AWSSigV4->AccessKey, &a.AWSSigV4->SecretKey, &a.AWSSigV4->Region,
                               &a.AWSSigV4->Service, &a.AWSSigV4->SessionToken})
            v(*s);
    }
    if (a.OAuth1) {
        for (std::string* s : {&a.OAuth1->ConsumerKey, &a.OAuth1->ConsumerSecret, &a.OAuth1->Token,
                               &a.OAuth1->TokenSecret, &a.OAuth1->Realm})
            v(*s);
    }
    if (a.Hawk) v(a.Hawk->HawkID), v(a.Hawk->HawkKey);
    if (a.NTLM) v(a.NTLM->Username), v(a.NTLM->Password), v(a.NTLM->Domain);
}

// Every text a request sends: URL, query, headers, body and auth.
void visitRequest(IntermediateItem& item, const Visit& v) {
    if (item.URL) {
        v(item.URL->Raw);
        for (auto& q : item.URL->Query) v(q.Key), v(q.Value);
    }
    for (auto& h : item.Headers) v(h.Key), v(h.Value);
    if (item.Body) {
        v(item.Body->Raw);
        for (auto* fields : {&item.Body->FormData, &item.Body->URLEncoded}) {
            for (auto& f : *fields) v(f.Key), v(f.Value), v(f.Src);
        }
        if (item.Body->GraphQL) v(item.Body->GraphQL->Query), v(item.Body->GraphQL->Variables);
    }
    if (item.Auth) visitAuth(*item.Auth, v);
}

void visitVariables(std::vector<IntermediateVariable>& variables, const Visit& v) {
    for (auto& variable : variables) v(variable.Value);
}

bool holdsTag(const std::string& text) {
    const auto open = text.find("{%");
    // The search for the end starts after the opening mark, so the "%" in "{%}" is not counted for
    // both.
    return open != std::string::npos && text.find("%}", open + 2) != std::string::npos;
}

// Returns how many requests hold a tag, nested folders included. A request with tags in several
// texts counts once, and a folder adds only the count of its contents.
int adoptItems(std::vector<IntermediateItem>& items) {
    int withTags = 0;
    for (auto& item : items) {
        if (item.isFolder()) {
            if (item.Auth) visitAuth(*item.Auth, [](std::string& s) { s = rewriteInsomniaReferences(s); });
            withTags += adoptItems(item.Items);
            continue;
        }
        bool tagged = false;
        visitRequest(item, [&](std::string& s) {
            s = rewriteInsomniaReferences(s);
            tagged = tagged || holdsTag(s);
        });
        if (tagged) ++withTags;
    }
    return withTags;
}

}  // namespace

// Copies the text piece by piece: "a/{{ _.id }}/b" becomes "a/{{id}}/b". A pair whose content is
// not a plain name, such as "{{ f(x) }}", is copied with its blanks and any "_." prefix. An
// opening mark without a closing one ends the loop, and the rest is appended unchanged.
std::string rewriteInsomniaReferences(const std::string& text) {
    if (!contains(text, "{{")) return text;
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find("{{", at);
        if (open == std::string::npos) break;
        const auto close = text.find("}}", open + 2);
        if (close == std::string::npos) break;
        std::string_view inner = trimView(std::string_view(text).substr(open + 2, close - open - 2));
        if (startsWith(inner, "_.")) inner.remove_prefix(2);
        out.append(text, at, open - at);
        if (isReferenceName(inner)) {
            out += "{{";
            out += inner;
            out += "}}";
        } else {
            out.append(text, open, close + 2 - open);
        }
        at = close + 2;
    }
    out.append(text, at, std::string::npos);
    return out;
}

void adoptInsomniaTemplates(ParseResult& result) {
    const Visit rewrite = [](std::string& s) { s = rewriteInsomniaReferences(s); };
    int withTags = 0;
    if (result.Collection) {
        visitVariables(result.Collection->Variables, rewrite);
        if (result.Collection->Auth) visitAuth(*result.Collection->Auth, rewrite);
        withTags = adoptItems(result.Collection->Items);
    }
    // Variable values are rewritten but their tags are not counted; the warning speaks of requests
    // only.
    for (auto& env : result.Environments) visitVariables(env.Variables, rewrite);
    if (withTags > 0) {
        result.Warnings.push_back({"unsupported_feature", "", "",
                                   std::to_string(withTags) + (withTags == 1 ? " request holds" : " requests hold") +
                                       " Insomnia template tags ({% ... %}); they are kept as written and are not run",
                                   nullptr});
    }
}

}  // namespace tolvo::cli::convert
