#include "internal/export/slug.h"

#include <algorithm>
#include <cstdint>

#include "common/text/ascii_case.h"
#include "common/text/utf8.h"

namespace tolvo::cli::exporter {

namespace {

constexpr std::size_t kMaxSlugBytes = 50;

// Lower-casing matters to the slug only where a non-ASCII letter lowers to an
// ASCII one; every other non-ASCII character is dropped anyway.
char slugChar(std::uint32_t cp) {
    if (cp == 0x212A) return 'k';  // KELVIN SIGN
    if (cp == 0x0130) return 'i';  // capital I with dot above lowers to i + combining dot
    if (cp >= 'A' && cp <= 'Z') return static_cast<char>(cp - 'A' + 'a');
    if ((cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') || cp == '-') return static_cast<char>(cp);
    if (cp == ' ') return '-';
    return 0;
}

void trimHyphens(std::string& s) {
    const auto first = s.find_first_not_of('-');
    if (first == std::string::npos) {
        s.clear();
        return;
    }
    s = s.substr(first, s.find_last_not_of('-') - first + 1);
}

// Takes `candidate` into `taken` (names in lower case) unless a name differing only in case is
// there already, or Windows would open a device for it.
bool claim(const std::string& candidate, std::set<std::string>& taken) {
    return !isReservedDeviceName(candidate) && taken.insert(common::asciiLower(candidate)).second;
}

}  // namespace

bool isReservedDeviceName(std::string_view name) {
    const std::string stem = common::asciiLower(name.substr(0, name.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return true;
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) && stem[3] >= '0' && stem[3] <= '9';
}

std::string GenerateSlug(std::string_view name) {
    std::string slug;
    for (std::size_t i = 0; i < name.size();) {
        const common::Utf8Rune r = common::decodeUtf8(name, i);
        i += r.width;
        const char c = slugChar(r.rune);
        if (c == 0) continue;
        if (c == '-' && !slug.empty() && slug.back() == '-') continue;
        slug.push_back(c);
    }
    trimHyphens(slug);
    if (slug.size() > kMaxSlugBytes) {
        const auto cut = slug.rfind('-', kMaxSlugBytes - 1);
        slug.resize(cut != std::string::npos && cut > 0 ? cut : kMaxSlugBytes);
        trimHyphens(slug);
    }
    return slug.empty() ? "untitled" : slug;
}

std::string GenerateFilename(std::string_view method, std::string_view name) {
    // The method comes from outside: only characters that cannot form a path stay in the file name.
    std::string safeMethod;
    for (const char c : method) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            safeMethod += c;
    }
    return safeMethod + "_" + GenerateSlug(name) + ".yaml";
}

std::string GenerateFilenameUnique(std::string_view method, std::string_view name, std::set<std::string>& taken) {
    return uniqueFilename(GenerateFilename(method, name), taken);
}

std::string uniqueFilename(const std::string& fileName, std::set<std::string>& taken) {
    std::string candidate = fileName;
    if (claim(candidate, taken)) return candidate;
    const std::string base = candidate.substr(0, candidate.size() - 5);
    for (int n = 2;; ++n) {
        candidate = base + "-" + std::to_string(n) + ".yaml";
        if (claim(candidate, taken)) return candidate;
    }
}

bool claimName(const std::string& name, std::set<std::string>& taken) {
    return claim(name, taken);
}

std::string uniqueName(const std::string& base, std::set<std::string>& taken) {
    if (claim(base, taken)) return base;
    // A device name stays one whatever follows its first dot: the number goes before it.
    const std::size_t at = isReservedDeviceName(base) ? std::min(base.find('.'), base.size()) : base.size();
    for (int n = 2;; ++n) {
        std::string candidate = base.substr(0, at) + "-" + std::to_string(n) + base.substr(at);
        if (claim(candidate, taken)) return candidate;
    }
}

std::string sanitizeDirName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        if (c == ' ') {
            out.push_back('-');
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            out.push_back(c);
        }
    }
    trimHyphens(out);
    return out.empty() ? "untitled" : out;
}

}  // namespace tolvo::cli::exporter
