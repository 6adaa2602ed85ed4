#pragma once

#include <QString>
#include <array>

namespace tolvo {

enum class CodeLanguage { text, javascript, json, html, xml, graphql };

// The display names of the languages the editors are given, and their mapping.
class CodeLanguageConfig {
public:
    CodeLanguageConfig() = delete;

    struct Entry {
        const char* displayName;
        CodeLanguage language;
    };
    static constexpr std::array<Entry, 6> kDisplayNames{{{"Text", CodeLanguage::text},
                                                         {"JavaScript", CodeLanguage::javascript},
                                                         {"JSON", CodeLanguage::json},
                                                         {"HTML", CodeLanguage::html},
                                                         {"XML", CodeLanguage::xml},
                                                         {"GraphQL", CodeLanguage::graphql}}};

    // An exact display name, else the first one equal ignoring case, else `text`.
    static CodeLanguage getLanguageFromString(const QString& displayName);
    static QString displayName(CodeLanguage language);
};

}  // namespace tolvo
